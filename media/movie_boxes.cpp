#include "media/movie_boxes.h"

#include <algorithm>
#include <cstring>

#include "media/byte_cursor.h"
#include "media/codec_config.h"
#include "media/movie_tables.h"

namespace velmo {

namespace {

// Bounds the work on a file whose box sizes are nonsense.
constexpr std::size_t kMaxBoxesPerList = 100000;

// The first sample entry with its codec configuration boxes fits in this
// many bytes of a sound track's stsd (a tuning constant; a program config
// element or a FLAC block can make a configuration a few hundred bytes).
constexpr std::size_t kMaxSampleDescriptionBytes = 4096;

// Seconds from 1904-01-01 (the movie clock's epoch) to 1970-01-01.
constexpr std::uint64_t kMovieEpochTo1970 = 2082844800;

// Visits the boxes of [from, to) in order until visit returns true. Each
// box's extent is cut to [from, to): a child never reaches past its parent,
// so a box claiming to run to the end of the file cannot make every walk
// below it cover the rest of the file (work linear in the boxes).
template <typename Visit>
void walk_boxes(ByteSource& source, std::uint64_t from, std::uint64_t to, Visit visit) {
  std::uint64_t offset = from;
  std::size_t listed = 0;
  unsigned char header[16];
  while (to >= 8 && offset <= to - 8) {
    if (!source.read_exactly(offset, header, 8)) return;
    ByteCursor fields(header, sizeof header);
    std::uint64_t size = 0;
    fields.be32(size);
    std::uint64_t headerLength = 8;
    if (size == 1) {
      if (to - offset < 16 || !source.read_exactly(offset + 8, header + 8, 8)) return;
      fields.seek(8);
      fields.be64(size);
      headerLength = 16;
    } else if (size == 0) {
      size = to - offset;
    }
    // A size that cannot hold its own header is impossible.
    if (size < headerLength) return;
    Box box;
    std::memcpy(box.type.data(), header + 4, 4);
    box.offset = offset;
    box.payloadStart = offset + headerLength;
    box.end = offset + std::min(size, to - offset);
    if (++listed > kMaxBoxesPerList + 1) return;
    if (visit(box)) return;
    offset = box.end;
  }
}

// Up to maxLength bytes of the box's content, cut to its declared size;
// returns false when fewer than minLength arrive.
bool read_content_prefix(ByteSource& source, const Box& box, std::size_t maxLength, std::size_t minLength,
                         Bytes& buffer) {
  const std::uint64_t length = std::min<std::uint64_t>(maxLength, box.end - box.payloadStart);
  buffer.resize(static_cast<std::size_t>(length));
  if (length == 0) return minLength == 0;
  buffer.resize(source.read_at(box.payloadStart, buffer.data(), buffer.size()));
  return buffer.size() >= minLength;
}

// The box's whole content; a content that runs past the end of the file is a
// failed read, checked before anything is allocated.
bool read_content(ByteSource& source, const Box& box, Bytes& buffer) {
  return source.read_bytes(box.payloadStart, box.end - box.payloadStart, buffer);
}

std::optional<Box> find_in(ByteSource& source, const Box& parent, const char (&type)[5]) {
  return find_box(source, parent.payloadStart, parent.end, type);
}

// The times shared by mvhd and mdhd: creation time, time scale and
// duration, 32-bit in version 0 and 64-bit (time scale 32-bit) in version 1.
// False when the content is too short for its version.
bool read_times(const Bytes& d, std::uint64_t& created, std::uint32_t& timeScale, std::uint64_t& duration) {
  ByteCursor c(d.data(), d.size());
  std::uint32_t version = 0;
  if (!c.u8(version) || !c.skip(3)) return false;
  if (version == 1) return c.be64(created) && c.skip(8) && c.be32(timeScale) && c.be64(duration);
  return c.be32(created) && c.skip(4) && c.be32(timeScale) && c.be32(duration);
}

// mvhd: movie header, version 0 and 1.
void read_movie_header(ByteSource& source, const Box& moov, MovieInfo& movie) {
  const std::optional<Box> mvhd = find_in(source, moov, "mvhd");
  Bytes d;
  if (!mvhd || !read_content_prefix(source, *mvhd, 40, 32, d)) return;
  std::uint64_t created = 0, duration = 0;
  std::uint32_t timeScale = 0;
  if (!read_times(d, created, timeScale, duration)) return;
  if (timeScale != 0) movie.duration = static_cast<double>(duration) / timeScale;
  if (created > kMovieEpochTo1970) movie.clockStart = static_cast<double>(created - kMovieEpochTo1970);
}

// Frame rate from mdhd (media header, version 0 and 1) and stts.
void read_frame_rate(ByteSource& source, const Box& mdia, const Box& stbl, MovieInfo& movie) {
  const std::optional<Box> mdhd = find_in(source, mdia, "mdhd");
  const std::optional<Box> stts = find_in(source, stbl, "stts");
  Bytes header, table;
  std::uint64_t created = 0, duration = 0;
  std::uint32_t timeScale = 0;
  if (!mdhd || !stts || !read_content_prefix(source, *mdhd, 32, 24, header) ||
      !read_times(header, created, timeScale, duration))
    return;
  if (!read_content(source, *stts, table)) return;
  const std::optional<std::uint64_t> frames = parse_sample_count(table);
  if (!frames) return;
  if (timeScale != 0 && duration != 0)
    movie.fps = static_cast<double>(*frames) * timeScale / static_cast<double>(duration);
}

// tkhd: track header, version 0 and 1. A non-zero matrix element b means the
// picture is shown turned a quarter turn, so width and height swap.
void read_frame_size(ByteSource& source, const Box& trak, MovieInfo& movie) {
  const std::optional<Box> tkhd = find_in(source, trak, "tkhd");
  Bytes d;
  if (!tkhd || !read_content_prefix(source, *tkhd, 96, 1, d)) return;
  // Version 1 widens the three times before the matrix by 4 bytes each.
  const std::size_t o = d[0] == 1 ? 12 : 0;
  ByteCursor c(d.data(), d.size());
  std::uint32_t matrixB = 0, width16 = 0, height16 = 0;
  // Width and height are 16.16 fixed point: whole pixels in the high half.
  if (!c.seek(44 + o) || !c.be32(matrixB) || !c.seek(76 + o) || !c.be32(width16) || !c.be32(height16)) return;
  std::int32_t width = static_cast<std::int32_t>(width16 >> 16);
  std::int32_t height = static_cast<std::int32_t>(height16 >> 16);
  if (matrixB != 0) std::swap(width, height);
  movie.width = width;
  movie.height = height;
}

// Where a PCM track's samples lie: chunk offsets (stco, else co64), samples
// per chunk (stsc) and bytes per chunk (stsz).
bool read_chunk_table(ByteSource& source, const Box& stbl, PcmTrack& track) {
  const std::optional<Box> stsc = find_in(source, stbl, "stsc");
  const std::optional<Box> stsz = find_in(source, stbl, "stsz");
  Bytes sampleToChunk, sizes, offsetsTable;
  if (!stsc || !stsz || !read_content(source, *stsc, sampleToChunk) || !read_content(source, *stsz, sizes))
    return false;

  std::optional<std::vector<std::uint64_t>> offsets;
  const std::optional<Box> stco = find_in(source, stbl, "stco");
  if (stco && read_content(source, *stco, offsetsTable) && offsetsTable.size() >= 8) {
    offsets = parse_chunk_offsets(offsetsTable, 4);
  } else {
    const std::optional<Box> co64 = find_in(source, stbl, "co64");
    if (co64 && read_content(source, *co64, offsetsTable)) offsets = parse_chunk_offsets(offsetsTable, 8);
  }
  if (!offsets) return false;

  const std::optional<std::vector<std::uint32_t>> samples =
      parse_samples_per_chunk(sampleToChunk, offsets->size());
  if (!samples) return false;
  const PcmFormat& f = track.format;
  const std::uint64_t frameBytes =
      static_cast<std::uint64_t>(f.channels) * static_cast<std::uint64_t>(f.bitsPerSample) / 8;
  std::optional<std::vector<std::uint64_t>> bytes = parse_chunk_bytes(sizes, *samples, frameBytes);
  if (!bytes) return false;
  track.chunkOffsets = std::move(*offsets);
  track.chunkBytes = std::move(*bytes);
  return true;
}

void read_sound_track(ByteSource& source, const Box& stbl, MovieInfo& movie) {
  ++movie.soundTracks;
  const std::optional<Box> stsd = find_in(source, stbl, "stsd");
  Bytes d;
  SoundDescription sound;
  SoundTrackFacts facts;
  if (stsd && read_content_prefix(source, *stsd, kMaxSampleDescriptionBytes, 44, d)) {
    sound = parse_sound_description(d);
    facts = sound_track_facts(d, sound);
  }

  bool takenAsPcm = false;
  if (sound.isPcm && !movie.hasPcmTrack) {
    PcmTrack track;
    track.format = sound.format;
    if (read_chunk_table(source, stbl, track)) {
      movie.pcmTrack = std::move(track);
      takenAsPcm = true;
    }
  }
  // Added as unsigned so that nonsense counts wrap instead of overflowing.
  movie.audioChannels = static_cast<std::int32_t>(static_cast<std::uint32_t>(movie.audioChannels) +
                                                  static_cast<std::uint32_t>(facts.channels));
  if (facts.sampleRate > 0.0) movie.audioRate = facts.sampleRate;
  if (movie.soundTracks == 1) {
    movie.firstSoundFromDecoder = facts.decoderDecides;
    movie.firstSoundChannels = facts.channels;
  }
  if (takenAsPcm) movie.hasPcmTrack = true;
}

void read_track(ByteSource& source, const Box& trak, MovieInfo& movie) {
  const std::optional<Box> mdia = find_in(source, trak, "mdia");
  if (!mdia) return;
  const std::optional<Box> hdlr = find_in(source, *mdia, "hdlr");
  Bytes handler;
  if (!hdlr || !read_content_prefix(source, *hdlr, 12, 12, handler)) return;
  const std::optional<Box> minf = find_in(source, *mdia, "minf");
  if (!minf) return;
  const std::optional<Box> stbl = find_in(source, *minf, "stbl");
  if (!stbl) return;

  if (std::memcmp(&handler[8], "vide", 4) == 0) {
    if (movie.hasVideo) return;
    movie.hasVideo = true;
    read_frame_rate(source, *mdia, *stbl, movie);
    read_frame_size(source, trak, movie);
  } else if (std::memcmp(&handler[8], "soun", 4) == 0) {
    read_sound_track(source, *stbl, movie);
  }
}

}  // namespace

std::vector<Box> list_boxes(ByteSource& source, std::uint64_t from, std::uint64_t to) {
  std::vector<Box> boxes;
  walk_boxes(source, from, to, [&](const Box& box) {
    boxes.push_back(box);
    return false;
  });
  return boxes;
}

std::optional<Box> find_box(ByteSource& source, std::uint64_t from, std::uint64_t to, const char (&type)[5]) {
  std::optional<Box> found;
  walk_boxes(source, from, to, [&](const Box& box) {
    if (std::memcmp(box.type.data(), type, 4) != 0) return false;
    found = box;
    return true;
  });
  return found;
}

MovieInfo scan_movie(ByteSource& source) {
  MovieInfo movie;
  const std::optional<Box> moov = find_box(source, 0, source.size(), "moov");
  if (!moov) return movie;
  movie.found = true;
  read_movie_header(source, *moov, movie);
  walk_boxes(source, moov->payloadStart, moov->end, [&](const Box& box) {
    if (std::memcmp(box.type.data(), "trak", 4) == 0) read_track(source, box, movie);
    return false;
  });
  return movie;
}

}  // namespace velmo
