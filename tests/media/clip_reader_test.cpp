/*
 * Runs read_clip and read_pcm_track over files built byte by byte in a temporary folder, and
 * checks signal, duration, clock and media facts against numbers worked out by hand. Failures are
 * compared through failure_of as message text. Tests that depend on a file's clock set its
 * modification time after writing and before reading. The later tests read the same samples by
 * different routes, chunk layouts or threads and demand equal signals without a tolerance.
 */
#include "media/clip_reader.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <thread>

#include "media/byte_source.h"
#include "media/movie_audio.h"
#include "support/media_file_builder.h"

namespace velmo {
namespace {

using namespace velmo::test;

// Turns the outcome into a string, so a clip that unexpectedly reads shows up as a mismatch
// against the marker text. Only ClipReadError is caught; another exception type leaves the helper
// and fails the test.
std::string failure_of(const std::string& path) {
  try {
    read_clip(path);
  } catch (const ClipReadError& error) {
    return error.message;
  }
  return "(no failure)";
}

void set_mtime(const std::string& path, long seconds) {
  const utimbuf times{seconds, seconds};
  // ASSERT in a void helper returns from the helper only, so after a failure here the calling test
  // still runs on.
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Pseudo-random 24-bit samples, as little-endian and as big-endian bytes.
void make_samples24(std::size_t count, Bytes& little, Bytes& big) {
  // The fixed seed makes each call produce the same sequence, so a shorter run is a prefix of a
  // longer one.
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t s = state >> 8;
    put_le(little, s, 3);
    put_be(big, s, 3);
  }
}

TEST(ReadClip, FailuresNameThePath) {
  TempFiles files;
  const std::string real = files.write(
      "clip.wav",
      wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 8000, 16)), wave_chunk("data", zeros(800))}));
  const std::string missing = files.path("missing.wav");
  EXPECT_EQ(failure_of(missing), "Could not open " + missing);
  // A request path with an embedded NUL must not read the file before it.
  const std::string withNul = real + std::string(1, '\0') + "x";
  // The expected message holds the NUL and the x after it, because std::string compares by length
  // and not up to the first NUL.
  EXPECT_EQ(failure_of(withNul), "Could not open " + withNul);
  // Neither WAVE nor movie: the decoder route names its reason.
  const std::string text = files.write("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(failure_of(text).rfind("Could not read audio from " + text + ": ", 0), 0u) << failure_of(text);
}

TEST(ReadClip, WhatIsNotARegularFileCannotBeOpened) {
  TempFiles files;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a reader
  // that opens first and checks the type later could hang here.
  UnwrittenFifo fifo(files.path("pipe.mov"));
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& path : {fifo.path(), files.folder(), std::string("/dev/null")})
    EXPECT_EQ(failure_of(path), "Could not open " + path);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A rate no audio has would make a 16 KB file an analysis signal of 128 MB
// (1 Hz), or a filter of millions of taps (4.29 GHz): every route refuses it.
TEST(ReadClip, RatesNoAudioHasAreAnUnknownFormat) {
  TempFiles files;
  const struct {
    const char* name;
    std::uint32_t rate;
    std::size_t dataBytes;
    const char* reason;  // the decoder's own, once the WAVE route has passed
  } cases[] = {{"one_hertz.wav", 1, 16384, "Unknown audio format"},
               {"gigahertz.wav", 0xFFFFFFFF, 4, "FFmpeg can't open this file"}};
  for (const auto& c : cases) {
    const std::string path =
        files.write(c.name, wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, c.rate, 16)),
                                               wave_chunk("data", Bytes(c.dataBytes, 0x11))}));
    EXPECT_EQ(failure_of(path), "Could not read audio from " + path + ": " + c.reason);
  }
}

TEST(ReadClip, WaveClockIsModificationTimeLessDuration) {
  TempFiles files;
  // A frame is 2 channels of 2 bytes, so 8000 * 4 * 3 bytes are 24000 frames, or 3 seconds at 8
  // kHz.
  const std::string path =
      files.write("clip.wav", wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 2, 8000, 16)),
                                                 wave_chunk("data", zeros(8000 * 4 * 3))}));
  set_mtime(path, 1700000000);
  const ClipAudio clip = read_clip(path);
  EXPECT_EQ(clip.duration, 3.0);
  EXPECT_TRUE(clip.hasClock);
  EXPECT_EQ(clip.clockStart, 1700000000.0 - 3.0);
  EXPECT_EQ(clip.signal.size(), 5999u);
  EXPECT_FALSE(clip.media.hasVideo);
}

