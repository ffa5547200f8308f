/*
 * Builds small movie files in memory from single boxes and checks what scan_movie reads back:
 * movie length and clock, the picture facts, the sound totals and where a PCM track's chunks lie.
 * The scan and scan_moov helpers wrap those bytes in a MemorySource, so this part needs no file on
 * disk. The tests are mostly tables of named cases, with the name printed on failure because one
 * loop runs them all. Later cases turn to damaged input: sizes that lie, tables cut short, and box
 * counts large enough to show a slow walk. The last test calls list_boxes directly to pin its cap
 * and its range arguments.
 */
#include "media/movie_boxes.h"

#include <gtest/gtest.h>

#include <chrono>

#include "media/byte_source.h"
#include "support/media_file_builder.h"

namespace velmo {
namespace {

using namespace velmo::test;

const Bytes kFtyp = box("ftyp", {'i', 's', 'o', 'm', 0, 0, 2, 0});

// The rate comes from the stts sample count, the media time scale and the media duration: 30 *
// 30000 / 30030, about 29.97 fps. A nonzero matrixB stands for a quarter turn, and the scan then
// reports width and height swapped.
Bytes video_track(std::uint16_t width, std::uint16_t height, std::uint32_t matrixB = 0) {
  return track("vide", stts({{30, 1001}}), tkhd(0, width, height, matrixB), mdhd(0, 30000, 30030));
}

// A sound track whose sample table holds one 4-byte-frame chunk of 1024 samples.
Bytes sound_track(const Bytes& stsdBox) {
  // The chunk offset need not point at real audio. The scan records where chunks lie without
  // checking that the file reaches that far, so these tests can leave the samples out.
  return track("soun", join({stsdBox, stsc({{1, 1024}}), stsz(1, 1024), stco({100})}));
}

MovieInfo scan(const Bytes& file) {
  MemorySource source(file);
  return scan_movie(source);
}

// The children become the content of one top-level moov, in the order given. That order matters
// where two tracks compete to supply a fact.
MovieInfo scan_moov(std::initializer_list<Bytes> children) {
  return scan(join({kFtyp, box("moov", join(children))}));
}

TEST(ScanMovie, MovieHeaderClockAndDuration) {
  struct Case {
    const char* name;
    Bytes header;
    double duration;
    double clock;
  };
  // Creation times count seconds from 1904, and 2082844800 of them lead up to 1970, so 2082844801
  // gives clock 1. A result of 0 means no clock, which is why a creation at exactly 1970 reads the
  // same as none. Duration is ticks over time scale: 1200 / 600 = 2 s. The version 1 case uses
  // values above 32 bits, so a reader that took only half of a field would fail it.
  const std::vector<Case> cases = {
      {"creation 0 gives no clock", mvhd(0, 0, 600, 1200), 2.0, 0.0},
      {"creation at 1970 gives no clock", mvhd(0, 2082844800, 600, 1200), 2.0, 0.0},
      {"one second after 1970", mvhd(0, 2082844801, 600, 1200), 2.0, 1.0},
      {"version 1: 64-bit times", mvhd(1, 2082844800ull + 5000000000ull, 1000, 5000000000ull), 5000000.0,
       5000000000.0},
      {"time scale 0 leaves the duration at 0", mvhd(0, 2082844810, 0, 1200), 0.0, 10.0},
      {"header shorter than 32 bytes is ignored", box("mvhd", zeros(31)), 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const MovieInfo movie = scan_moov({c.header});
    // Found depends on the moov box alone, so it holds even where the header inside is too short
    // to use.
    EXPECT_TRUE(movie.found) << c.name;
    EXPECT_EQ(movie.duration, c.duration) << c.name;
    EXPECT_EQ(movie.clockStart, c.clock) << c.name;
  }
}

TEST(ScanMovie, VideoFrameRateAndRotatedSize) {
  struct Case {
    const char* name;
    Bytes trak;
    double fps;
    std::int32_t width, height;
  };
  // The stts durations do not enter the rate: the version 1 case has 10 samples stated as 1 tick
  // each, yet gives 10 * 10 / 5e9 from the media header. The turn is seen for both signs of the
  // matrix entry, 0xFFFF0000 being -1 and 0x10000 being 1 in 16.16 fixed point. In the cut stts,
  // the second entry has a count of 7 but no duration, so just the 20 samples of the whole entry
  // count.
  const std::vector<Case> cases = {
      {"landscape", video_track(1920, 1080), 30 * 30000.0 / 30030, 1920, 1080},
      {"quarter turn swaps", video_track(1920, 1080, 0xFFFF0000), 30 * 30000.0 / 30030, 1080, 1920},
      {"version 1 track header",
       track("vide", stts({{10, 1}}), tkhd(1, 640, 480, 0x10000), mdhd(1, 10, 5000000000ull)),
       10 * 10.0 / 5e9, 480, 640},
      {"short track header gives no size",
       track("vide", stts({{30, 1}}), tkhd(0, 640, 480, 0, 83), mdhd(0, 30, 30)), 30.0, 0, 0},
      {"shortest full track header",
       track("vide", stts({{30, 1}}), tkhd(0, 640, 480, 0, 84), mdhd(0, 30, 30)), 30.0, 640, 480},
      {"short version 1 track header",
       track("vide", stts({{30, 1}}), tkhd(1, 640, 480, 0, 95), mdhd(0, 30, 30)), 30.0, 0, 0},
      {"no media header: no rate, size kept", track("vide", stts({{30, 1}}), tkhd(0, 640, 480, 0)), 0.0, 640,
       480},
      {"stts entries past the content are not counted",
       track("vide",
             box("stts",
                 join({Bytes{0, 0, 0, 0, 0, 0, 0, 3}, Bytes{0, 0, 0, 20, 0, 0, 0, 1}, Bytes{0, 0, 0, 7}})),
             tkhd(0, 8, 8, 0), mdhd(0, 10, 10)),
       20.0, 8, 8},
  };
  for (const Case& c : cases) {
    // A second, sound video track follows the one under test. The first video track settles the
    // facts even where it lacks them: a missing size or rate stays 0 and is not filled in from the
    // 320x240 track.
    const MovieInfo movie = scan_moov({mvhd(0, 0, 600, 600), c.trak, video_track(320, 240)});
    EXPECT_TRUE(movie.hasVideo) << c.name;
    // The tolerance of a few rounding steps leaves the scan free to multiply and divide in another
    // order than the expected value does.
    EXPECT_DOUBLE_EQ(movie.fps, c.fps) << c.name;
    EXPECT_EQ(movie.width, c.width) << c.name;
    EXPECT_EQ(movie.height, c.height) << c.name;
    EXPECT_EQ(movie.soundTracks, 0) << c.name;
  }
}

TEST(ScanMovie, SoundTracksAndTheirPcmFormat) {
  struct Case {
    const char* name;
    std::vector<Bytes> tracks;
    std::int32_t channels;
    double rate;
    std::int32_t soundTracks;
    bool pcm;
    PcmFormat format;
  };
  // Channels add up over the sound tracks, while the rate is that of the last track which states
  // one. The PCM format comes from the first track that can be read as PCM, which need not be the
  // first sound track. So two stereo tracks at 48000 and 44100 give 4 channels and rate 44100, but
  // a PCM format at 48000. Tracks in a coding that is not read directly still count towards
  // channels and rate.
  const std::vector<Case> cases = {
      {"sowt 16-bit",
       {sound_track(stsd_sound("sowt", 2, 16, 48000))},
       2,
       48000,
       1,
       true,
       {48000, 2, 16, false, false}},
      {"twos 24-bit",
       {sound_track(stsd_sound("twos", 1, 24, 44100))},
       1,
       44100,
       1,
       true,
       {44100, 1, 24, true, false}},
      {"twos 8-bit is not PCM here", {sound_track(stsd_sound("twos", 1, 8, 22050))}, 1, 22050, 1, false, {}},
      {"AAC counts its channels", {sound_track(stsd_sound("mp4a", 2, 16, 48000))}, 2, 48000, 1, false, {}},
      // acmod 3/2 with LFE at 48 kHz, beside the entry's placeholder 2 at 44.1 kHz
      {"AC-3 counts what its configuration states",
       {sound_track(stsd_sound("ac-3", 2, 16, 44100, box("dac3", {0x10, 0x3D, 0xE0})))},
       6,
       48000,
       1,
       false,
       {}},
      {"lpcm version 2, 24-bit little-endian",
       {sound_track(stsd_lpcm_v2(48000, 2, 24, 0))},
       2,
       48000,
       1,
       true,
       {48000, 2, 24, false, false}},
      {"lpcm version 2, big-endian float",
       {sound_track(stsd_lpcm_v2(96000, 1, 32, 3))},
       1,
       96000,
       1,
       true,
       {96000, 1, 32, true, true}},
      {"lpcm version 2, 64-bit float is not PCM",
       {sound_track(stsd_lpcm_v2(48000, 2, 64, 1))},
       2,
       48000,
       1,
       false,
       {}},
      {"lpcm version 0 is not PCM", {sound_track(stsd_sound("lpcm", 2, 16, 48000))}, 2, 48000, 1, false, {}},
      {"two stereo tracks: the first is read, the last rate counts",
       {sound_track(stsd_sound("sowt", 2, 16, 48000)), sound_track(stsd_sound("twos", 2, 16, 44100))},
       4,
       44100,
       2,
       true,
       {48000, 2, 16, false, false}},
      {"short sample description counts as silent",
       {sound_track(box("stsd", zeros(43))), sound_track(stsd_sound("sowt", 1, 16, 8000))},
       1,
       8000,
       2,
       true,
       {8000, 1, 16, false, false}},
      {"track without a sample table is not a sound track",
       {box("trak", box("mdia", hdlr("soun"))), sound_track(stsd_sound("sowt", 1, 16, 8000))},
       1,
       8000,
       1,
       true,
       {8000, 1, 16, false, false}},
  };
  for (const Case& c : cases) {
    Bytes tracks;
    // The tracks are joined side by side first because scan_moov takes a list fixed at the call,
    // and the number of tracks differs by case.
    for (const Bytes& t : c.tracks) tracks = join({tracks, t});
    const MovieInfo movie = scan_moov({mvhd(0, 0, 600, 600), tracks});
    EXPECT_EQ(movie.audioChannels, c.channels) << c.name;
    EXPECT_EQ(movie.audioRate, c.rate) << c.name;
    EXPECT_EQ(movie.soundTracks, c.soundTracks) << c.name;
    // A mismatch here ends the whole test, since the format checks below would then compare a
    // track that was not filled.
    ASSERT_EQ(movie.hasPcmTrack, c.pcm) << c.name;
    EXPECT_FALSE(movie.hasVideo) << c.name;
    if (!c.pcm) continue;
    const PcmFormat& f = movie.pcmTrack.format;
    EXPECT_EQ(f.sampleRate, c.format.sampleRate) << c.name;
    EXPECT_EQ(f.channels, c.format.channels) << c.name;
    EXPECT_EQ(f.bitsPerSample, c.format.bitsPerSample) << c.name;
    EXPECT_EQ(f.bigEndian, c.format.bigEndian) << c.name;
    EXPECT_EQ(f.isFloat, c.format.isFloat) << c.name;
  }
}

TEST(ScanMovie, ChunkTables) {
  struct Case {
    const char* name;
    Bytes tables;  // stbl content after a 2-channel 16-bit sowt stsd
    bool pcm;
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> bytes;
  };
  // A frame is 4 bytes here, and chunk bytes are samples per chunk times sample size, with a size
  // below one frame raised to 4: 100 samples of stated size 1 make 400 bytes. With one common size
  // the sample count sets no limit, so stsz(4, 0) still yields 40 bytes for 10 samples. Listed
  // sizes are used up in order: 4 + 8 = 12 for the first chunk, 12 + 16 = 28 for the second, which
  // wanted three, and 0 for the third.
  const std::vector<Case> cases = {
      {"stsz size 1 means one frame per sample",
       join({stsc({{1, 100}}), stsz(1, 200), stco({1000, 2000})}),
       true,
       {1000, 2000},
       {400, 400}},
      {"stsc entries spread over the chunks",
       join({stsc({{1, 1024}, {3, 512}}), stsz(1, 3072), stco({10, 20, 30, 40})}),
       true,
       {10, 20, 30, 40},
       {4096, 4096, 2048, 2048}},
      {"a later entry whose range overlaps wins",
       join({stsc({{1, 1}, {5, 2}, {2, 3}}), stsz(4, 0), stco({1, 2, 3, 4, 5, 6})}),
       true,
       {1, 2, 3, 4, 5, 6},
       {4, 12, 12, 12, 12, 12}},
      {"stated first chunk 0 is read as 1", join({stsc({{0, 10}}), stsz(4, 0), stco({7})}), true, {7}, {40}},
      {"chunks no entry covers hold nothing",
       join({stsc({{2, 10}}), stsz(4, 0), stco({7, 8})}),
       true,
       {7, 8},
       {0, 40}},
      {"sample size above the frame size", join({stsc({{1, 3}}), stsz(6, 3), stco({9})}), true, {9}, {18}},
      {"listed sample sizes",
       join({stsc({{1, 2}, {2, 3}}), stsz(0, 4, {4, 8, 12, 16}), stco({100, 200, 300})}),
       true,
       {100, 200, 300},
       {12, 28, 0}},
      {"64-bit chunk offsets",
       join({stsc({{1, 1}}), stsz(1, 2), co64({0x100000000ull, 5})}),
       true,
       {0x100000000ull, 5},
       {4, 4}},
      {"stco too short for its count does not fall back to co64",
       join({stsc({{1, 1}}), stsz(1, 2), box("stco", Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1}),
             co64({1, 2})}),
       false,
       {},
       {}},
      {"stco shorter than 8 bytes falls back to co64",
       join({stsc({{1, 1}}), stsz(1, 2), box("stco", Bytes{0, 0, 0}), co64({1, 2})}),
       true,
       {1, 2},
       {4, 4}},
      {"no chunk offsets", join({stsc({{1, 1}}), stsz(1, 2)}), false, {}, {}},
      {"stsc without entries", join({stsc({}), stsz(1, 2), stco({1})}), false, {}, {}},
      {"stsz count past its content", join({stsc({{1, 1}}), stsz(0, 1000, {4}), stco({1})}), false, {}, {}},
      {"no chunks at all", join({stsc({{1, 1}}), stsz(1, 0), stco({})}), true, {}, {}},
  };
  for (const Case& c : cases) {
    const MovieInfo movie =
        scan_moov({mvhd(0, 0, 600, 600), track("soun", join({stsd_sound("sowt", 2, 16, 48000), c.tables}))});
    ASSERT_EQ(movie.hasPcmTrack, c.pcm) << c.name;
    // The channel count comes from the sample description, so it stands even when the chunk tables
    // make the track unreadable as PCM.
    EXPECT_EQ(movie.audioChannels, 2) << c.name;
    if (!c.pcm) continue;
    EXPECT_EQ(movie.pcmTrack.chunkOffsets, c.offsets) << c.name;
    EXPECT_EQ(movie.pcmTrack.chunkBytes, c.bytes) << c.name;
  }
}

TEST(ScanMovie, BoxLayouts) {
  // Time scale 1 and 7 ticks give a duration of 7, which shows below that the header inside the
  // moov was reached and read.
  const Bytes header = mvhd(0, 2082844900, 1, 7);
  const Bytes video = video_track(64, 48);
  struct Case {
    const char* name;
    Bytes file;
    bool found;
    double duration;
    bool hasVideo;
  };
  // Only a moov at the top level counts. A box with an impossible size ends the listing there,
  // with no search for a later box, so an intact moov behind it stays unfound.
  const std::vector<Case> cases = {
      {"plain", join({kFtyp, box("moov", join({header, video}))}), true, 7, true},
      {"moov inside another box is not found", join({kFtyp, box("wrap", box("moov", join({header, video})))}), false, 0,
       false},
      {"size 0 at the top level runs to the end of the file", join({kFtyp, box0("moov", join({header, video}))}), true,
       7, true},
      {"size 0 inside moov runs to the end of the moov",
       join({kFtyp, box("moov", join({header, box0("trak", join({tkhd(0, 64, 48, 0), box("mdia", join({mdhd(0, 1, 1),
                                                                                                   hdlr("vide"),
                                                                                                   box("minf", box("stbl", stts({{1, 1}})))}))}))})),
             box("free", zeros(20))}),
       true, 7, true},
      {"64-bit box size", join({kFtyp, box64("mdat", zeros(10)), box64("moov", join({header, video}))}), true, 7, true},
      {"moov after a large mdat", join({kFtyp, box("mdat", zeros(5000)), box("moov", join({header, video}))}), true, 7,
       true},
      {"moov without tracks", join({kFtyp, box("moov", header)}), true, 7, false},
      {"empty moov", join({kFtyp, box("moov", {})}), true, 0, false},
      {"moov cut short by the end of the file: its last table is lost", [&] {
         Bytes b = join({kFtyp, box("moov", join({header, video}))});
         // The moov still states its full size, so it now claims 10 bytes more than the file has.
         // The track is still known as video without its last table.
         b.resize(b.size() - 10);
         return b;
       }(), true, 7, true},
      {"an MP3 is not a movie", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 10, 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0}, false,
       0, false},
      {"a box smaller than its header ends the listing",
       join({Bytes{0, 0, 0, 4, 'f', 'r', 'e', 'e'}, box("moov", header)}), false, 0, false},
      {"a box size past the 64-bit range ends the listing",
       join({Bytes{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, box("moov", header)}),
       false, 0, false},
      {"empty file", {}, false, 0, false},
  };
  for (const Case& c : cases) {
    const MovieInfo movie = scan(c.file);
    EXPECT_EQ(movie.found, c.found) << c.name;
    EXPECT_EQ(movie.duration, c.duration) << c.name;
    EXPECT_EQ(movie.hasVideo, c.hasVideo) << c.name;
  }
}

TEST(ScanMovie, TablesLargerThanTheFileAreUnreadable) {
  // An stco claiming four billion entries, and a box whose content runs far
  // past the end of the file: the track is simply not PCM.
  Bytes hugeStco = box("stco", Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  // Written out by hand because the stated size, 0x7FFFFFFF, has to differ from the 20 bytes that
  // are really there.
  Bytes farStsz =
      Bytes{0x7F, 0xFF, 0xFF, 0xFF, 's', 't', 's', 'z', 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  for (const Bytes& tables :
       {join({stsc({{1, 1}}), stsz(1, 2), hugeStco}), join({stsc({{1, 1}}), farStsz})}) {
    const MovieInfo movie =
        scan_moov({mvhd(0, 0, 600, 600), track("soun", join({stsd_sound("sowt", 2, 16, 48000), tables}))});
    EXPECT_TRUE(movie.found);
    EXPECT_FALSE(movie.hasPcmTrack);
    // The track still counts as a sound track, as that does not depend on its chunk tables.
    EXPECT_EQ(movie.soundTracks, 1);
  }
}

// Boxes whose stated sizes run to the end of the file, many times over: the
// scan must stay linear in the number of boxes (a walk that let each child
// run past its parent took minutes on the first file).
TEST(ScanMovie, BoxesClaimingTheRestOfTheFileCostLinearTime) {
  // 8,000 tracks of 16 bytes, each an mdia header stating the rest of the file.
  auto tracks_to_the_end = [] {
    constexpr std::uint64_t kTracks = 8000;
    Bytes file = kFtyp;
    // The moov is honest about its size: its own 8-byte header plus 16 bytes for each track,
    // 128,008 in all.
    put_be(file, 8 + 16 * kTracks, 4);
    file.insert(file.end(), {'m', 'o', 'o', 'v'});
    for (std::uint64_t i = 0; i < kTracks; ++i) {
      put_be(file, 16, 4);
      file.insert(file.end(), {'t', 'r', 'a', 'k'});
      // The mdia starts 8 bytes into its track, so the rest of the file is 16 bytes for this track
      // and each one after it, less 8: 127,992 for the first and 8 for the last. Followed past
      // their parents, these would make about 8000 * 8000 / 2, or 32 million, box visits.
      put_be(file, 16 * (kTracks - i) - 8, 4);
      file.insert(file.end(), {'m', 'd', 'i', 'a'});
    }
    return file;
  };
  // 100,000 boxes nested along the path the scan follows, each stating the
  // rest of the file (size 0).
  auto nested = [] {
    Bytes file = kFtyp;
    const char* path[] = {"moov", "trak", "mdia", "minf", "stbl"};
    for (int depth = 0; depth < 100000; ++depth) {
      put_be(file, 0, 4);
      // Copies the four letters of the type without the string's closing zero, which keeps each
      // box at exactly 8 bytes.
      file.insert(file.end(), path[depth % 5], path[depth % 5] + 4);
    }
    return file;
  };
  for (const Bytes& file : {tracks_to_the_end(), nested()}) {
    // The files are already built by now, so the time taken is that of the scan alone.
    const auto start = std::chrono::steady_clock::now();
    const MovieInfo movie = scan(file);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(movie.found);
    // Neither file holds a handler box, so no track can be told to be sound or video.
    EXPECT_EQ(movie.soundTracks, 0);
    EXPECT_FALSE(movie.hasVideo);
  }
}

TEST(ListBoxes, StopsAfterAHundredThousandBoxes) {
  Bytes file;
  for (int i = 0; i < 100100; ++i) file.insert(file.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
  MemorySource source(file);
  // The file holds 100,100 boxes of 8 bytes, and the listing stops once it has gone past 100,000,
  // so one box beyond that number is returned.
  EXPECT_EQ(list_boxes(source, 0, source.size()).size(), 100001u);
  // The last argument is an end position, not a length: from 8 to 40 there are 32 bytes, which is
  // four boxes, where a length of 40 would give five.
  EXPECT_EQ(list_boxes(source, 8, 40).size(), 4u);
}

}  // namespace
}  // namespace velmo
