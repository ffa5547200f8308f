/*
 * Follows sound from raw bytes to loudness values: pcm_to_mono makes mono floats, Decimator lowers
 * the rate by a whole factor, resample_to_analysis_rate brings the rest to 2000 samples a second,
 * and compute_envelope yields one whole decibel value per 200 samples. The two filters are held to
 * reference versions that follow their definitions directly and must match to the last bit. That
 * works only while both sides multiply in float and add in double in the same tap order. The
 * references take their taps from design_lowpass too, so its own properties are tested separately.
 */
#include "media/pcm_conversion.h"
#include "media/decimator.h"
#include "media/analysis_resample.h"
#include "media/envelope.h"

#include <gtest/gtest.h>

#include "support/test_signals.h"

#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <numbers>
#include <optional>

#include "media/fir_kernel.h"

namespace velmo {
namespace {

using test::random_signal;

// The decimator written straight from its definition: x' is 8M zeros, the
// samples, then M + 8M zeros; output k is the dot product of the taps with
// x'[kM .. kM + 16M], float products summed in double in tap order.
std::vector<float> reference_decimate(const std::vector<float>& x, int m) {
  // The filter grows with the factor while its cutoff shrinks: M = 12 gives 193 taps and a cutoff
  // of 0.0375.
  const std::vector<float> taps = design_lowpass(16 * m + 1, 0.45 / m);
  // The 8M leading zeros put the middle tap of output k on input sample kM, so decimating adds no
  // delay.
  std::vector<float> stream(static_cast<std::size_t>(8 * m), 0.0f);
  stream.insert(stream.end(), x.begin(), x.end());
  stream.resize(stream.size() + static_cast<std::size_t>(9 * m), 0.0f);
  // Integer division drops an incomplete last group: 100003 samples at M = 12 give 8333 outputs.
  std::vector<float> out(x.size() / static_cast<std::size_t>(m));
  for (std::size_t k = 0; k < out.size(); ++k) {
    double acc = 0.0;
    // The cast stands outside the product on purpose: each product is rounded to float before the
    // double sum. Widening the factors first would change the last bits.
    for (std::size_t j = 0; j < taps.size(); ++j) acc += static_cast<double>(taps[j] * stream[k * m + j]);
    out[k] = static_cast<float>(acc);
  }
  return out;
}

// hint: what expect_samples is told first, if anything.
std::vector<float> decimate(double rate, const std::vector<float>& x, std::size_t block,
                            std::optional<std::uint64_t> hint = std::nullopt) {
  Decimator decimator(rate);
  // The hint has to come before the first push, as it tells the decimator how much input to
  // prepare for.
  if (hint) decimator.expect_samples(*hint);
  // The block size must be at least 1, or the loop would never advance; the last block may be
  // shorter.
  for (std::size_t at = 0; at < x.size(); at += block)
    decimator.push(x.data() + at, std::min(block, x.size() - at));
  return decimator.finish();
}

struct PcmCase {
  const char* name;
  PcmFormat format;
  std::vector<unsigned char> bytes;
  // Its length also sets how many frames are converted, so bytes must hold at least that many
  // whole frames.
  std::vector<float> mono;
};

// Integers are scaled by a power of two, so the lowest value is exactly -1 while the highest stays
// just below 1: 255 in 8 bits is 127/128 = 0.9921875. A bit count with no conversion still fills
// its frames, with zeros.
TEST(PcmToMono, ConvertsEveryLayout) {
  const PcmFormat u8{8000, 1, 8, false, false};
  const PcmFormat s16le{8000, 1, 16, false, false};
  const PcmFormat s16be{8000, 1, 16, true, false};
  const PcmFormat s24le{8000, 1, 24, false, false};
  const PcmFormat s24be{8000, 1, 24, true, false};
  const PcmFormat s32be{8000, 1, 32, true, false};
  const PcmFormat f32le{8000, 2, 32, false, true};
  const PcmFormat f32be{8000, 1, 32, true, true};
  const PcmFormat s16x3{8000, 3, 16, false, false};
  const PcmFormat s12{8000, 1, 12, false, false};
  const std::vector<PcmCase> cases = {
      {"8-bit is centred on 128", u8, {0, 128, 255}, {-1.0f, 0.0f, 0.9921875f}},
      {"16-bit little-endian", s16le, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40}, {-1.0f, 32767.0f / 32768, 0.5f}},
      {"16-bit big-endian", s16be, {0x80, 0x00, 0xC0, 0x00}, {-1.0f, -0.5f}},
      {"24-bit little-endian sign-extends", s24le, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF}, {-1.0f, -0x1p-23f}},
      {"24-bit big-endian", s24be, {0x40, 0x00, 0x00}, {0.5f}},
      {"32-bit integer big-endian", s32be, {0x80, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00}, {-1.0f, -0.5f}},
      {"stereo float +1 and -1 cancel", f32le, {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0xBF}, {0.0f}},
      {"float big-endian", f32be, {0x3F, 0x00, 0x00, 0x00}, {0.5f}},
      {"16-bit channels summed as integers, scaled once",
       s16x3,
       {1, 0, 1, 0, 1, 0},
       {3.0f * (0x1p-15f / 3.0f)}},
      {"other bit counts read as silence", s12, {0x12, 0x34, 0x56}, {0.0f, 0.0f}},
  };
  for (const PcmCase& c : cases) {
    // 7 lies outside the range of these samples, so a frame the conversion failed to write shows
    // up, even where silence is expected.
    std::vector<float> out(c.mono.size(), 7.0f);
    pcm_to_mono(c.bytes.data(), c.mono.size(), c.format, out.data());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], c.mono[i]) << c.name << ", frame " << i;
  }
}