TEST(ReadClip, MoviePcmTrackIsReadDirectly) {
  TempFiles files;
  Bytes pcm;
  for (int i = 0; i < 16000; ++i) put_le(pcm, 0x2000, 2), put_le(pcm, 0x6000, 2);  // 0.25 and 0.75
  // The three chunks add up to the 64000 bytes of 16000 four-byte frames. The header's creation
  // time counts from 1904, so 2082844800 seconds are added to the Unix time expected below, and
  // 1900 units at 1000 per second give 1.9 seconds.
  const Bytes movie = pcm_movie(stsd_sound("sowt", 2, 16, 8000), pcm, {4000, 4000, 56000}, 4, 1,
                                mvhd(0, 2082844800ull + 1600000000ull, 1000, 1900));
  const std::string path = files.write("camera.mov", movie);
  set_mtime(path, 1700000000);
  const ClipAudio clip = read_clip(path);
  EXPECT_EQ(clip.duration, 1.9);  // the movie header's, not the samples'
  EXPECT_TRUE(clip.hasClock);
  EXPECT_EQ(clip.clockStart, 1600000000.0);
  EXPECT_EQ(clip.media.audioChannels, 2);
  EXPECT_EQ(clip.media.audioRate, 8000.0);
  ASSERT_EQ(clip.signal.size(), 3999u);
  // The two channels average to 0.5. The first and last 50 values are left out, since filtering
  // near the ends can pull them off that level.
  for (std::size_t i = 50; i + 50 < clip.signal.size(); ++i) ASSERT_NEAR(clip.signal[i], 0.5f, 1e-6f) << i;
}

TEST(ReadClip, MovieAndWaveOfTheSameSamplesGiveTheSameSignal) {
  Bytes little, big;
  make_samples24(3 * 48000 + 17, little, big);
  TempFiles files;
  const std::string wave = files.write(
      "a.wav",
      wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 48000, 24)), wave_chunk("data", little)}));
  // Uneven chunks, one of them holding a partial frame at its end.
  const std::size_t total = big.size();
  const Bytes movie =
      pcm_movie(stsd_sound("twos", 1, 24, 48000), big, {3 * 1000, 3 * 70001, total - 3 * 71001}, 3, 1,
                mvhd(0, 0, 48000, 3 * 48000 + 17));
  const std::string mov = files.write("b.mov", movie);
  const ClipAudio fromWave = read_clip(wave);
  const ClipAudio fromMovie = read_clip(mov);
  ASSERT_FALSE(fromWave.signal.empty());
  EXPECT_EQ(fromWave.signal, fromMovie.signal);
  EXPECT_EQ(fromWave.duration, fromMovie.duration);
}

TEST(ReadClip, VideoWithoutSoundIsNotAFailure) {
  TempFiles files;
  // Samples of 24 units at 600 per second make 25 frames per second, and 125 of them last 3000
  // units, or 5 seconds. The matrix value 0xFFFF0000 is -1 in 16.16 fixed point and belongs to a
  // quarter turn, which is why the expected width and height are swapped.
  const Bytes moov = box(
      "moov", join({mvhd(0, 0, 600, 3000),
                    track("vide", stts({{125, 24}}), tkhd(0, 1920, 1080, 0xFFFF0000), mdhd(0, 600, 3000))}));
  const std::string path = files.write("phone.mp4", join({box("ftyp", zeros(8)), moov}));
  set_mtime(path, 1700000000);
  const ClipAudio clip = read_clip(path);
  EXPECT_TRUE(clip.signal.empty());
  EXPECT_EQ(clip.duration, 5.0);
  EXPECT_TRUE(clip.media.hasVideo);
  EXPECT_EQ(clip.media.fps, 25.0);
  EXPECT_EQ(clip.media.width, 1080);
  EXPECT_EQ(clip.media.height, 1920);
  EXPECT_EQ(clip.media.audioChannels, 0);
  EXPECT_TRUE(clip.hasClock);
  // The header's creation time is 0, which counts as not set, so the clock falls back to file time
  // less duration.
  EXPECT_EQ(clip.clockStart, 1700000000.0 - 5.0);
}

TEST(ReadPcmTrack, DamagedChunkTablesFailTheDirectRead) {
  TempFiles files;
  const std::string path = files.write("samples.bin", zeros(1000));
  const PcmFormat stereo16{8000, 2, 16, false, false};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> offsets, bytes;
    bool ok;
    std::size_t signal;
  };
  // A frame is 4 bytes here. Offset 600 plus 404 is 1004, just past the 1000-byte file; offset
  // 5000 is accepted only because its chunk is empty. UINT64_MAX - 3 is a whole number of frames,
  // and adding even a small offset to it could wrap.
  const std::vector<Case> cases = {
      {"chunks inside the file", {0, 400}, {400, 600}, true, 62},
      {"empty chunks are skipped", {5000, 0}, {0, 1000}, true, 62},
      {"no chunks", {}, {}, true, 0},
      {"chunk past the end of the file", {600}, {404}, false, 0},
      {"chunk offset past the end of the file", {4000}, {4}, false, 0},
      {"chunk below one frame", {0}, {3}, false, 0},
      {"chunk larger than any file", {0}, {UINT64_MAX - 3}, false, 0},
  };
  for (const Case& c : cases) {
    PcmTrack track{stereo16, c.offsets, c.bytes};
    FileSource file;
    ASSERT_TRUE(file.open(path));
    const std::optional<std::vector<float>> signal = read_pcm_track(file, track);
    // No chunks gives an empty signal and damage gives no signal at all, so the two are told apart
    // by has_value and not by size.
    ASSERT_EQ(signal.has_value(), c.ok) << c.name;
    if (signal) {
      EXPECT_EQ(signal->size(), c.signal) << c.name;
    }
  }
}

