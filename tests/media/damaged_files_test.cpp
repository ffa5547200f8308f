// Seeded random damage to small valid files: flipped bytes, overwritten
// sizes and cut-off ends. Every damaged file must give either audio that the
// file can hold or a failure with one of the readers' reasons, quickly and
// without memory far beyond the file (run it under AddressSanitizer too).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "media/clip_reader.h"
#include "support/media_file_builder.h"

namespace velmo {
namespace {

using namespace velmo::test;

Bytes damaged(const Bytes& original, std::mt19937& rng) {
  Bytes file = original;
  std::uniform_int_distribution<std::size_t> anywhere(0, file.size() - 1);
  switch (rng() % 4) {
    case 0:  // a few random bytes
      for (int i = 0; i < 4; ++i) file[anywhere(rng)] = static_cast<unsigned char>(rng());
      break;
    case 1: {  // a size-like field set to an extreme value
      const std::size_t at = anywhere(rng) & ~std::size_t{3};
      const std::uint32_t extremes[] = {0, 1, 7, 8, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF0};
      const std::uint32_t value = extremes[rng() % 7];
      for (int i = 0; i < 4 && at + i < file.size(); ++i)
        file[at + i] = static_cast<unsigned char>(value >> (8 * (3 - i)));
      break;
    }
    case 2:  // cut short
      file.resize(anywhere(rng));
      break;
    default:  // a run of bytes overwritten with 0xFF
      for (std::size_t i = anywhere(rng), n = 0; i < file.size() && n < 16; ++i, ++n) file[i] = 0xFF;
  }
  return file;
}

struct Outcome {
  ClipAudio clip;
  std::optional<std::string> failure;
};

Outcome read_outcome(const std::string& path) {
  Outcome outcome;
  try {
    outcome.clip = read_clip(path);
  } catch (const ClipReadError& error) {
    outcome.failure = error.message;
  }
  return outcome;
}

// "Could not read audio from " + path, alone or with a decoder reason.
bool is_reader_failure(const std::string& message, const std::string& path) {
  const std::string prefix = "Could not read audio from " + path;
  if (message == prefix) return true;
  for (const char* reason : {"FFmpeg can't open this file", "FFmpeg can't decode the audio in this file",
                             "Unknown audio format", "Reading the audio failed part way"}) {
    if (message == prefix + ": " + reason) return true;
  }
  return false;
}

long peak_memory_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(DamagedFiles, EachGivesAudioOrAReasonInBoundedTimeAndMemory) {
  Bytes pcm;
  for (int i = 0; i < 4000; ++i) put_le(pcm, static_cast<std::uint16_t>(i * 37), 2);
  const std::vector<Bytes> originals = {
      wave_file("RIFF", {wave_chunk("LIST", {'x'}), wave_chunk("fmt ", extensible_fmt_data(1, 2, 48000, 16)),
                         wave_chunk("data", pcm)}),
      wave_file("RF64", {wave_chunk("ds64", ds64_data(pcm.size())),
                         wave_chunk("fmt ", fmt_data(3, 1, 8000, 32)), wave_chunk("data", pcm, 0xFFFFFFFF)}),
      pcm_movie(stsd_sound("sowt", 2, 16, 8000), pcm, {4000, 4000, 8000}, 4, 1,
                mvhd(0, 3000000000u, 600, 600)),
      join(
          {box("ftyp", zeros(8)),
           box("moov",
               join({mvhd(1, 1, 1, 1), track("vide", stts({{3, 1}}), tkhd(1, 9, 9, 1), mdhd(1, 1, 1)),
                     track("soun", join({stsd_lpcm_v2(8000, 1, 16, 2), stsc({{1, 10}, {2, 5}}),
                                         stsz(0, 15, std::vector<std::uint32_t>(15, 2)), co64({40, 60})}))})),
           box("mdat", pcm)}),
  };
  TempFiles files;
  std::mt19937 rng(20240611);
  const long peakBefore = peak_memory_kib();
  for (int round = 0; round < 150; ++round) {
    for (const Bytes& original : originals) {
      const Bytes file = damaged(original, rng);
      const std::string path = files.write("damaged.bin", file);
      const auto start = std::chrono::steady_clock::now();
      const Outcome outcome = read_outcome(path);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "round " << round;
      if (outcome.failure) {
        EXPECT_TRUE(is_reader_failure(*outcome.failure, path)) << *outcome.failure;
        continue;
      }
      // At least 1000 frames per second of at least one byte each: no file
      // holds more than two analysis samples per byte.
      EXPECT_LE(outcome.clip.signal.size(), 2 * file.size() + 2) << "round " << round;
      EXPECT_TRUE(std::isfinite(outcome.clip.duration) && outcome.clip.duration >= 0.0)
          << outcome.clip.duration;
    }
  }
  // The readers' buffers are bounded by a few MiB, whatever a file claims.
  EXPECT_LT(peak_memory_kib() - peakBefore, 256 * 1024);
}

}  // namespace
}  // namespace velmo