// Recorders' 24-bit stereo takes a vector path, four frames at a time, with
// the rest one by one: every length must give each frame's own formula, with
// the extremes of the range, and read no byte past the frames given (the
// buffer is exactly their size, which the address sanitizer checks).
TEST(PcmToMono, TwentyFourBitStereoMatchesItsFormulaAtEveryLength) {
  // The fixed seed gives the same bytes on every run, so a failing frame can be reproduced.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t frames : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{8},
                             std::size_t{9}, std::size_t{13}, std::size_t{1000}}) {
    std::vector<unsigned char> bytes(frames * 6);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(random));
    if (frames >= 2) {
      // Frame 0 holds the lowest and the highest 24-bit values, -8388608 and 8388607, and frame 1
      // holds -1 and 1. Sign extension has to be right in both channels for these to average
      // correctly.
      const unsigned char extremes[12] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F,
                                          0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00};
      std::memcpy(bytes.data(), extremes, sizeof extremes);
    }
    std::vector<float> out(frames, 7.0f);
    pcm_to_mono(bytes.data(), frames, PcmFormat{48000, 2, 24, false, false}, out.data());
    for (std::size_t f = 0; f < frames; ++f) {
      float sum = 0.0f;
      for (int c = 0; c < 2; ++c) {
        const unsigned char* p = bytes.data() + f * 6 + c * 3;
        // The three bytes are placed at the top of a 32-bit word so that the shift right by 8
        // copies the sign down: FF FF FF becomes 0xFFFFFF00 and then -1.
        const std::int32_t v =
            static_cast<std::int32_t>((std::uint32_t{p[2]} << 24) | (std::uint32_t{p[1]} << 16) |
                                      (std::uint32_t{p[0]} << 8)) >>
            8;
        const float value = static_cast<float>(v) * 0x1p-23f;
        sum = c == 0 ? value : sum + value;
      }
      ASSERT_EQ(out[f], sum * (1.0f / 2.0f)) << frames << " frames, frame " << f;
    }
  }
}

// Added in channel order, each 2^-24 is lost when the sum is rounded back to 1. Adding the two
// small ones first would make 2^-23, which does survive, so another order gives a different
// result.
TEST(PcmToMono, MixesInChannelOrderThenScales) {
  // Three float channels whose order of addition changes the rounded sum.
  const float values[3] = {1.0f, 0x1p-24f, 0x1p-24f};
  std::vector<unsigned char> bytes(12);
  std::memcpy(bytes.data(), values, 12);
  float out = 0;
  pcm_to_mono(bytes.data(), 1, PcmFormat{8000, 3, 32, false, true}, &out);
  const float expected = ((1.0f + 0x1p-24f) + 0x1p-24f) * (1.0f / 3.0f);
  EXPECT_EQ(out, expected);
}

