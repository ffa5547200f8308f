// Reading an hour of audio into its analysis signal: a 48 kHz stereo 24-bit
// WAVE file and a QuickTime movie with 48 kHz stereo 16-bit twos sound, both
// made once next to this binary and read from the page cache. Reports the
// speed as a multiple of real time and the process's peak memory; the filter
// kernel alone is measured per instruction-set path.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/decimator.h"
#include "media/clip_reader.h"
#include "media/fir_kernel.h"

namespace {

constexpr std::uint64_t kRate = 48000;
constexpr std::uint64_t kFrames = kRate * 3600;
constexpr double kSeconds = 3600.0;

// Appends the low bytes of value, most significant first when big is set: 0x1234 in 2 bytes gives
// 12 34, or 34 12 otherwise. Higher bytes are dropped without notice, so a value must fit its
// field.
void put(std::vector<unsigned char>& out, std::uint64_t value, int bytes, bool big) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<unsigned char>(value >> (8 * (big ? bytes - 1 - i : i))));
}

// Noise plus a slow tone, frame by frame, in blocks; bytesPerSample 2 or 3.
void write_samples(std::FILE* f, int bytesPerSample, bool big) {
  std::vector<unsigned char> block;
  // The fixed seed makes each run write identical samples; the generator relies on unsigned
  // arithmetic wrapping at 32 bits. Both channels draw from it in turn, so they share the tone but
  // not the noise.
  std::uint32_t state = 12345;
  for (std::uint64_t frame = 0; frame < kFrames; ++frame) {
    for (int c = 0; c < 2; ++c) {
      state = state * 1664525u + 1013904223u;
      // 440 whole cycles fit in 48,000 frames, so restarting the phase every second leaves no jump
      // in the tone.
      const double tone =
          0.3 * std::sin(static_cast<double>(frame % 48000) * (2 * 3.141592653589793 * 440 / 48000));
      // The top 24 bits divided by 2^24 lie in [0, 1), so the noise lies in [-0.1, 0.1). With the
      // tone's 0.3 the sum stays within 0.4 of full scale and cannot clip.
      const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.2;
      const double scale = bytesPerSample == 3 ? 8388607.0 : 32767.0;
      // Going through a signed integer matters: converting a negative double straight to unsigned
      // is undefined. The low bytes that put keeps are then the sample's two's complement form.
      put(block, static_cast<std::uint64_t>(static_cast<std::int64_t>((tone + noise) * scale)),
          bytesPerSample, big);
    }
    if (block.size() >= (1u << 20)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), f);
}

std::string hour_wave() {
  const std::string path = std::string(VELMO_BENCH_DATA_DIR) + "/hour_48k_stereo_24bit.wav";
  const std::uint64_t dataBytes = kFrames * 6;
  // The header takes 44 bytes. A file of any other length, such as one cut short by an interrupted
  // run, is written again.
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == 44 + dataBytes) return path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<unsigned char> h;
  h.insert(h.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own field, which is the file length less 8.
  put(h, 36 + dataBytes, 4, false);
  h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0});
  put(h, kRate, 4, false);
  // Bytes per second: 48,000 frames of 2 channels times 3 bytes, or 288,000.
  put(h, kRate * 6, 4, false);
  h.insert(h.end(), {6, 0, 24, 0, 'd', 'a', 't', 'a'});
  put(h, dataBytes, 4, false);
  std::fwrite(h.data(), 1, h.size(), f);
  write_samples(f, 3, false);
  std::fclose(f);
  return path;
}