// However the chunk table splits the samples (one chunk larger than a read,
// millions of tiny adjacent chunks, chunks out of file order, empty ones in
// between, chunks ending in a partial frame), the signal is the one of the
// frames the table names, in table order, from the file as from memory.
TEST(ReadPcmTrack, SameSamplesWhateverTheChunkLayout) {
  TempFiles files;
  Bytes bytes;
  std::uint32_t state = 11;
  for (std::size_t i = 0; i < (9u << 19) + 6; ++i)
    bytes.push_back(static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24));
  const PcmFormat mono16{48000, 1, 16, false, false};
  // Reads one layout from file and from memory and returns the memory result. A refused read is
  // reported here and comes back as an empty signal, so the comparisons below can go on.
  auto read = [&](const Bytes& content, std::vector<std::uint64_t> offsets,
                  std::vector<std::uint64_t> sizes) {
    const PcmTrack track{mono16, std::move(offsets), std::move(sizes)};
    FileSource file;
    EXPECT_TRUE(file.open(files.write("samples.bin", content)));
    MemorySource memory(content);
    const std::optional<std::vector<float>> fromFile = read_pcm_track(file, track);
    const std::optional<std::vector<float>> fromMemory = read_pcm_track(memory, track);
    EXPECT_TRUE(fromMemory.has_value());
    EXPECT_EQ(fromFile, fromMemory);
    return fromMemory.value_or(std::vector<float>{});
  };
  const std::vector<float> whole = read(bytes, {0}, {bytes.size()});
  ASSERT_FALSE(whole.empty());

  std::vector<std::uint64_t> offsets, sizes;
  for (std::uint64_t at = 0; at < bytes.size(); at += 2) offsets.push_back(at), sizes.push_back(2);
  EXPECT_EQ(read(bytes, offsets, sizes), whole) << "two-byte chunks";

  offsets.clear(), sizes.clear();
  // The size is 4718598, so dividing by 4 before doubling gives the even offset 2359298; plain
  // halving would give 2359299 and split a two-byte frame.
  const std::uint64_t half = bytes.size() / 4 * 2;
  for (std::uint64_t at = 0; at < bytes.size(); at += 1000) {
    offsets.push_back(at), sizes.push_back(std::min<std::uint64_t>(1000, bytes.size() - at));
    offsets.push_back(bytes.size() + 77), sizes.push_back(0);
  }
  EXPECT_EQ(read(bytes, offsets, sizes), whole) << "with empty chunks between";
  EXPECT_EQ(read(bytes, {half, 0}, {bytes.size() - half, half}),
            read(
                [&] {
                  Bytes b(bytes.begin() + half, bytes.end());
                  b.insert(b.end(), bytes.begin(), bytes.begin() + half);
                  return b;
                }(),
                {0}, {bytes.size()}))
      << "chunks out of file order";

  // Three-byte chunks: one frame each, the third byte read but not used.
  offsets.clear(), sizes.clear();
  Bytes framesOnly;
  for (std::uint64_t at = 0; at + 3 <= bytes.size(); at += 3) {
    offsets.push_back(at), sizes.push_back(3);
    framesOnly.insert(framesOnly.end(), bytes.begin() + at, bytes.begin() + at + 2);
  }
  EXPECT_EQ(read(bytes, offsets, sizes), read(framesOnly, {0}, {framesOnly.size()}))
      << "chunks ending in a partial frame";
}

TEST(ReadClip, ClipsReadInParallelMatchSequentialReads) {
  TempFiles files;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    Bytes little, big;
    make_samples24(48000 + 1000 * i, little, big);
    paths.push_back(files.write(
        "c" + std::to_string(i) + ".wav",
        wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, 48000, 24)), wave_chunk("data", little)})));
  }
  std::vector<ClipAudio> sequential, parallel(paths.size());
  for (const std::string& p : paths) sequential.push_back(read_clip(p));
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while threads run. The parallel
  // vector already has its full size, so each thread writes its own element and nothing moves; the
  // results are read only after the joins.
  for (std::size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] { parallel[i] = read_clip(paths[i]); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(parallel[i].signal, sequential[i].signal) << i;
}

}  // namespace
}  // namespace velmo
