// The direct readers against FFmpeg's independent view (ffprobe's JSON beside
// each file) of real WAVE and MP4/QuickTime files from public projects. Only
// facts that both sides define the same way are compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/json_reader.h"
#include "media/byte_source.h"
#include "media/movie_audio.h"
#include "media/movie_boxes.h"
#include "media/wave_reader.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

struct CorpusFile {
  std::string path;       // the media file
  std::string container;  // ffprobe's format name, as in the manifest
  JsonValue probe;        // ffprobe's JSON
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<CorpusFile> corpus_files(bool (*wanted)(const std::string& container)) {
  std::vector<CorpusFile> files;
  const fs::path root = VELMO_CORPUS_DIR;
  std::ifstream manifest(root / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);
  while (std::getline(manifest, line)) {
    const std::string path = line.substr(0, line.find('\t'));
    const std::size_t at = line.find('\t', path.size() + 1);
    const std::size_t containerAt = line.find('\t', at + 1);
    const std::string container = line.substr(at + 1, containerAt - at - 1);
    const fs::path media = root / "files" / path;
    const fs::path probe = root / "files" / (path + ".ffprobe.json");
    if (!wanted(container) || !fs::exists(media) || !fs::exists(probe)) continue;
    CorpusFile file{media.string(), container, {}};
    if (parse_json(read_text(probe), file.probe)) files.push_back(std::move(file));
  }
  return files;
}

const JsonValue* member(const JsonValue& object, std::initializer_list<const char*> keys) {
  const JsonValue* value = &object;
  for (const char* key : keys)
    if (!(value = find_member(*value, key))) return nullptr;
  return value;
}

double number(const JsonValue* value) {
  if (!value) return 0.0;
  return value->type == JsonType::Number ? value->number : std::strtod(value->string.c_str(), nullptr);
}

std::string text(const JsonValue* value) { return value ? value->string : std::string(); }

// "2013-12-22T20:54:41.000000Z" as whole seconds since 1970.
std::optional<std::int64_t> seconds_since_1970(const std::string& iso) {
  int y, mo, d, h, mi, s;
  if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
  y -= mo <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (era * 146097 + doe - 719468) * 86400 + h * 3600 + mi * 60 + s;
}

// Streams of one type; cover pictures are a separate kind of video stream.
std::vector<const JsonValue*> streams_of(const JsonValue& probe, const char* type, bool pictures = false) {
  std::vector<const JsonValue*> streams;
  if (const JsonValue* list = member(probe, {"streams"}))
    for (const JsonValue& stream : list->array)
      if (text(find_member(stream, "codec_type")) == type &&
          (number(member(stream, {"disposition", "attached_pic"})) != 0) == pictures)
        streams.push_back(&stream);
  return streams;
}

// FFmpeg reports the coded size; the track header holds the display size.
// They agree only for square pixels.
bool square_pixels(const JsonValue& stream) {
  const std::string ratio = text(find_member(stream, "sample_aspect_ratio"));
  return ratio.empty() || ratio == "1:1" || ratio == "0:1";
}

// A fragmented movie's length includes its fragments; the movie header
// states only the part before them.
bool fragmented(const std::string& path) {
  FileSource source;
  return source.open(path) && find_box(source, 0, source.size(), "moof").has_value();
}

// Files whose movie header or media header disagrees with their sample
// tables: FFmpeg times them by the tables (and by the edit list), the
// readers here by the headers, so their durations and rates differ by
// definition.
bool timed_by_tracks(const std::string& path) {
  for (const char* name : {"/no-tags.3g2", "/mvhd_version_1.m4a", "/ed_hevc.mp4"})
    if (path.size() >= std::strlen(name) &&
        path.compare(path.size() - std::strlen(name), std::string::npos, name) == 0)
      return true;
  return false;
}

bool is_wave(const std::string& container) { return container == "wav"; }
bool any_file(const std::string&) { return true; }
bool is_movie(const std::string& container) { return container.rfind("mov,mp4", 0) == 0; }

TEST(CorpusConformance, WaveFilesMatchFfprobe) {
  const std::vector<CorpusFile> files = corpus_files(is_wave);
  if (files.empty()) GTEST_SKIP() << "no media corpus here";
  int compared = 0;
  for (const CorpusFile& file : files) {
    const std::vector<const JsonValue*> audio = streams_of(file.probe, "audio");
    if (audio.size() != 1) continue;
    const std::string codec = text(find_member(*audio[0], "codec_name"));
    const bool direct = codec == "pcm_u8" || codec == "pcm_s16le" || codec == "pcm_s24le" ||
                        codec == "pcm_s32le" || codec == "pcm_f32le";
    const bool decoded = codec == "pcm_alaw" || codec == "pcm_mulaw" || codec == "pcm_f64le" ||
                         codec == "pcm_s64le" || codec.rfind("adpcm", 0) == 0 || codec == "gsm_ms" ||
                         codec == "mp3";
    FileSource source;
    ASSERT_TRUE(source.open(file.path));
    const std::optional<WaveLayout> layout = probe_wave(source);
    if (decoded) {
      // A-law, mu-law, ADPCM, 64-bit samples and the like belong to the decoder.
      EXPECT_FALSE(layout.has_value()) << file.path << " (" << codec << ")";
      continue;
    }
    if (!direct) continue;
    // A file FFmpeg reads may still be one our walk rejects (a damaged chunk
    // before fmt, say); a file we read must agree with it.
    if (!layout) continue;
    ++compared;
    const PcmFormat& f = layout->format;
    EXPECT_EQ(f.channels, number(find_member(*audio[0], "channels"))) << file.path;
    EXPECT_EQ(f.sampleRate, number(find_member(*audio[0], "sample_rate"))) << file.path;
    EXPECT_EQ(f.isFloat, codec == "pcm_f32le") << file.path;
    const double frames = static_cast<double>(layout->dataLength / (f.channels * f.bitsPerSample / 8));
    // FFmpeg reads a data size of 0 as "to the end of the file" and times a
    // data chunk cut short by the end of the file by its stated size; here
    // both count only the frames present, so those files are not compared.
    const JsonValue* duration = member(file.probe, {"format", "duration"});
    const bool cutShort = layout->dataStart + layout->dataLength == fs::file_size(file.path) &&
                          frames / f.sampleRate < number(duration) - 2e-3;
    if (duration && layout->dataLength > 0 && !cutShort) {
      EXPECT_NEAR(frames / f.sampleRate, number(duration), 2e-3) << file.path;
    }
  }
  EXPECT_GT(compared, 100);
}

TEST(CorpusConformance, MovieFilesMatchFfprobe) {
  const std::vector<CorpusFile> files = corpus_files(is_movie);
  if (files.empty()) GTEST_SKIP() << "no media corpus here";
  int withVideo = 0, withClock = 0, withPcm = 0;
  for (const CorpusFile& file : files) {
    FileSource source;
    ASSERT_TRUE(source.open(file.path));
    const MovieInfo movie = scan_movie(source);
    const std::vector<const JsonValue*> video = streams_of(file.probe, "video");
    const std::vector<const JsonValue*> audio = streams_of(file.probe, "audio");
    if (video.empty() && audio.empty()) continue;
    EXPECT_TRUE(movie.found) << file.path;

    // Recording time: both read mvhd's creation time.
    const std::optional<std::int64_t> created =
        seconds_since_1970(text(member(file.probe, {"format", "tags", "creation_time"})));
    if (movie.clockStart > 0) {
      ++withClock;
      EXPECT_TRUE(created && static_cast<double>(*created) == movie.clockStart) << file.path;
    } else if (!created) {
      EXPECT_EQ(movie.clockStart, 0.0) << file.path;
    }

    const JsonValue* duration = member(file.probe, {"format", "duration"});
    if (duration && movie.duration > 0 && !fragmented(file.path) && !timed_by_tracks(file.path)) {
      EXPECT_NEAR(movie.duration, number(duration), 1e-3) << file.path;
    }
    if (!video.empty() && movie.fps > 0 && !timed_by_tracks(file.path)) {
      const std::string rate = text(find_member(*video[0], "avg_frame_rate"));
      double num = 0, den = 0;
      if (std::sscanf(rate.c_str(), "%lf/%lf", &num, &den) == 2 && den > 0) {
        EXPECT_NEAR(movie.fps, num / den, 1e-3 * num / den) << file.path;
      }
    }
    if (streams_of(file.probe, "video", true).empty()) {
      EXPECT_EQ(movie.hasVideo, !video.empty()) << file.path;
    }
    if (!video.empty() && movie.width > 0 && square_pixels(*video[0]) &&
        number(find_member(*video[0], "width")) > 0) {
      ++withVideo;
      // Frame size as shown: FFmpeg's coded size turned by the display matrix.
      double width = number(find_member(*video[0], "width"));
      double height = number(find_member(*video[0], "height"));
      if (const JsonValue* sides = find_member(*video[0], "side_data_list"))
        for (const JsonValue& side : sides->array)
          if (std::fmod(std::fabs(number(find_member(side, "rotation"))), 180.0) == 90.0)
            std::swap(width, height);
      EXPECT_EQ(movie.width, width) << file.path;
      EXPECT_EQ(movie.height, height) << file.path;
    }

    // Channel counts and rates of the sound description are FFmpeg's own only
    // for uncompressed sound; compressed streams take theirs from the codec.
    if (movie.hasPcmTrack) {
      ++withPcm;
      ASSERT_FALSE(audio.empty()) << file.path;
      EXPECT_EQ(movie.pcmTrack.format.channels, number(find_member(*audio[0], "channels"))) << file.path;
      EXPECT_EQ(movie.pcmTrack.format.sampleRate, number(find_member(*audio[0], "sample_rate"))) << file.path;
    }
  }
  EXPECT_GT(withVideo, 20);
  EXPECT_GT(withClock, 20);
  EXPECT_GT(withPcm, 3);
}

// Every file of the corpus (damaged, truncated and foreign ones included)
// goes through both direct readers; those they take are read to the end.
TEST(CorpusConformance, EveryFileGoesThroughTheDirectReaders) {
  const std::vector<CorpusFile> files = corpus_files(any_file);
  if (files.empty()) GTEST_SKIP() << "no media corpus here";
  int read = 0;
  for (const CorpusFile& file : files) {
    FileSource source;
    ASSERT_TRUE(source.open(file.path));
    ClipAudio clip;
    if (read_wave_clip(source, clip)) {
      ++read;
      EXPECT_NEAR(static_cast<double>(clip.signal.size()), clip.duration * 2000, 20.0) << file.path;
      continue;
    }
    const MovieInfo movie = scan_movie(source);
    if (movie.hasPcmTrack && read_pcm_track(source, movie.pcmTrack)) ++read;
  }
  EXPECT_GT(read, 100);
}

}  // namespace
}  // namespace velmo