// The size field counts its own 4 bytes and the 4 of the type, hence the 8 added to the payload.
std::vector<unsigned char> box(const char* type, const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> out;
  put(out, payload.size() + 8, 4, true);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<unsigned char> cat(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ftyp, mdat with the samples in chunks of one video frame (1,600 frames),
// then the moov with the sound track's tables.
std::string hour_movie() {
  const std::string path = std::string(VELMO_BENCH_DATA_DIR) + "/hour_48k_stereo_twos.mov";
  constexpr std::uint64_t kChunkFrames = 1600;
  const std::uint64_t chunks = kFrames / kChunkFrames;
  const std::vector<unsigned char> ftyp = box("ftyp", {'q', 't', ' ', ' ', 0, 0, 0, 0});
  // The samples start after the 16-byte ftyp and the 8-byte mdat header, at byte 24. Keeping the
  // moov last means its size never shifts the chunk offsets below.
  const std::uint64_t dataStart = ftyp.size() + 8;

  std::vector<unsigned char> stco{0, 0, 0, 0}, stsc{0, 0, 0, 0}, stsz{0, 0, 0, 0}, stsd{0, 0, 0, 0};
  put(stco, chunks, 4, true);
  // Each chunk is 1,600 frames of 4 bytes, so chunk 1 starts at 24 + 6,400 = 6,424. All 108,000
  // offsets stay below 2^32 and fit the 4-byte fields.
  for (std::uint64_t c = 0; c < chunks; ++c) put(stco, dataStart + c * kChunkFrames * 4, 4, true);
  // A single run covers the whole track: from chunk 1 on, 1,600 samples per chunk, using
  // description 1.
  put(stsc, 1, 4, true);
  put(stsc, 1, 4, true);
  put(stsc, kChunkFrames, 4, true);
  put(stsc, 1, 4, true);
  // One constant size for all samples, so no table of sizes follows the count.
  put(stsz, 1, 4, true);
  put(stsz, kFrames, 4, true);
  put(stsd, 1, 4, true);
  // The entry's 36 bytes are this size field, the 28 bytes below and the 4-byte rate.
  put(stsd, 36, 4, true);
  stsd.insert(stsd.end(),
              {'t', 'w', 'o', 's', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0, 0, 0, 0});
  // The rate is 16.16 fixed point; 48,000 shifted up by 16 still fits in 32 unsigned bits.
  put(stsd, kRate << 16, 4, true);
  std::vector<unsigned char> mvhd{0, 0, 0, 0};
  put(mvhd, 3700000000ull, 4, true);
  put(mvhd, 3700000000ull, 4, true);
  // 600 units per second, so the duration of an hour is 2,160,000 units.
  put(mvhd, 600, 4, true);
  put(mvhd, 600 * 3600, 4, true);
  mvhd.resize(mvhd.size() + 80, 0);
  std::vector<unsigned char> hdlr{0, 0, 0, 0, 0, 0, 0, 0, 's', 'o', 'u', 'n'};
  hdlr.resize(hdlr.size() + 12, 0);
  const auto stbl =
      box("stbl", cat({box("stsd", stsd), box("stsc", stsc), box("stsz", stsz), box("stco", stco)}));
  const auto moov =
      box("moov",
          cat({box("mvhd", mvhd), box("trak", box("mdia", cat({box("hdlr", hdlr), box("minf", stbl)})))}));

  const std::uint64_t dataBytes = kFrames * 4;
  // The expected length includes the moov, so the tables are built even when the movie already
  // exists.
  const std::uint64_t total = dataStart + dataBytes + moov.size();
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == total) return path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<unsigned char> head = ftyp;
  put(head, dataBytes + 8, 4, true);
  head.insert(head.end(), {'m', 'd', 'a', 't'});
  std::fwrite(head.data(), 1, head.size(), f);
  write_samples(f, 2, true);
  std::fwrite(moov.data(), 1, moov.size(), f);
  std::fclose(f);
  return path;
}

double peak_rss_mib() {
  rusage usage{};
  // ru_maxrss is a high-water mark for the whole process, in KiB on Linux. It never falls, so a
  // later benchmark also reports the peak of earlier ones.
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void read_hour(benchmark::State& state, const std::string& path) {
  std::size_t samples = 0;
  for (auto _ : state) {
    const velmo::ClipAudio clip = velmo::read_clip(path);
    samples = clip.signal.size();
    benchmark::DoNotOptimize(clip.signal.data());
  }
  // An hour at 2,000 samples per second is 7,200,000; up to half a second may be missing before
  // the run counts as failed.
  if (samples < 7199000) state.SkipWithError("short analysis signal");
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// The file is made or found while the argument is evaluated, before the timed loop starts.
void BM_WaveHour(benchmark::State& state) { read_hour(state, hour_wave()); }
void BM_MovieTwosHour(benchmark::State& state) { read_hour(state, hour_movie()); }

// The decimator's dot products for 48 kHz (M = 12, 193 taps) on each path.
void BM_DecimatorKernel(benchmark::State& state) {
  const auto path = static_cast<velmo::FirPath>(state.range(0));
  if (!velmo::fir_path_available(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  // The last tap, j = 192, sits at column 192 / 12 = 16, so a batch of 8,192 outputs reads up to
  // column 8,207. The 16 extra floats per row make room for exactly that.
  constexpr std::size_t m = 12, batch = 8192, row = batch + 16;
  const std::vector<float> taps = velmo::design_lowpass(16 * m + 1, 0.45 / m);
  // Tap j reads row j % m from column j / m on: tap 25 starts at row 1, column 2, which is offset
  // 8,210.
  std::vector<std::uint32_t> offsets(taps.size());
  for (std::size_t j = 0; j < taps.size(); ++j)
    offsets[j] = static_cast<std::uint32_t>((j % m) * row + j / m);
  std::vector<float> rows(m * row);
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i)));
  std::vector<float> out(batch);
  for (auto _ : state) {
    velmo::fir_outputs_on(path, taps.data(), offsets.data(), taps.size(), rows.data(), batch, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // Items are filter outputs, not input samples.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}

// One iteration already reads a whole hour; the spread comes from the five repetitions.
BENCHMARK(BM_WaveHour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MovieTwosHour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DecimatorKernel)
    ->Arg(static_cast<int>(velmo::FirPath::scalar))
    ->Arg(static_cast<int>(velmo::FirPath::sse2))
    ->Arg(static_cast<int>(velmo::FirPath::avx2))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
