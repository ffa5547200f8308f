// Picks the transform kernels for the processor: four lanes (SSE2, part of
// every x86-64 processor) or eight lanes (AVX2, when the processor reports
// it). The AVX2 entry points are compiled for that instruction set alone, and
// the kernels are forced inline into them. No fused multiply-add is enabled:
// every product is rounded before it is added, as on the SSE2 path.
#include "correlation/fft_paths.h"

// The eight-lane kernels pass vectors by value between forced-inline
// functions; no such call survives inlining, so no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "correlation/fft_kernels.h"
#include "platform/cpu_features.h"

namespace velmo {
namespace {

#if defined(__x86_64__) || defined(__i386__)
#define VELMO_AVX2_TARGET __attribute__((target("avx2")))
#else
#define VELMO_AVX2_TARGET
#endif

void transform_sse2(const fft_detail::ComplexTables& t, float* re, float* im, bool inverse) {
  if (inverse) {
    fft_kernels::transform<4, true>(t, re, im);
  } else {
    fft_kernels::transform<4, false>(t, re, im);
  }
}

VELMO_AVX2_TARGET void transform_avx2(const fft_detail::ComplexTables& t, float* re, float* im,
                                      bool inverse) {
  if (inverse) {
    fft_kernels::transform<8, true>(t, re, im);
  } else {
    fft_kernels::transform<8, false>(t, re, im);
  }
}

void forward_sse2(const fft_detail::ComplexTables& t, const fft_detail::SplitTables& st, const float* signal,
                  float* re, float* im) {
  fft_kernels::real_forward<4>(t, st, signal, re, im);
}

VELMO_AVX2_TARGET void forward_avx2(const fft_detail::ComplexTables& t, const fft_detail::SplitTables& st,
                                    const float* signal, float* re, float* im) {
  fft_kernels::real_forward<8>(t, st, signal, re, im);
}

void inverse_sse2(const fft_detail::ComplexTables& t, const fft_detail::SplitTables& st,
                  const fft_detail::CrossBins* cross, float* re, float* im, float* signal) {
  fft_kernels::real_inverse<4>(t, st, cross, re, im, signal);
}

VELMO_AVX2_TARGET void inverse_avx2(const fft_detail::ComplexTables& t, const fft_detail::SplitTables& st,
                                    const fft_detail::CrossBins* cross, float* re, float* im, float* signal) {
  fft_kernels::real_inverse<8>(t, st, cross, re, im, signal);
}

}  // namespace

FftPath fastest_fft_path() { return cpu_has_avx2() ? FftPath::avx2 : FftPath::sse2; }

bool fft_path_supported(FftPath path) { return path == FftPath::sse2 || cpu_has_avx2(); }

namespace fft_detail {

void complex_transform(FftPath path, const ComplexTables& tables, float* re, float* im, bool inverse) {
  if (path == FftPath::avx2) {
    transform_avx2(tables, re, im, inverse);
  } else {
    transform_sse2(tables, re, im, inverse);
  }
}

void real_forward(FftPath path, const ComplexTables& tables, const SplitTables& split, const float* signal,
                  float* re, float* im) {
  if (path == FftPath::avx2) {
    forward_avx2(tables, split, signal, re, im);
  } else {
    forward_sse2(tables, split, signal, re, im);
  }
}

void real_inverse(FftPath path, const ComplexTables& tables, const SplitTables& split, const CrossBins* cross,
                  float* re, float* im, float* signal) {
  if (path == FftPath::avx2) {
    inverse_avx2(tables, split, cross, re, im, signal);
  } else {
    inverse_sse2(tables, split, cross, re, im, signal);
  }
}

}  // namespace fft_detail
}  // namespace velmo
