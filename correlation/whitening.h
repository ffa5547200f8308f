// Whitened clip spectra: the forward transform of a clip's mean-free,
// zero-padded analysis signal, every bin divided by (|X|^0.8 + floor), so
// that all frequencies weigh nearly alike in the cross-correlation. Pure: one
// signal in, one spectrum out; sharing spectra between pairs is the caller's.
//
//   LargeBuffer<float> padded;  // scratch, reused from clip to clip
//   ClipSpectrum spectrum;
//   whiten_clip(plan, signal, padded, spectrum);
#pragma once

#include <vector>

#include "correlation/real_fft.h"
#include "platform/memory.h"

namespace velmo {

// The bins are left unset when sized: the transform writes every one.
struct ClipSpectrum {
  UnfilledVector<float> re;  // M = N/2 whitened bins; bin 0 is exactly zero
  UnfilledVector<float> im;
};

// The whitened spectrum of one clip's analysis signal at the plan's size:
// the signal less its mean, zero-padded to N, transformed, bin 0 cleared and
// every bin divided by its magnitude^0.8 plus a floor. padded is the caller's
// scratch (resized to N, contents replaced); out gets M bins each side.
// signal must not be longer than N.
void whiten_clip(const RealFft& plan, const std::vector<float>& signal, LargeBuffer<float>& padded,
                 ClipSpectrum& out);

}  // namespace velmo