// Taps that add up to 1 leave a constant signal at its level, within float rounding. The symmetry
// is checked exactly, since it keeps the filter from shifting sound in time.
TEST(DesignLowpass, HasUnitGainAtZeroAndIsSymmetric) {
  for (auto [taps, cutoff] :
       {std::pair{193, 0.45 / 12}, std::pair{17, 0.45}, std::pair{33, 0.45 * 2000 / 4000.0}}) {
    const std::vector<float> h = design_lowpass(taps, cutoff);
    ASSERT_EQ(h.size(), static_cast<std::size_t>(taps));
    double sum = 0;
    for (float v : h) sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-6) << taps;
    for (int i = 0; i < taps; ++i) EXPECT_EQ(h[i], h[taps - 1 - i]) << taps << " tap " << i;
    // The window ends at zero.
    EXPECT_EQ(h.front(), 0.0f);
  }
}

// The factor is the rate divided by 4000 and cut to a whole number, but at least 1. So 44100 gives
// 11 and an output rate of about 4009.09, and 7999 is not reduced at all.
TEST(Decimator, FactorAndRatesFollowTheSourceRate) {
  struct Case {
    double rate;
    int factor;
  };
  for (Case c : {Case{48000, 12}, Case{44100, 11}, Case{96000, 24}, Case{8000, 2}, Case{7999, 1},
                 Case{2000, 1}, Case{4000, 1}}) {
    Decimator decimator(c.rate);
    EXPECT_EQ(decimator.factor(), c.factor) << c.rate;
    EXPECT_EQ(decimator.output_rate(), c.rate / c.factor) << c.rate;
  }
}

// Converting NaN or an enormous double to int is undefined in C++, so the limit must be applied
// before the conversion. At the largest factor the 16M + 1 taps still come to only 17179857, which
// fits an int.
TEST(Decimator, NonsenseRatesStayBounded) {
  EXPECT_EQ(Decimator(std::nan("")).factor(), 1);
  EXPECT_EQ(Decimator(-48000).factor(), 1);
  EXPECT_EQ(Decimator(1e300).factor(), 1073741);
}

// Every path through the decimator (polyphase rows for ordinary factors, the
// plain input for M = 1, the direct form for very large M) gives exactly the
// dot products of its definition, whatever the block sizes pushed.
TEST(Decimator, MatchesItsDefinitionBitForBit) {
  struct Case {
    double rate;
    std::size_t samples;
  };
  // The factors here are 12, 11, 2, 1, 1 and 600. Several lengths are no multiple of their factor,
  // so the leftover samples at the end are covered too.
  for (Case c : {Case{48000, 100003}, Case{44100, 50000}, Case{8000, 7001}, Case{7999, 5000}, Case{2000, 333},
                 Case{2400000, 40000}}) {
    const std::vector<float> x = random_signal(c.samples, static_cast<unsigned>(c.rate));
    const std::vector<float> expected = reference_decimate(x, Decimator(c.rate).factor());
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c.samples}) {
      // Pushing single samples is left to the three shorter inputs, which keeps the run time down.
      if (block == 1 && c.samples > 20000) continue;
      const std::vector<float> got = decimate(c.rate, x, block);
      ASSERT_EQ(got.size(), expected.size()) << c.rate << " block " << block;
      for (std::size_t k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], expected[k]) << c.rate << " block " << block << " output " << k;
    }
    // A hint shortens the filter's rows for a short clip; a wrong one must
    // not change a bit either.
    for (std::uint64_t hint : {std::uint64_t{0}, std::uint64_t{c.samples}, std::uint64_t{c.samples} * 100,
                               std::numeric_limits<std::uint64_t>::max()})
      ASSERT_EQ(decimate(c.rate, x, 4096, hint), expected) << c.rate << " hint " << hint;
  }
}

TEST(Decimator, StreamsPastTheCompactionBoundary) {
  // Many times 65,536 consumed samples, in blocks smaller and larger than
  // that: the held input is compacted mid-stream again and again, and the
  // outputs must not notice.
  const std::vector<float> x = random_signal(3000000, 5);
  const std::vector<float> whole = decimate(48000, x, x.size());
  const std::vector<float> blocks = decimate(48000, x, 262144);
  const std::vector<float> odd = decimate(48000, x, 99991);
  ASSERT_EQ(whole.size(), 250000u);
  EXPECT_EQ(whole, blocks);
  EXPECT_EQ(whole, odd);
  // 120000 is a multiple of 12, so the shortened input keeps the same grouping as the full one.
  // The last five outputs reach back no more than 156 samples from the end, far inside that tail.
  const std::vector<float> expected = reference_decimate(std::vector<float>(x.end() - 120000, x.end()), 12);
  // The last outputs only see the last samples and the trailing zeros.
  for (std::size_t k = 1; k <= 5; ++k) EXPECT_EQ(whole[whole.size() - k], expected[expected.size() - k]);
}

