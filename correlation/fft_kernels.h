// The transform kernels, written once over a lane count W: W = 1 is plain
// float code, W = 4 and W = 8 run W butterflies (or split bins) at a time in
// one vector register. Each lane performs exactly the float operations of
// the one-at-a-time formula, in the same order, so every W gives the same
// bits. Every function is forced inline so that the instruction set of the
// entry point that uses it (fft_paths.cpp) decides the code generated.
//
//   fft_kernels::real_inverse<8>(tables, split, re, im, signal);
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "correlation/fft_paths.h"

namespace velmo::fft_kernels {

using fft_detail::ComplexTables;
using fft_detail::SplitTables;

// Inside one block of this many points, all early stages run before the
// block is left: two float arrays of 8192 points (64 KiB) stay in cache.
constexpr std::uint64_t kBlockPoints = 8192;

template <int W>
struct Lanes;
template <>
struct Lanes<1> {
  using V = float;
};
template <>
struct Lanes<4> {
  typedef float V __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  typedef float V __attribute__((vector_size(32)));
};
template <int W>
using Vec = typename Lanes<W>::V;

template <int W>
[[gnu::always_inline]] inline Vec<W> load(const float* p) {
  Vec<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W>
[[gnu::always_inline]] inline void store(float* p, const Vec<W>& v) {
  std::memcpy(p, &v, sizeof v);
}

template <int W, int... I>
[[gnu::always_inline]] inline Vec<W> reversed(const Vec<W>& v, std::integer_sequence<int, I...>) {
  return __builtin_shufflevector(v, v, (W - 1 - I)...);
}

template <int W>
[[gnu::always_inline]] inline Vec<W> reversed(const Vec<W>& v) {
  return reversed<W>(v, std::make_integer_sequence<int, W>{});
}

// One butterfly: t = x * w (forward) or x * conj(w) (inverse), then
// x <- a - t and a <- a + t.
template <bool Inverse, class T>
[[gnu::always_inline]] inline void butterfly(T& ar, T& ai, T& xr, T& xi, const T& c, const T& s) {
  T tr;
  T ti;
  if constexpr (Inverse) {
    tr = c * xr + s * xi;
    ti = c * xi - xr * s;
  } else {
    tr = xr * c - xi * s;
    ti = xr * s + c * xi;
  }
  xr = ar - tr;
  xi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// A stage whose half span holds at least W butterflies: W consecutive k of
// one group share a load of the stage's contiguous twiddles.
template <int W, bool Inverse>
[[gnu::always_inline]] inline void wide_stage(float* re, float* im, std::uint64_t n, std::uint64_t half,
                                              const float* cosK, const float* sinK) {
  for (std::uint64_t g = 0; g < n; g += 2 * half) {
    float* aRe = re + g;
    float* aIm = im + g;
    float* xRe = aRe + half;
    float* xIm = aIm + half;
    for (std::uint64_t k = 0; k < half; k += W) {
      const Vec<W> c = load<W>(cosK + k);
      const Vec<W> s = load<W>(sinK + k);
      Vec<W> ar = load<W>(aRe + k);
      Vec<W> ai = load<W>(aIm + k);
      Vec<W> xr = load<W>(xRe + k);
      Vec<W> xi = load<W>(xIm + k);
      butterfly<Inverse>(ar, ai, xr, xi, c, s);
      store<W>(aRe + k, ar);
      store<W>(aIm + k, ai);
      store<W>(xRe + k, xr);
      store<W>(xIm + k, xi);
    }
  }
}

// Two stages at once, half spans h and 2h (h >= W): the four points k,
// k + h, k + 2h and k + 3h of a run of 4h stay in registers between the
// stages. The first stage pairs them as (k, k + h) and (k + 2h, k + 3h),
// both with twiddle k of span h; the second as (k, k + 2h) and
// (k + h, k + 3h), with twiddles k and k + h of span 2h. Every butterfly is
// the one the stages would run one after the other, on the same values.
template <int W, bool Inverse>
[[gnu::always_inline]] inline void stage_pair(const ComplexTables& t, float* re, float* im, std::uint64_t n,
                                              std::uint64_t half) {
  const float* cos1 = t.twiddleCos + (half - 1);
  const float* sin1 = t.twiddleSin + (half - 1);
  const float* cos2 = t.twiddleCos + (2 * half - 1);
  const float* sin2 = t.twiddleSin + (2 * half - 1);
  for (std::uint64_t g = 0; g < n; g += 4 * half) {
    float* r0 = re + g;
    float* i0 = im + g;
    for (std::uint64_t k = 0; k < half; k += W) {
      Vec<W> ar = load<W>(r0 + k);
      Vec<W> ai = load<W>(i0 + k);
      Vec<W> br = load<W>(r0 + half + k);
      Vec<W> bi = load<W>(i0 + half + k);
      Vec<W> cr = load<W>(r0 + 2 * half + k);
      Vec<W> ci = load<W>(i0 + 2 * half + k);
      Vec<W> dr = load<W>(r0 + 3 * half + k);
      Vec<W> di = load<W>(i0 + 3 * half + k);
      const Vec<W> c1 = load<W>(cos1 + k);
      const Vec<W> s1 = load<W>(sin1 + k);
      butterfly<Inverse>(ar, ai, br, bi, c1, s1);
      butterfly<Inverse>(cr, ci, dr, di, c1, s1);
      const Vec<W> c2a = load<W>(cos2 + k);
      const Vec<W> s2a = load<W>(sin2 + k);
      butterfly<Inverse>(ar, ai, cr, ci, c2a, s2a);
      const Vec<W> c2b = load<W>(cos2 + half + k);
      const Vec<W> s2b = load<W>(sin2 + half + k);
      butterfly<Inverse>(br, bi, dr, di, c2b, s2b);
      store<W>(r0 + k, ar);
      store<W>(i0 + k, ai);
      store<W>(r0 + half + k, br);
      store<W>(i0 + half + k, bi);
      store<W>(r0 + 2 * half + k, cr);
      store<W>(i0 + 2 * half + k, ci);
      store<W>(r0 + 3 * half + k, dr);
      store<W>(i0 + 3 * half + k, di);
    }
  }
}

// Lane i of the gathered "a" operands of a stage with half span H < W, over
// 2W consecutive points: group i / H, butterfly i % H.
template <int H>
constexpr int gathered_a(int lane) {
  return (lane / H) * 2 * H + lane % H;
}

// Point p of those 2W points, as a lane of the pair (a lanes, x lanes).
template <int W, int H>
constexpr int scattered(int point) {
  const int group = point / (2 * H);
  const int r = point % (2 * H);
  return r < H ? group * H + r : W + group * H + r - H;
}

// A stage with fewer than W butterflies per group: 2W points are loaded,
// their a and x operands gathered into one register each, and scattered back.
template <int W, int H, bool Inverse, int... I>
[[gnu::always_inline]] inline void narrow_stage(float* re, float* im, std::uint64_t n, const float* cosK,
                                                const float* sinK, std::integer_sequence<int, I...>) {
  float cosLanes[static_cast<std::size_t>(W)];
  float sinLanes[static_cast<std::size_t>(W)];
  for (int i = 0; i < W; ++i) {
    cosLanes[i] = cosK[i % H];
    sinLanes[i] = sinK[i % H];
  }
  const Vec<W> c = load<W>(cosLanes);
  const Vec<W> s = load<W>(sinLanes);
  for (std::uint64_t p = 0; p < n; p += 2 * W) {
    const Vec<W> r0 = load<W>(re + p);
    const Vec<W> r1 = load<W>(re + p + W);
    const Vec<W> i0 = load<W>(im + p);
    const Vec<W> i1 = load<W>(im + p + W);
    Vec<W> ar = __builtin_shufflevector(r0, r1, gathered_a<H>(I)...);
    Vec<W> xr = __builtin_shufflevector(r0, r1, (gathered_a<H>(I) + H)...);
    Vec<W> ai = __builtin_shufflevector(i0, i1, gathered_a<H>(I)...);
    Vec<W> xi = __builtin_shufflevector(i0, i1, (gathered_a<H>(I) + H)...);
    butterfly<Inverse>(ar, ai, xr, xi, c, s);
    store<W>(re + p, __builtin_shufflevector(ar, xr, scattered<W, H>(I)...));
    store<W>(re + p + W, __builtin_shufflevector(ar, xr, scattered<W, H>(I + W)...));
    store<W>(im + p, __builtin_shufflevector(ai, xi, scattered<W, H>(I)...));
    store<W>(im + p + W, __builtin_shufflevector(ai, xi, scattered<W, H>(I + W)...));
  }
}

// One stage of half span `half` over n points (n a multiple of 2 * half and,
// for W > 1, of 2W).
template <int W, bool Inverse>
[[gnu::always_inline]] inline void stage(const ComplexTables& t, float* re, float* im, std::uint64_t n,
                                         std::uint64_t half) {
  const float* cosK = t.twiddleCos + (half - 1);
  const float* sinK = t.twiddleSin + (half - 1);
  const auto lanes = std::make_integer_sequence<int, W>{};
  if constexpr (W == 1) {
    wide_stage<1, Inverse>(re, im, n, half, cosK, sinK);
  } else {
    if (half >= W) {
      wide_stage<W, Inverse>(re, im, n, half, cosK, sinK);
    } else if (half == 1) {
      narrow_stage<W, 1, Inverse>(re, im, n, cosK, sinK, lanes);
    } else if (half == 2) {
      narrow_stage<W, 2, Inverse>(re, im, n, cosK, sinK, lanes);
    } else if constexpr (W == 8) {
      narrow_stage<W, 4, Inverse>(re, im, n, cosK, sinK, lanes);
    }
  }
}

// Stages of half spans from `half` up to below `end` over n points: narrow
// ones alone, wide ones two at a time while two remain.
template <int W, bool Inverse>
[[gnu::always_inline]] inline void stages(const ComplexTables& t, float* re, float* im, std::uint64_t n,
                                          std::uint64_t half, std::uint64_t end) {
  while (half < end) {
    if (half >= static_cast<std::uint64_t>(W) && 2 * half < end) {
      stage_pair<W, Inverse>(t, re, im, n, half);
      half *= 4;
    } else {
      stage<W, Inverse>(t, re, im, n, half);
      half *= 2;
    }
  }
}

// Exchanges elements i and bitReverse[i] once per pair. Taken in index
// order the partners land all over the arrays, and with power-of-two strides
// they crowd into a few cache sets. So indices are split into high bits a,
// middle bits b and low bits c (a and c kTileBits wide), whose reversal is
// (rev c, rev b, rev a): all indices with middle b form a tile of
// 2^kTileBits short runs, and their partners the tile of middle rev b. Both
// tiles are copied whole into a small local buffer and written back
// exchanged, run by run. Every element ends where the exchanges in index
// order would put it.
constexpr unsigned kTileBits = 5;  // tuning constant: runs of 32 floats
constexpr std::uint64_t kTileRun = std::uint64_t{1} << kTileBits;

[[gnu::always_inline]] inline void exchange_tiles(float* x, std::uint64_t b, std::uint64_t rb,
                                                  unsigned highShift, const std::uint32_t* revRun) {
  float tileB[kTileRun * kTileRun];
  float tileRb[kTileRun * kTileRun];
  const std::uint64_t baseB = b << kTileBits;
  const std::uint64_t baseRb = rb << kTileBits;
  for (std::uint64_t a = 0; a < kTileRun; ++a) {
    std::memcpy(tileB + a * kTileRun, x + ((a << highShift) | baseB), sizeof(float) * kTileRun);
    if (rb != b) {
      std::memcpy(tileRb + a * kTileRun, x + ((a << highShift) | baseRb), sizeof(float) * kTileRun);
    }
  }
  // Element (a, rb, c) takes the value of its partner (rev c, b, rev a).
  for (std::uint64_t a = 0; a < kTileRun; ++a) {
    float* out = x + ((a << highShift) | baseRb);
    for (std::uint64_t c = 0; c < kTileRun; ++c) out[c] = tileB[revRun[c] * kTileRun + revRun[a]];
  }
  if (rb == b) return;
  for (std::uint64_t a = 0; a < kTileRun; ++a) {
    float* out = x + ((a << highShift) | baseB);
    for (std::uint64_t c = 0; c < kTileRun; ++c) out[c] = tileRb[revRun[c] * kTileRun + revRun[a]];
  }
}

[[gnu::always_inline]] inline void bit_reverse(const ComplexTables& t, float* re, float* im) {
  const std::uint64_t m = t.size;
  const std::uint32_t* rev = t.bitReverse;
  unsigned bits = 0;
  while ((std::uint64_t{1} << bits) < m) ++bits;
  if (bits < 2 * kTileBits) {
    for (std::uint64_t i = 0; i < m; ++i) {
      const std::uint64_t j = rev[i];
      if (i < j) {
        const float r = re[i];
        re[i] = re[j];
        re[j] = r;
        const float q = im[i];
        im[i] = im[j];
        im[j] = q;
      }
    }
    return;
  }
  const unsigned highShift = bits - kTileBits;
  // Reversal of kTileBits bits: the top bits of an index come back as its
  // low bits.
  std::uint32_t revRun[kTileRun];
  for (std::uint64_t c = 0; c < kTileRun; ++c) revRun[c] = rev[c << highShift];
  const std::uint64_t middles = std::uint64_t{1} << (bits - 2 * kTileBits);
  for (std::uint64_t b = 0; b < middles; ++b) {
    const std::uint64_t rb = rev[b << kTileBits] >> kTileBits;
    if (rb < b) continue;
    exchange_tiles(re, b, rb, highShift, revRun);
    exchange_tiles(im, b, rb, highShift, revRun);
  }
}

// Radix-2 decimation in time. Stages of span up to the block size run block
// by block; the wider stages then run over the whole array, two at a time.
// Butterflies of one stage are independent, and each still reads what the
// stage before it wrote, so this order gives the same result as running
// every stage over the whole array.
template <int W, bool Inverse>
[[gnu::always_inline]] inline void transform(const ComplexTables& t, float* re, float* im) {
  const std::uint64_t m = t.size;
  if constexpr (W > 1) {
    if (m < 2 * W) {
      transform<1, Inverse>(t, re, im);
      return;
    }
  }
  bit_reverse(t, re, im);
  const std::uint64_t block = m < kBlockPoints ? m : kBlockPoints;
  for (std::uint64_t b = 0; b < m; b += block) stages<W, Inverse>(t, re + b, im + b, block, 1, block);
  stages<W, Inverse>(t, re, im, m, block, m);
}

// The real transform of N = 2M samples rides on a complex transform of M
// points: z[n] = x[2n] + i x[2n+1]. With E[k] and O[k] the transforms of the
// even and odd samples, Z[k] = E[k] + i O[k], and since E and O are spectra
// of real signals, E[k] = (Z[k] + conj Z[M-k]) / 2 and
// O[k] = (Z[k] - conj Z[M-k]) / 2i. The real spectrum is then
// X[k] = E[k] + W^k O[k] with W = e^(-2pi i/N), and the same for j = M - k,
// so bins k and M - k come from the same two values of Z. Bin 0 pairs with
// itself: X[0] = Re Z[0] + Im Z[0], real. Its partner Re Z[0] - Im Z[0] is the
// Nyquist bin, which a spectrum of M bins has no place for and drops.
// Halving is done by multiplying with 0.5, which rounds exactly like a
// division by 2.
template <class T>
[[gnu::always_inline]] inline void split_forward_pair(T& kr, T& ki, T& jr, T& ji, const T& ck, const T& sk,
                                                      const T& cj, const T& sj) {
  const T t = (ki + ji) * 0.5f;
  const T u = (kr + jr) * 0.5f;
  const T v = (jr - kr) * 0.5f;
  const T dk = (ki - ji) * 0.5f;
  const T dj = (ji - ki) * 0.5f;
  kr = ck * t + u - sk * v;
  ki = sk * t + v * ck + dk;
  jr = cj * t + u + sj * v;
  ji = sj * t - v * cj + dj;
}

// The inverse undoes the split: Z[k] = E + i conj(W^k) D with
// E = (X[k] + conj X[M-k]) / 2 and D = (X[k] - conj X[M-k]) / 2.
template <class T>
[[gnu::always_inline]] inline void split_inverse_pair(T& kr, T& ki, T& jr, T& ji, const T& ck, const T& sk,
                                                      const T& cj, const T& sj) {
  const T a = (kr + jr) * 0.5f;
  const T p = (kr - jr) * 0.5f;
  const T q = (ki + ji) * 0.5f;
  const T d = (ki - ji) * 0.5f;
  kr = a - (ck * q - sk * p);
  ki = d + (ck * p + sk * q);
  jr = a - (cj * q + sj * p);
  ji = (sj * q - cj * p) - d;
}

// Where the split step reads its bins: the arrays it writes, or the cross
// spectrum A[k] conj(B[k]) of two spectra, formed as it is read so that it
// takes no pass over memory of its own. Each lane forms its bin with the
// float operations of the one-bin formula.
struct OwnBins {
  const float* re;
  const float* im;
  template <int W>
  [[gnu::always_inline]] void get(std::uint64_t k, Vec<W>& r, Vec<W>& i) const {
    r = load<W>(re + k);
    i = load<W>(im + k);
  }
};

struct CrossOfBins {
  fft_detail::CrossBins bins;
  template <int W>
  [[gnu::always_inline]] void get(std::uint64_t k, Vec<W>& r, Vec<W>& i) const {
    const Vec<W> ar = load<W>(bins.aRe + k);
    const Vec<W> ai = load<W>(bins.aIm + k);
    const Vec<W> br = load<W>(bins.bRe + k);
    const Vec<W> bi = load<W>(bins.bIm + k);
    r = ar * br + ai * bi;
    i = ai * br - ar * bi;
  }
};

// Applies a pair formula to bins k = 1 ... M/2 and their mirrors j = M - k,
// read from src and written to re and im. W bins at a time while the lanes
// stay below M/2 (their mirrors are then above it, so no bin is in two
// lanes); the rest one by one, bin k written before bin j so that at k = M/2
// the second write stands.
template <int W, bool Inverse, class Source>
[[gnu::always_inline]] inline void split(const SplitTables& st, std::uint64_t m, const Source& src, float* re,
                                         float* im) {
  const std::uint64_t mid = m / 2;
  std::uint64_t k = 1;
  if constexpr (W > 1) {
    for (; k + W <= mid; k += W) {
      const std::uint64_t j = m - k - (W - 1);
      Vec<W> kr, ki, jr, ji;
      src.template get<W>(k, kr, ki);
      src.template get<W>(j, jr, ji);
      jr = reversed<W>(jr);
      ji = reversed<W>(ji);
      const Vec<W> ck = load<W>(st.cos + k);
      const Vec<W> sk = load<W>(st.sin + k);
      const Vec<W> cj = reversed<W>(load<W>(st.cos + j));
      const Vec<W> sj = reversed<W>(load<W>(st.sin + j));
      if constexpr (Inverse) {
        split_inverse_pair(kr, ki, jr, ji, ck, sk, cj, sj);
      } else {
        split_forward_pair(kr, ki, jr, ji, ck, sk, cj, sj);
      }
      store<W>(re + k, kr);
      store<W>(im + k, ki);
      store<W>(re + j, reversed<W>(jr));
      store<W>(im + j, reversed<W>(ji));
    }
  }
  for (; k <= mid; ++k) {
    const std::uint64_t j = m - k;
    float kr, ki, jr, ji;
    src.template get<1>(k, kr, ki);
    src.template get<1>(j, jr, ji);
    if constexpr (Inverse) {
      split_inverse_pair(kr, ki, jr, ji, st.cos[k], st.sin[k], st.cos[j], st.sin[j]);
    } else {
      split_forward_pair(kr, ki, jr, ji, st.cos[k], st.sin[k], st.cos[j], st.sin[j]);
    }
    re[k] = kr;
    im[k] = ki;
    re[j] = jr;
    im[j] = ji;
  }
}

template <int W, int... I>
[[gnu::always_inline]] inline void deinterleave(const float* signal, float* re, float* im, std::uint64_t m,
                                                std::integer_sequence<int, I...>) {
  std::uint64_t i = 0;
  for (; i + W <= m; i += W) {
    const Vec<W> lo = load<W>(signal + 2 * i);
    const Vec<W> hi = load<W>(signal + 2 * i + W);
    store<W>(re + i, __builtin_shufflevector(lo, hi, (2 * I)...));
    store<W>(im + i, __builtin_shufflevector(lo, hi, (2 * I + 1)...));
  }
  for (; i < m; ++i) {
    re[i] = signal[2 * i];
    im[i] = signal[2 * i + 1];
  }
}

// Lane i of the interleaved output: even points from re, odd ones from im.
template <int W>
constexpr int interleaved(int point) {
  return point % 2 == 0 ? point / 2 : W + point / 2;
}

template <int W, int... I>
[[gnu::always_inline]] inline void interleave(const float* re, const float* im, float* signal,
                                              std::uint64_t m, std::integer_sequence<int, I...>) {
  std::uint64_t i = 0;
  for (; i + W <= m; i += W) {
    const Vec<W> r = load<W>(re + i);
    const Vec<W> q = load<W>(im + i);
    store<W>(signal + 2 * i, __builtin_shufflevector(r, q, interleaved<W>(I)...));
    store<W>(signal + 2 * i + W, __builtin_shufflevector(r, q, interleaved<W>(I + W)...));
  }
  for (; i < m; ++i) {
    signal[2 * i] = re[i];
    signal[2 * i + 1] = im[i];
  }
}

template <int W>
[[gnu::always_inline]] inline void real_forward(const ComplexTables& t, const SplitTables& st,
                                                const float* signal, float* re, float* im) {
  const std::uint64_t m = t.size;
  deinterleave<W>(signal, re, im, m, std::make_integer_sequence<int, W>{});
  transform<W, false>(t, re, im);
  re[0] = re[0] + im[0];
  im[0] = 0.0f;
  split<W, false>(st, m, OwnBins{re, im}, re, im);
}

// cross, when given, holds the bins to transform back (as their cross
// spectrum) and re and im are only written; otherwise re and im hold them.
template <int W>
[[gnu::always_inline]] inline void real_inverse(const ComplexTables& t, const SplitTables& st,
                                                const fft_detail::CrossBins* cross, float* re, float* im,
                                                float* signal) {
  const std::uint64_t m = t.size;
  // Bin 0 is the clip's mean, which a correlation has no use for.
  re[0] = 0.0f;
  im[0] = 0.0f;
  if (cross != nullptr) {
    split<W, true>(st, m, CrossOfBins{*cross}, re, im);
  } else {
    split<W, true>(st, m, OwnBins{re, im}, re, im);
  }
  transform<W, true>(t, re, im);
  interleave<W>(re, im, signal, m, std::make_integer_sequence<int, W>{});
}

}  // namespace velmo::fft_kernels
