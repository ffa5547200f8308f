/*
 * Checks RealFft mainly in two ways: for accuracy, against double-precision sums and spectra known
 * in closed form, and for exact bits, against ScalarReferenceFft or a second route through the
 * plan. The conventions under test are that N real samples give M = N/2 bins, that the Nyquist bin
 * is not stored, and that the inverse drops bin 0 and does not scale. dft and inverse_dft spell
 * these conventions out in double and supply the truth for the accuracy tests. Bit comparisons use
 * memcmp, which also tells -0 from +0.
 */
#include "correlation/real_fft.h"

#include <gtest/gtest.h>

#include "support/test_signals.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "scalar_reference_fft.h"

namespace velmo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

using test::random_signal;

struct Bins {
  std::vector<double> re, im;
};

// Double-precision DFT, bins 0 ... N/2 - 1.
Bins dft(const std::vector<float>& x) {
  const std::uint64_t n = x.size();
  std::vector<double> c(n), s(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    c[i] = std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(n));
    s[i] = -std::sin(kTwoPi * static_cast<double>(i) / static_cast<double>(n));
  }
  Bins out{std::vector<double>(n / 2), std::vector<double>(n / 2)};
  for (std::uint64_t k = 0; k < n / 2; ++k) {
    for (std::uint64_t t = 0; t < n; ++t) {
      // The factor depends only on k * t modulo n, so one turn of n table entries serves every
      // product: with n = 8, k = 3 and t = 5 the index is 15 % 8 = 7.
      out.re[k] += x[t] * c[(k * t) % n];
      out.im[k] += x[t] * s[(k * t) % n];
    }
  }
  return out;
}

// signal[n] = sum over k = 1 ... M-1 of Re(X[k] e^(+2pi i kn/N)), in double.
std::vector<double> inverse_dft(const std::vector<float>& re, const std::vector<float>& im) {
  const std::uint64_t m = re.size();
  const std::uint64_t n = 2 * m;
  std::vector<double> out(n);
  for (std::uint64_t t = 0; t < n; ++t) {
    for (std::uint64_t k = 1; k < m; ++k) {
      // Reducing k * t in integers first keeps the angle below one turn, so no precision is lost
      // to large arguments of cos and sin.
      const double a = kTwoPi * static_cast<double>((k * t) % n) / static_cast<double>(n);
      out[t] += re[k] * std::cos(a) - im[k] * std::sin(a);
    }
  }
  return out;
}

// Needs at least one value; an empty vector would divide zero by zero and give NaN.
double rms(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x * x;
  return std::sqrt(s / static_cast<double>(v.size()));
}

// Relative rms error allowed for a float radix-2 transform: under one float
// epsilon (6e-8) per stage. The transforms measure about a fifth of it.
double error_bound(int log2n) { return 5e-8 * (log2n + 1); }

TEST(RealFft, ForwardAndInverseMatchADoublePrecisionDft) {
  // A null generator keeps the random signal that the loop below has already put into x. The
  // chirp's added 0.25 gives it a mean, so bin 0 is exercised too.
  const std::vector<std::pair<std::string, std::function<float(std::uint64_t, std::uint64_t)>>> kinds = {
      {"random", nullptr},
      {"chirp",
       [](std::uint64_t t, std::uint64_t n) {
         const double u = static_cast<double>(t) / static_cast<double>(n);
         return static_cast<float>(std::sin(kTwoPi * 40.0 * u * u) + 0.25);
       }},
      {"clicks", [](std::uint64_t t, std::uint64_t) { return t % 37 == 3 ? 1.0f : 0.0f; }},
  };
  for (int log2n : {2, 3, 5, 8, 11, 12}) {
    const std::uint64_t n = std::uint64_t{1} << log2n;
    const RealFft plan(log2n);
    for (const auto& [name, gen] : kinds) {
      SCOPED_TRACE(name + " N=" + std::to_string(n));
      std::vector<float> x = random_signal(n, static_cast<unsigned>(log2n));
      if (gen) {
        for (std::uint64_t t = 0; t < n; ++t) x[t] = gen(t, n);
      }
      std::vector<float> re(n / 2), im(n / 2);
      plan.forward(x.data(), re.data(), im.data());
      const Bins want = dft(x);
      std::vector<double> err, ref;
      for (std::uint64_t k = 0; k < n / 2; ++k) {
        err.push_back(re[k] - want.re[k]);
        err.push_back(im[k] - want.im[k]);
        ref.push_back(want.re[k]);
        ref.push_back(want.im[k]);
      }
      // The error is measured against the rms of the whole spectrum, not bin by bin, so bins that
      // are nearly zero need no relative accuracy of their own. For log2n = 12 the limit is 5e-8 *
      // 13 = 6.5e-7.
      EXPECT_LE(rms(err), error_bound(log2n) * rms(ref));
      EXPECT_EQ(im[0], 0.0f);

      // The inverse of arbitrary bins (not only of a forward result).
      std::vector<float> bre = random_signal(n / 2, 100 + log2n), bim = random_signal(n / 2, 200 + log2n);
      // The drawn bins include index 0, which inverse_dft leaves out, so the two results agree
      // only if the plan leaves it out as well.
      const std::vector<double> back = inverse_dft(bre, bim);
      std::vector<float> y(n);
      plan.inverse(bre.data(), bim.data(), y.data());
      std::vector<double> ierr;
      for (std::uint64_t t = 0; t < n; ++t) ierr.push_back(y[t] - back[t]);
      EXPECT_LE(rms(ierr), error_bound(log2n) * rms(back));
    }
  }
}