TEST(FirKernel, EveryPathGivesTheScalarBits) {
  const std::vector<float> taps = design_lowpass(49, 0.1);
  // Lays the taps out as for a factor of 3, in rows 400 floats apart: taps 0, 1, 2 and 3 get
  // offsets 0, 400, 800 and 1. The base signal of 1200 floats is exactly three such rows.
  std::vector<std::uint32_t> offsets(taps.size());
  for (std::size_t j = 0; j < offsets.size(); ++j)
    offsets[j] = static_cast<std::uint32_t>((j % 3) * 400 + j / 3);
  const std::vector<float> base = random_signal(1200, 9);
  for (std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{31}, std::size_t{32}, std::size_t{45},
                            std::size_t{383}}) {
    std::vector<float> scalar(count), other(count);
    fir_outputs_on(FirPath::scalar, taps.data(), offsets.data(), taps.size(), base.data(), count,
                   scalar.data());
    for (FirPath path : {FirPath::sse2, FirPath::avx2}) {
      // Paths this processor cannot run are skipped, so a machine without AVX2 still passes but
      // has not tested that path.
      if (!fir_path_available(path)) continue;
      fir_outputs_on(path, taps.data(), offsets.data(), taps.size(), base.data(), count, other.data());
      for (std::size_t b = 0; b < count; ++b)
        ASSERT_EQ(scalar[b], other[b])
            << "path " << static_cast<int>(path) << " count " << count << " output " << b;
    }
  }
}

// resample_to_analysis_rate written from its definition.
std::vector<float> reference_resample(const std::vector<float>& y, double r) {
  const std::vector<float> taps = design_lowpass(33, 0.45 * 2000 / r);
  const std::size_t n = y.size();
  // Sixteen zeros on each side, half of the 33 taps, keep every output centred on its input and
  // the length unchanged.
  std::vector<float> ext(16, 0.0f);
  ext.insert(ext.end(), y.begin(), y.end());
  ext.resize(ext.size() + 16, 0.0f);
  std::vector<float> z(n);
  for (std::size_t k = 0; k < n; ++k) {
    double acc = 0;
    for (std::size_t i = 0; i < 33; ++i) acc += static_cast<double>(taps[i] * ext[k + i]);
    z[k] = static_cast<float>(acc);
  }
  const double s = r / 2000;
  // The last output must have input on both sides of it, hence n - 1: 4000 samples at rate 4000
  // give 3999 / 2, cut to 1999. Because n is unsigned, this function must not be given an empty
  // signal.
  const double length = std::trunc((n - 1) / s);
  std::vector<float> out(length < 1 ? 0 : static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double p = i * s;
    const std::size_t j = static_cast<std::size_t>(p);
    // Keeps the right-hand neighbour inside the signal when the position falls on the last sample.
    const std::size_t j1 = std::min(j + 1, n - 1);
    // Linear interpolation with the difference taken in double; a float difference would round
    // differently and break the exact match.
    out[i] = static_cast<float>(z[j] + (static_cast<double>(z[j1]) - z[j]) * (p - j));
  }
  return out;
}

TEST(ResampleToAnalysisRate, MatchesItsDefinitionAndLengthRules) {
  struct Case {
    double rate;
    std::size_t n;
    std::size_t length;
  };
  for (Case c : {Case{4000, 4000, 1999}, Case{44100.0 / 11, 40000, 19954}, Case{7999, 7999, 1999},
                 Case{3000, 40001, 26666}, Case{4000, 1, 0}, Case{4000, 2, 0}, Case{4000, 3, 1}}) {
    const std::vector<float> y = random_signal(c.n, static_cast<unsigned>(c.n));
    const std::vector<float> got = resample_to_analysis_rate(y, c.rate);
    EXPECT_EQ(got.size(), c.length) << c.rate << " n " << c.n;
    EXPECT_EQ(got, reference_resample(y, c.rate)) << c.rate << " n " << c.n;
  }
  const std::vector<float> y = random_signal(100, 1);
  // At 2000 the input already has the analysis rate and must come back untouched, without even
  // passing the filter.
  EXPECT_EQ(resample_to_analysis_rate(y, 2000.0), y);
  EXPECT_TRUE(resample_to_analysis_rate({}, 4000).empty());
}

