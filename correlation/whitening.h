// Whitened clip spectra: the forward transform of each clip's mean-free,
// zero-padded analysis signal, every bin divided by (|X|^0.8 + floor), so
// that all frequencies weigh nearly alike in the cross-correlation. One
// spectrum per clip and transform size, shared by every pair of the batch.
//
//   SpectrumWorkerBlock block{&cursor, &batchClips, &audio, &plan, &cache};
//   std::thread t(spectrum_worker, block);
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "correlation/real_fft.h"
#include "media/clip_audio.h"

namespace velmo {

struct ClipSpectrum {
  std::vector<float> re;  // M = N/2 whitened bins; bin 0 is exactly zero
  std::vector<float> im;
};

// Clip index -> spectrum. Every entry exists before the workers start; a
// worker only fills the vectors of the entries it takes.
using SpectrumCache = std::map<std::uint64_t, ClipSpectrum>;

// Shared objects of one batch's spectrum workers (all borrowed).
struct SpectrumWorkerBlock {
  std::atomic<std::uint64_t>* cursor;           // next position in batchClips
  const std::vector<std::uint64_t>* batchClips;  // ascending clip indices
  const std::vector<ClipAudio>* audio;          // indexed by clip index
  const RealFft* plan;
  SpectrumCache* cache;
};

// The whitened spectrum of one clip's analysis signal at the plan's size:
// the signal less its mean, zero-padded to N, transformed, bin 0 cleared and
// every bin divided by its magnitude^0.8 plus a floor. padded is the caller's
// scratch (resized to N, contents replaced); out gets M bins each side.
// signal must not be longer than N.
void whiten_clip(const RealFft& plan, const std::vector<float>& signal, std::vector<float>& padded,
                 ClipSpectrum& out);

// Body of one spectrum thread: takes clips until none is left.
void spectrum_worker(SpectrumWorkerBlock block);

}  // namespace velmo