TEST(RealFft, SignalsWithKnownSpectra) {
  const int log2n = 10;
  const std::uint64_t n = 1024, m = 512, k0 = 37;
  // The constant sums to 0.75 * 1024 = 768 in bin 0, and the cosine gives 1024 / 2 = 512 in bin
  // 37. The alternating signal lies wholly at the Nyquist frequency, bin 512, one past the last
  // stored bin, so every stored bin must be zero.
  const struct {
    const char* name;
    std::function<float(std::uint64_t)> signal;
    std::function<double(std::uint64_t)> wantRe;  // every im is 0
  } cases[] = {
      {"impulse at 0", [](std::uint64_t t) { return t == 0 ? 1.0f : 0.0f; },
       [](std::uint64_t) { return 1.0; }},
      {"constant", [](std::uint64_t) { return 0.75f; },
       [&](std::uint64_t k) { return k == 0 ? 0.75 * n : 0.0; }},
      {"alternating", [](std::uint64_t t) { return t % 2 ? -1.0f : 1.0f; },
       [](std::uint64_t) { return 0.0; }},
      {"cosine on one bin",
       [&](std::uint64_t t) {
         return static_cast<float>(std::cos(kTwoPi * static_cast<double>(k0 * t % n) / n));
       },
       [&](std::uint64_t k) { return k == k0 ? n / 2.0 : 0.0; }},
  };
  const RealFft plan(log2n);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(n), re(m), im(m);
    for (std::uint64_t t = 0; t < n; ++t) x[t] = c.signal(t);
    plan.forward(x.data(), re.data(), im.data());
    for (std::uint64_t k = 0; k < m; ++k) {
      // Floats near 768 are about 6.1e-5 apart, so 1e-4 leaves room for one step of rounding
      // there. A failed ASSERT ends the whole test, so later cases do not run.
      ASSERT_NEAR(re[k], c.wantRe(k), 1e-4) << "bin " << k;
      ASSERT_NEAR(im[k], 0.0, 1e-4) << "bin " << k;
    }
  }
}

TEST(RealFft, InverseIgnoresBinZero) {
  const RealFft plan(9);
  std::vector<float> y1(512), y2(512);
  std::vector<float> re = random_signal(256, 1), im = random_signal(256, 2);
  std::vector<float> re2 = re, im2 = im;
  // Large enough to swamp the output if bin 0 leaked into it; all other bins are equal copies, so
  // the outputs must match in every bit.
  re2[0] = 1e6f;
  im2[0] = -3.0f;
  plan.inverse(re.data(), im.data(), y1.data());
  plan.inverse(re2.data(), im2.data(), y2.data());
  EXPECT_EQ(std::memcmp(y1.data(), y2.data(), y1.size() * sizeof(float)), 0);
}

TEST(RealFft, RoundTripReturnsHalfNTimesTheSignal) {
  // Without a mean and without a Nyquist component nothing is lost on the way.
  const int log2n = 12;
  const std::uint64_t n = 4096;
  std::vector<float> x = random_signal(n, 7);
  double mean = 0;
  for (float v : x) mean += v;
  mean /= n;
  double nyquist = 0;
  // The Nyquist component is the average of the samples with alternating signs. Over an even count
  // the constant and the alternating pattern are orthogonal, so removing the mean does not change
  // this value, nor the reverse.
  for (std::uint64_t t = 0; t < n; ++t) nyquist += (t % 2 ? -1.0 : 1.0) * x[t];
  nyquist /= n;
  for (std::uint64_t t = 0; t < n; ++t) {
    x[t] = static_cast<float>(x[t] - mean - (t % 2 ? -1.0 : 1.0) * nyquist);
  }
  const RealFft plan(log2n);
  std::vector<float> re(n / 2), im(n / 2), y(n);
  plan.forward(x.data(), re.data(), im.data());
  plan.inverse(re.data(), im.data(), y.data());
  // Samples come back multiplied by 4096 / 2 = 2048, so the tolerance of 2e-3 amounts to about
  // 1e-6 on the scale of x.
  for (std::uint64_t t = 0; t < n; ++t) ASSERT_NEAR(y[t], x[t] * (n / 2.0), 2e-3) << t;
}

