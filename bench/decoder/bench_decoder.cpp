// Reading an hour of compressed sound into its analysis signal, side by side
// with the ffmpeg command decoding the same file and throwing the samples
// away: the decoder route should cost little beyond the decoding itself.
// Each repetition runs both, in alternating order, and reports their wall
// and processor times and the ratios velmo / ffmpeg.
//
//   bench_decoder --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/clip_reader.h"
#include "platform/process_policy.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program found on PATH and waits for it; true when it exits with 0.
bool run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An hour of stereo pink noise at 48 kHz in AAC, made on first use.
const std::string& hour_of_aac() {
  static const std::string path = [] {
    const fs::path file = fs::path(VELMO_BENCH_MEDIA_DIR) / "hour_stereo_48k.m4a";
    if (fs::exists(file)) return file.string();
    std::fprintf(stderr, "making %s with ffmpeg (a few minutes, once)\n", file.c_str());
    const fs::path temporary = file.parent_path() / ("tmp-" + file.filename().string());
    if (!run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "anoisesrc=color=pink:amplitude=0.3:sample_rate=48000:duration=3600", "-ac", "2", "-c:a", "aac",
              "-b:a", "160k", temporary.string()})) {
      return std::string();
    }
    fs::rename(temporary, file);
    return file.string();
  }();
  return path;
}

double processor_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
  double wall = 0.0;
  double processor = 0.0;
};

Timing time_velmo_read(const std::string& path, std::size_t& signalLength) {
  const double cpu0 = processor_seconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  const velmo::ClipAudio clip = velmo::read_clip(path);
  const auto t1 = std::chrono::steady_clock::now();
  signalLength = clip.signal.size();
  return {std::chrono::duration<double>(t1 - t0).count(), processor_seconds(RUSAGE_SELF) - cpu0};
}

Timing time_ffmpeg_decode(const std::string& path, bool& ok) {
  const double cpu0 = processor_seconds(RUSAGE_CHILDREN);
  const auto t0 = std::chrono::steady_clock::now();
  ok = run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", path, "-f", "null", "-"});
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), processor_seconds(RUSAGE_CHILDREN) - cpu0};
}

void BM_HourOfAacVelmoAgainstFfmpeg(benchmark::State& state) {
  const std::string& path = hour_of_aac();
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the hour-long file");
    return;
  }
  velmo::apply_process_policy();
  Timing velmo, ffmpeg;
  std::size_t signalLength = 0;
  bool ffmpegOk = true;
  bool velmoFirst = true;
  for (auto _ : state) {
    Timing v, f;
    if (velmoFirst) {
      v = time_velmo_read(path, signalLength);
      f = time_ffmpeg_decode(path, ffmpegOk);
    } else {
      f = time_ffmpeg_decode(path, ffmpegOk);
      v = time_velmo_read(path, signalLength);
    }
    velmoFirst = !velmoFirst;
    if (!ffmpegOk) {
      state.SkipWithError("the ffmpeg command failed");
      return;
    }
    state.SetIterationTime(v.wall);
    velmo.wall += v.wall, velmo.processor += v.processor;
    ffmpeg.wall += f.wall, ffmpeg.processor += f.processor;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["velmo_s"] = velmo.wall / n;
  state.counters["ffmpeg_s"] = ffmpeg.wall / n;
  state.counters["wall_ratio"] = velmo.wall / ffmpeg.wall;
  state.counters["cpu_ratio"] = velmo.processor / ffmpeg.processor;
  state.counters["signal_samples"] = static_cast<double>(signalLength);
}
BENCHMARK(BM_HourOfAacVelmoAgainstFfmpeg)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
