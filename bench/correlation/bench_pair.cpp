// One pair of ten-minute clips (1.2 million analysis samples each, so
// N = 2^22) matched end to end by one worker: both whitened spectra, then the
// pair. Also the two steps on their own.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "correlation/pair_matching.h"
#include "timeline/pair_list.h"

namespace {

// Ten minutes at 2,000 samples per second, which gives 1,200,000 samples.
constexpr std::size_t kClipSamples = 10 * 60 * 2000;
// Both clips together hold 2.4 million samples, more than 2^21 (2,097,152), so 2^22 is the
// smallest power of two with room for the two end to end.
constexpr int kLog2Size = 22;

// Two recordings of one noisy scene, the second starting 1.5 s later.
struct Scene {
  Scene() : plan(kLog2Size) {
    std::mt19937 gen(9);
    std::normal_distribution<float> dist(0.0f, 0.2f);
    std::vector<float> sound(kClipSamples + 3000);
    for (float& v : sound) v = dist(gen);
    a.assign(sound.begin(), sound.begin() + kClipSamples);
    // b takes the last kClipSamples of the 1,203,000, so the clips are equally long and b's sample
    // 0 is a's sample 3000.
    b.assign(sound.begin() + 3000, sound.end());
    // Half level plus fresh noise (deviation 0.02 against 0.1 for the sound) keeps b from being a
    // mere scaled copy of a.
    for (float& v : b) v = 0.5f * v + dist(gen) * 0.1f;
  }
  velmo::RealFft plan;
  std::vector<float> a, b;
};

void BM_PairEndToEnd(benchmark::State& state) {
  const Scene scene;
  // Declared outside the timed loop so that their storage can carry over between iterations.
  velmo::LargeBuffer<float> padded;
  velmo::ClipSpectrum sa, sb;
  velmo::PairScratch scratch;
  velmo::PairOutcome outcome;
  for (auto _ : state) {
    velmo::whiten_clip(scene.plan, scene.a, padded, sa);
    velmo::whiten_clip(scene.plan, scene.b, padded, sb);
    outcome = velmo::match_pair(scene.plan, sa, sb, kClipSamples, kClipSamples,
                                static_cast<std::int64_t>(velmo::kMinPairSamples), scratch);
    benchmark::DoNotOptimize(outcome);
  }
  // The scene's true displacement is 3000 samples, so this counter shows whether the timed work
  // also found the right answer.
  state.counters["lag"] = static_cast<double>(outcome.peakLag);
  state.counters["score"] = outcome.score;
}

void BM_WhitenOneClip(benchmark::State& state) {
  const Scene scene;
  velmo::LargeBuffer<float> padded;
  velmo::ClipSpectrum spectrum;
  for (auto _ : state) {
    velmo::whiten_clip(scene.plan, scene.a, padded, spectrum);
    benchmark::DoNotOptimize(spectrum.re.data());
  }
}

void BM_MatchOnePair(benchmark::State& state) {
  const Scene scene;
  velmo::LargeBuffer<float> padded;
  velmo::ClipSpectrum sa, sb;
  // Whitening happens once, before the loop, so only match_pair is timed.
  velmo::whiten_clip(scene.plan, scene.a, padded, sa);
  velmo::whiten_clip(scene.plan, scene.b, padded, sb);
  velmo::PairScratch scratch;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmo::match_pair(scene.plan, sa, sb, kClipSamples, kClipSamples,
                                               static_cast<std::int64_t>(velmo::kMinPairSamples), scratch));
  }
}

}  // namespace

BENCHMARK(BM_PairEndToEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhitenOneClip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchOnePair)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