TEST(RealFft, SmallestPlanOfTwoPoints) {
  const RealFft plan(1);
  ASSERT_EQ(plan.size(), 2u);
  ASSERT_EQ(plan.half(), 1u);
  const float x[2] = {0.3f, 0.6f};
  // Starting values that no correct result equals show that each output is really written. With M
  // = 1 the only bin is bin 0, the sum of both samples; the inverse ignores that bin and has no
  // others, so it must write zeros.
  float re = -1.0f, im = -1.0f;
  plan.forward(x, &re, &im);
  EXPECT_EQ(re, 0.3f + 0.6f);
  EXPECT_EQ(im, 0.0f);
  float y[2] = {5.0f, 5.0f};
  plan.inverse(&re, &im, y);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_EQ(y[1], 0.0f);
}

TEST(RealFft, RejectsSizesOutsideItsRange) {
  EXPECT_THROW(RealFft(0), std::invalid_argument);
  EXPECT_THROW(RealFft(-3), std::invalid_argument);
  // The refusal must be std::invalid_argument; a std::bad_alloc from trying to build such large
  // tables would fail the test.
  EXPECT_THROW(RealFft(33), std::invalid_argument);
}

// Every instruction set and the cache-blocked stage order give the bits of a
// plain one-value-at-a-time transform that runs each stage over the whole
// array. M = 8192 and 16384 are where the blocked and the whole-array stages
// meet; the small sizes take the one-lane fallback and the narrow stages.
TEST(RealFft, EveryPathMatchesThePlainScalarTransformBitForBit) {
  // AVX2 joins only where the machine supports it, so elsewhere a pass says nothing about that
  // path.
  std::vector<FftPath> paths = {FftPath::sse2};
  if (fft_path_supported(FftPath::avx2)) paths.push_back(FftPath::avx2);
  for (int log2n : {1, 2, 3, 4, 5, 6, 7, 10, 14, 15, 16, 19}) {
    const std::uint64_t n = std::uint64_t{1} << log2n;
    const test::ScalarReferenceFft ref(log2n);
    std::vector<float> x = random_signal(n, 11 + log2n);
    x[n / 3] = std::numeric_limits<float>::denorm_min();  // subnormals take the same path
    std::vector<float> wantRe(n / 2), wantIm(n / 2), wantY(n);
    ref.forward(x.data(), wantRe.data(), wantIm.data());
    // The reference inverse overwrites its input arrays, so it works on copies and leaves wantRe
    // and wantIm intact for the comparisons below.
    std::vector<float> backRe = wantRe, backIm = wantIm;
    ref.inverse(backRe.data(), backIm.data(), wantY.data());
    for (FftPath path : paths) {
      SCOPED_TRACE("N=" + std::to_string(n) + (path == FftPath::avx2 ? " avx2" : " sse2"));
      const RealFft plan(log2n, path);
      std::vector<float> re(n / 2), im(n / 2), y(n);
      plan.forward(x.data(), re.data(), im.data());
      EXPECT_EQ(std::memcmp(re.data(), wantRe.data(), re.size() * sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(im.data(), wantIm.data(), im.size() * sizeof(float)), 0);
      // The input here is the plan's own forward result. It equals the reference's input only if
      // the two checks above held, so after a forward mismatch an inverse mismatch is no separate
      // finding.
      plan.inverse(re.data(), im.data(), y.data());
      EXPECT_EQ(std::memcmp(y.data(), wantY.data(), y.size() * sizeof(float)), 0);
    }
  }
}

// The cross spectrum formed inside the inverse's first step gives the bits
// of forming it in a pass of its own and transforming that back.
TEST(RealFft, InverseOfCrossIsTheInverseOfTheFormedCrossSpectrum) {
  std::vector<FftPath> paths = {FftPath::sse2};
  if (fft_path_supported(FftPath::avx2)) paths.push_back(FftPath::avx2);
  for (int log2n : {1, 2, 3, 5, 6, 7, 12, 16}) {
    const std::uint64_t n = std::uint64_t{1} << log2n;
    const std::uint64_t m = n / 2;
    const std::vector<float> aRe = random_signal(m, 40 + log2n), aIm = random_signal(m, 60 + log2n);
    const std::vector<float> bRe = random_signal(m, 80 + log2n), bIm = random_signal(m, 100 + log2n);
    for (FftPath path : paths) {
      SCOPED_TRACE("N=" + std::to_string(n) + (path == FftPath::avx2 ? " avx2" : " sse2"));
      const RealFft plan(log2n, path);
      std::vector<float> re(m), im(m), want(n);
      for (std::uint64_t k = 0; k < m; ++k) {
        // This is A times the conjugate of B: (aRe + i aIm)(bRe - i bIm). Swapping the operands of
        // the subtraction below would conjugate the product and reverse the resulting correlation
        // in time.
        re[k] = aRe[k] * bRe[k] + aIm[k] * bIm[k];
        im[k] = aIm[k] * bRe[k] - aRe[k] * bIm[k];
      }
      plan.inverse(re.data(), im.data(), want.data());
      // The scratch arrays start with a nonzero filler, so a result that depended on their old
      // contents would differ from want.
      std::vector<float> scratchRe(m, 9.0f), scratchIm(m, 9.0f), got(n);
      plan.inverse_of_cross(aRe.data(), aIm.data(), bRe.data(), bIm.data(), scratchRe.data(),
                            scratchIm.data(), got.data());
      EXPECT_EQ(std::memcmp(got.data(), want.data(), n * sizeof(float)), 0);
    }
  }
}

// The plan builds its narrower spans and the split step's even twiddles
// from its widest span; every table entry must still be the rounded cos and
// sin of its own angle, and every reversal the reversed index.
TEST(RealFft, TablesHoldEveryTwiddleOfItsOwnAngle) {
  // The sizes run from M = 1, which has no spans and a single reversal entry, to M = 131072. Three
  // threads are tried on M = 4, where there is little to share out, as well as on the large table.
  for (const auto& [log2n, threads] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 3}, std::pair{9, 1},
                                       std::pair{18, 1}, std::pair{18, 3}}) {
    SCOPED_TRACE("log2 N = " + std::to_string(log2n) + ", " + std::to_string(threads) + " threads");
    const RealFft plan(log2n, FftPath::sse2, threads);
    const ComplexFft& fft = plan.complex_fft();
    const std::uint64_t m = fft.size();
    for (std::uint64_t span = 2; span <= m; span *= 2) {
      for (std::uint64_t k = 0; k < span / 2; ++k) {
        const double angle = twiddle_angle(k, span);
        // The spans lie one after another, span s starting at s/2 - 1: span 2 uses entry 0, span 4
        // entries 1 and 2, span 8 entries 3 to 6. Equality is exact, so values drifting through a
        // float recurrence would fail.
        ASSERT_EQ(fft.twiddle_cos()[span / 2 - 1 + k], static_cast<float>(std::cos(angle)))
            << span << " " << k;
        ASSERT_EQ(fft.twiddle_sin()[span / 2 - 1 + k], static_cast<float>(std::sin(angle)))
            << span << " " << k;
      }
    }
    for (std::uint64_t i = 0; i < m; ++i) {
      std::uint64_t reversed = 0;
      // Bit b moves to position log2_size - 1 - b; with three bits, i = 6 (110) becomes 3 (011).
      for (unsigned b = 0; b < fft.log2_size(); ++b) reversed |= ((i >> b) & 1u) << (fft.log2_size() - 1 - b);
      ASSERT_EQ(fft.bit_reverse()[i], reversed) << i;
    }
    // The split step's tables, shared out among threads as well, through
    // what they give: the bits of a plan built on one thread.
    if (threads > 1) {
      const RealFft alone(log2n, FftPath::sse2, 1);
      const std::vector<float> x = random_signal(plan.size(), 5);
      std::vector<float> re(plan.half()), im(plan.half()), wantRe(plan.half()), wantIm(plan.half());
      // The twiddles and reversals have already been checked directly, so a difference between the
      // two plans here points to the split step's tables.
      plan.forward(x.data(), re.data(), im.data());
      alone.forward(x.data(), wantRe.data(), wantIm.data());
      EXPECT_EQ(std::memcmp(re.data(), wantRe.data(), re.size() * sizeof(float)), 0);
      EXPECT_EQ(std::memcmp(im.data(), wantIm.data(), im.size() * sizeof(float)), 0);
    }
  }
}

}  // namespace
}  // namespace velmo
