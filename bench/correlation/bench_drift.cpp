// A pair whose second clip drifts (0 to +-200 ppm) over an overlap of 2 to
// 60 minutes: where the whole clips' peak places its first and last sample,
// where the drift measurement places them, and what the measurement costs.
// Counters, in ms and ppm: peak_first/peak_last (constant offset from the
// whole clips' peak), first/last (offset and rate from the windows),
// rate_err, and the whole clips' score against the windows' combined score.
//
//   bench_drift --benchmark_filter='Drift/200/10'
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "correlation/pair_drift.h"
#include "correlation/pair_matching.h"
#include "support/drifting_sound.h"

namespace {

constexpr double kRate = 2000.0;
constexpr double kStart = 40.0;  // seconds: where the second clip starts in the first

void BM_Drift(benchmark::State& state) {
  const double drift = static_cast<double>(state.range(0)) * 1e-6;
  const double seconds = static_cast<double>(state.range(1)) * 60.0;
  const velmo::test::DriftingSound sound(11, seconds + 80.0);
  const std::vector<float> a = sound.clip(0.0, seconds + 60.0, 0.0, 1);
  const std::vector<float> b = sound.clip(kStart, seconds, drift, 2);
  const double last = static_cast<double>(b.size() - 1) / kRate;

  int log2 = 1;
  while ((std::size_t{1} << log2) < a.size() + b.size()) ++log2;
  velmo::PairOutcome whole;
  {
    const velmo::RealFft plan(log2);
    velmo::LargeBuffer<float> padded;
    velmo::ClipSpectrum sa, sb;
    velmo::whiten_clip(plan, a, padded, sa);
    velmo::whiten_clip(plan, b, padded, sb);
    velmo::PairScratch scratch;
    whole = velmo::match_pair(plan, sa, sb, a.size(), b.size(), 4000, scratch);
  }
  const double peak = whole.lag / kRate;

  velmo::WindowScratch scratch;
  velmo::PairDrift d;
  for (auto _ : state) {
    d = velmo::estimate_pair_drift(a, b, peak, 300e-6 * seconds / 2.0 + 0.05, scratch);
    benchmark::DoNotOptimize(d);
  }
  state.counters["peak_first"] = (peak - kStart) * 1e3;
  state.counters["peak_last"] = (peak - (kStart + last * drift)) * 1e3;
  state.counters["first"] = d.found ? (d.offset - kStart) * 1e3 : NAN;
  state.counters["last"] = d.found ? (d.offset + last * d.rate - (kStart + last * drift)) * 1e3 : NAN;
  state.counters["rate_err"] = d.found ? (d.rate - drift) * 1e6 : NAN;
  state.counters["peak_score"] = whole.score;
  state.counters["score"] = d.score;
}

BENCHMARK(BM_Drift)
    ->ArgsProduct({{0, 10, -10, 50, -50, 100, -100, 200, -200}, {2, 10, 30, 60}})
    ->ArgNames({"ppm", "min"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
