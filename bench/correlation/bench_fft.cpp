// Real FFT timings, forward and inverse, 2^13 to 2^24 points: the engine's
// plan on its fastest instruction set and on SSE2, the plain scalar radix-2
// of the same arithmetic, and FFTW's single-precision real transform as the
// yardstick. Every inverse starts from a fresh copy of the bins (the
// transforms overwrite them), and so does FFTW's.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "correlation/real_fft.h"
#include "scalar_reference_fft.h"

namespace {

std::vector<float> noise(std::uint64_t n) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

template <class Plan>
void forward(benchmark::State& state, const Plan& plan) {
  const std::uint64_t n = plan.size();
  const std::vector<float> x = noise(n);
  std::vector<float> re(n / 2), im(n / 2);
  for (auto _ : state) {
    plan.forward(x.data(), re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

template <class Plan>
void inverse(benchmark::State& state, const Plan& plan) {
  const std::uint64_t n = plan.size();
  const std::vector<float> binsRe = noise(n / 2), binsIm = noise(n / 2);
  std::vector<float> re(n / 2), im(n / 2), y(n);
  for (auto _ : state) {
    std::copy(binsRe.begin(), binsRe.end(), re.begin());
    std::copy(binsIm.begin(), binsIm.end(), im.begin());
    plan.inverse(re.data(), im.data(), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_VelmoForward(benchmark::State& state) {
  forward(state, velmo::RealFft(static_cast<int>(state.range(0))));
}
void BM_VelmoInverse(benchmark::State& state) {
  inverse(state, velmo::RealFft(static_cast<int>(state.range(0))));
}
void BM_VelmoInverseSse2(benchmark::State& state) {
  inverse(state, velmo::RealFft(static_cast<int>(state.range(0)), velmo::FftPath::sse2));
}
void BM_ScalarForward(benchmark::State& state) {
  forward(state, velmo::test::ScalarReferenceFft(static_cast<int>(state.range(0))));
}
void BM_ScalarInverse(benchmark::State& state) {
  inverse(state, velmo::test::ScalarReferenceFft(static_cast<int>(state.range(0))));
}

// FFTW's plans, measured once per size before timing; the arrays are its own
// (aligned) allocations. Above 2^22 points the trials are cut to a few
// seconds per plan, else those sizes alone take many minutes.
void limit_fftw_planning(std::int64_t log2n) { fftwf_set_timelimit(log2n > 22 ? 5.0 : FFTW_NO_TIMELIMIT); }
struct FftwBuffers {
  explicit FftwBuffers(std::uint64_t size)
      : n(size),
        real(fftwf_alloc_real(size)),
        bins(fftwf_alloc_complex(size / 2 + 1)),
        saved(fftwf_alloc_complex(size / 2 + 1)) {}
  ~FftwBuffers() {
    fftwf_free(real);
    fftwf_free(bins);
    fftwf_free(saved);
  }
  std::uint64_t n;
  float* real;
  fftwf_complex* bins;
  fftwf_complex* saved;
};

void BM_FftwForward(benchmark::State& state) {
  FftwBuffers b(std::uint64_t{1} << state.range(0));
  limit_fftw_planning(state.range(0));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(b.n), b.real, b.bins, FFTW_MEASURE);
  const std::vector<float> x = noise(b.n);
  std::copy(x.begin(), x.end(), b.real);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(b.bins);
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}

void BM_FftwInverse(benchmark::State& state) {
  FftwBuffers b(std::uint64_t{1} << state.range(0));
  limit_fftw_planning(state.range(0));
  fftwf_plan plan = fftwf_plan_dft_c2r_1d(static_cast<int>(b.n), b.bins, b.real, FFTW_MEASURE);
  const std::vector<float> x = noise(b.n + 2);
  std::memcpy(b.saved, x.data(), (b.n / 2 + 1) * sizeof(fftwf_complex));
  for (auto _ : state) {
    std::memcpy(b.bins, b.saved, (b.n / 2 + 1) * sizeof(fftwf_complex));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(b.real);
  }
  fftwf_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.n));
}

}  // namespace

#define VELMO_FFT_SIZES DenseRange(13, 24)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_VelmoForward)->VELMO_FFT_SIZES;
BENCHMARK(BM_FftwForward)->VELMO_FFT_SIZES;
BENCHMARK(BM_ScalarForward)->VELMO_FFT_SIZES;
BENCHMARK(BM_VelmoInverse)->VELMO_FFT_SIZES;
BENCHMARK(BM_VelmoInverseSse2)->VELMO_FFT_SIZES;
BENCHMARK(BM_FftwInverse)->VELMO_FFT_SIZES;
BENCHMARK(BM_ScalarInverse)->VELMO_FFT_SIZES;

BENCHMARK_MAIN();
