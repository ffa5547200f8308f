/*
 * Computes blocks of filter outputs as dot products over a tap list, on one of three
 * interchangeable paths. The public entry points choose a path and pass the arguments straight
 * through. Each vector path takes as many whole blocks as fit, then hands its position to the
 * portable loop, which finishes the tail. No state is kept between calls.
 */
#include "media/fir_kernel.h"

#include "platform/cpu_features.h"

// The one file that picks an instruction set for the filters: SSE2 is part
// of every x86-64 processor, AVX2 is chosen at run time, anything else runs
// the portable loop.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMO_FIR_X86 1
#include <immintrin.h>
#endif

namespace velmo {

namespace {

// Four outputs at a time, each in its own accumulator, then the rest one by one.
void fir_scalar(const float* taps, const std::uint32_t* offsets, std::size_t tapCount, const float* base,
                std::size_t first, std::size_t count, float* out) {
  // Starting at first rather than zero lets a vector path pass on its tail. With count 45,
  // fir_avx2 writes outputs 0 to 31 and 32 to 39, then calls this with first 40: 40 to 43 go as a
  // group and 44 alone.
  std::size_t b = first;
  for (; b + 4 <= count; b += 4) {
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    for (std::size_t j = 0; j < tapCount; ++j) {
      const float t = taps[j];
      const float* x = base + offsets[j] + b;
      // The cast sits outside the product, so it is rounded to float before widening; widening the
      // factors first would change the result bits.
      a0 += static_cast<double>(t * x[0]);
      a1 += static_cast<double>(t * x[1]);
      a2 += static_cast<double>(t * x[2]);
      a3 += static_cast<double>(t * x[3]);
    }
    out[b] = static_cast<float>(a0);
    out[b + 1] = static_cast<float>(a1);
    out[b + 2] = static_cast<float>(a2);
    out[b + 3] = static_cast<float>(a3);
  }
  for (; b < count; ++b) {
    // With no taps the sum stays zero, so the outputs are still written, as 0.
    double acc = 0.0;
    for (std::size_t j = 0; j < tapCount; ++j) acc += static_cast<double>(taps[j] * base[offsets[j] + b]);
    out[b] = static_cast<float>(acc);
  }
}

#ifdef VELMO_FIR_X86

// Eight outputs per step: four float products per vector, widened to two
// pairs of doubles, each pair added to its own outputs' accumulators.
void fir_sse2(const float* taps, const std::uint32_t* offsets, std::size_t tapCount, const float* base,
              std::size_t count, float* out) {
  std::size_t b = 0;
  for (; b + 8 <= count; b += 8) {
    __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();
    for (std::size_t j = 0; j < tapCount; ++j) {
      const __m128 t = _mm_set1_ps(taps[j]);
      const float* x = base + offsets[j] + b;
      const __m128 p0 = _mm_mul_ps(t, _mm_loadu_ps(x));
      const __m128 p1 = _mm_mul_ps(t, _mm_loadu_ps(x + 4));
      a0 = _mm_add_pd(a0, _mm_cvtps_pd(p0));
      // The conversion widens only the two low floats, so movehl first brings the upper pair down.
      a1 = _mm_add_pd(a1, _mm_cvtps_pd(_mm_movehl_ps(p0, p0)));
      a2 = _mm_add_pd(a2, _mm_cvtps_pd(p1));
      a3 = _mm_add_pd(a3, _mm_cvtps_pd(_mm_movehl_ps(p1, p1)));
    }
    // Each narrowed pair lands in the low half of its vector; movelh joins a0 (outputs b and b +
    // 1) with a1 (b + 2 and b + 3).
    _mm_storeu_ps(out + b, _mm_movelh_ps(_mm_cvtpd_ps(a0), _mm_cvtpd_ps(a1)));
    _mm_storeu_ps(out + b + 4, _mm_movelh_ps(_mm_cvtpd_ps(a2), _mm_cvtpd_ps(a3)));
  }
  fir_scalar(taps, offsets, tapCount, base, b, count, out);
}

// The target attribute enables these instructions for this function alone, so the rest of the file
// needs no AVX2 build flag.
__attribute__((target("avx2"))) inline __m256d widen_low(__m256 p) {
  return _mm256_cvtps_pd(_mm256_castps256_ps128(p));
}

__attribute__((target("avx2"))) inline __m256d widen_high(__m256 p) {
  return _mm256_cvtps_pd(_mm256_extractf128_ps(p, 1));
}

// Thirty-two outputs per step: eight independent double accumulators keep
// the adders busy while every output still sums its taps in order.
__attribute__((target("avx2"))) void fir_avx2(const float* taps, const std::uint32_t* offsets,
                                              std::size_t tapCount, const float* base, std::size_t count,
                                              float* out) {
  std::size_t b = 0;
  for (; b + 32 <= count; b += 32) {
    __m256d acc[8];
    for (__m256d& a : acc) a = _mm256_setzero_pd();
    for (std::size_t j = 0; j < tapCount; ++j) {
      const __m256 t = _mm256_set1_ps(taps[j]);
      const float* x = base + offsets[j] + b;
      for (int v = 0; v < 4; ++v) {
        // Vector v covers outputs b + 8v to b + 8v + 7, low half in acc[2v], high half in acc[2v +
        // 1]. For v = 1, acc[2] holds b + 8 to b + 11, which matches the 4 * v store offset below.
        const __m256 p = _mm256_mul_ps(t, _mm256_loadu_ps(x + 8 * v));
        acc[2 * v] = _mm256_add_pd(acc[2 * v], widen_low(p));
        acc[2 * v + 1] = _mm256_add_pd(acc[2 * v + 1], widen_high(p));
      }
    }
    for (int v = 0; v < 8; ++v) _mm_storeu_ps(out + b + 4 * v, _mm256_cvtpd_ps(acc[v]));
  }
  // Takes the 8 to 31 outputs that may remain, leaving at most seven for the scalar loop.
  for (; b + 8 <= count; b += 8) {
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    for (std::size_t j = 0; j < tapCount; ++j) {
      const __m256 p = _mm256_mul_ps(_mm256_set1_ps(taps[j]), _mm256_loadu_ps(base + offsets[j] + b));
      lo = _mm256_add_pd(lo, widen_low(p));
      hi = _mm256_add_pd(hi, widen_high(p));
    }
    _mm_storeu_ps(out + b, _mm256_cvtpd_ps(lo));
    _mm_storeu_ps(out + b + 4, _mm256_cvtpd_ps(hi));
  }
  fir_scalar(taps, offsets, tapCount, base, b, count, out);
}

#endif

}  // namespace

bool fir_path_available(FirPath path) {
  switch (path) {
    case FirPath::scalar:
      return true;
#ifdef VELMO_FIR_X86
    case FirPath::sse2:
      return true;
    case FirPath::avx2:
      return cpu_has_avx2();
#else
    case FirPath::sse2:
    case FirPath::avx2:
      return false;
#endif
  }
  // Reached only by a value outside the enumerators.
  return false;
}

FirPath best_fir_path() {
  // Widest first, since an AVX2 processor also passes the SSE2 test.
  if (fir_path_available(FirPath::avx2)) return FirPath::avx2;
  if (fir_path_available(FirPath::sse2)) return FirPath::sse2;
  return FirPath::scalar;
}

// Availability is not checked here: choosing avx2 on a processor without it would execute
// unsupported instructions. Builds without the x86 paths ignore the choice and run the scalar
// loop.
void fir_outputs_on(FirPath path, const float* taps, const std::uint32_t* offsets, std::size_t tapCount,
                    const float* base, std::size_t count, float* out) {
#ifdef VELMO_FIR_X86
  if (path == FirPath::avx2) return fir_avx2(taps, offsets, tapCount, base, count, out);
  if (path == FirPath::sse2) return fir_sse2(taps, offsets, tapCount, base, count, out);
#else
  (void)path;
#endif
  fir_scalar(taps, offsets, tapCount, base, 0, count, out);
}

// For every tap, base must be readable from offsets[j] up to offsets[j] + count - 1; no alignment
// is needed. Keep out apart from the inputs, because paths store after different block sizes and
// would read overwritten values differently.
void fir_outputs(const float* taps, const std::uint32_t* offsets, std::size_t tapCount, const float* base,
                 std::size_t count, float* out) {
  fir_outputs_on(best_fir_path(), taps, offsets, tapCount, base, count, out);
}

}  // namespace velmo