TEST(AnalysisSignal, ConstantFullScaleReadsOneAwayFromTheEnds) {
  for (double rate : {48000.0, 44100.0, 8000.0, 2000.0}) {
    const std::size_t n = static_cast<std::size_t>(rate) * 2;
    const std::vector<float> x(n, 1.0f);
    Decimator decimator(rate);
    decimator.push(x.data(), x.size());
    const std::vector<float> signal = resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
    ASSERT_GT(signal.size(), 3900u) << rate;
    // The zeros around the signal pull down the outputs near both ends, so 40 samples on each side
    // are left out.
    for (std::size_t i = 40; i + 40 < signal.size(); ++i)
      ASSERT_NEAR(signal[i], 1.0f, 2e-6f) << rate << " at " << i;
    // At 2000 the factor is 1 and no resampling follows, so the edge meets only one wide filter
    // and the limit of 0.9 is not asked of it.
    if (rate != 2000.0) {
      EXPECT_LT(signal.front(), 0.9f) << rate;
    }
  }
}

// Runs both length rules in a row: 44100 samples become 4009, and 4008 steps of about 2.0045 leave
// 1999. One second of sound thus gives 1999 samples after resampling, and 2000 only where none was
// needed.
TEST(AnalysisSignal, LengthRulesPerSourceRate) {
  struct Case {
    double rate;
    std::size_t frames;
    std::size_t decimated;
    std::size_t signal;
  };
  for (Case c : {Case{48000, 48000, 4000, 1999}, Case{44100, 44100, 4009, 1999}, Case{8000, 8000, 4000, 1999},
                 Case{7999, 7999, 7999, 1999}, Case{2000, 2000, 2000, 2000}}) {
    const std::vector<float> x = random_signal(c.frames, 3);
    Decimator decimator(c.rate);
    decimator.push(x.data(), x.size());
    const std::vector<float> decimated = decimator.finish();
    EXPECT_EQ(decimated.size(), c.decimated) << c.rate;
    EXPECT_EQ(resample_to_analysis_rate(decimated, decimator.output_rate()).size(), c.signal) << c.rate;
  }
}

TEST(ComputeEnvelope, BlocksOfATenthOfASecond) {
  EXPECT_TRUE(compute_envelope(std::vector<float>(199, 0.5f)).empty());
  // Silence has no finite level in decibels and reads as the floor, -100. An incomplete last block
  // gives no value, so 599 samples make two.
  EXPECT_EQ(compute_envelope(std::vector<float>(200, 0.0f)), std::vector<std::int32_t>{-100});
  EXPECT_EQ(compute_envelope(std::vector<float>(599, 0.0f)).size(), 2u);

  std::vector<float> sine(400);
  // 100 Hz at 2000 samples a second fits ten whole periods into each block, so the mean power is
  // one half, -3.01 dB, in both.
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(std::sin(2 * std::numbers::pi * 100 * i / 2000.0));
  EXPECT_EQ(compute_envelope(sine), (std::vector<std::int32_t>{-3, -3}));

  // Mean power 10^-9.94 is -99.4 dB (rounds to -99, kept); 10^-9.96 is
  // -99.6 dB (rounds to -100). The floor applies after rounding.
  const float justAbove = static_cast<float>(std::sqrt(std::pow(10.0, -9.94)));
  const float justBelow = static_cast<float>(std::sqrt(std::pow(10.0, -9.96)));
  EXPECT_EQ(compute_envelope(std::vector<float>(200, justAbove)), std::vector<std::int32_t>{-99});
  EXPECT_EQ(compute_envelope(std::vector<float>(200, justBelow)), std::vector<std::int32_t>{-100});
  EXPECT_EQ(compute_envelope(std::vector<float>(200, 1.0f)), std::vector<std::int32_t>{0});
}

// The result is a 32-bit integer, which cannot hold NaN or infinity. NaN therefore reads as
// silence and infinity as the largest integer, both settled before the conversion.
TEST(ComputeEnvelope, NonFiniteSamplesStayRepresentable) {
  EXPECT_EQ(compute_envelope(std::vector<float>(200, std::nanf(""))), std::vector<std::int32_t>{-100});
  EXPECT_EQ(compute_envelope(std::vector<float>(200, INFINITY)), std::vector<std::int32_t>{2147483647});
}

}  // namespace
}  // namespace velmo
