#include "media/movie_audio.h"

#include <algorithm>

#include "media/analysis_resample.h"
#include "media/decimator.h"

namespace velmo {

namespace {

// Reads are of whole frames up to this many bytes (a tuning constant): runs
// of adjacent small chunks share one read, a large chunk is read in several,
// and a chunk table claiming huge chunks cannot make the buffer huge. The
// samples are the same as from one read per chunk.
constexpr std::uint64_t kMaxPieceBytes = 4u << 20;

// Chunks [first, last) that lie one after another in the file, at most
// kMaxPieceBytes in all; empty chunks in between are passed over.
struct ChunkRun {
  std::size_t first = 0;
  std::size_t last = 0;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

}  // namespace

std::optional<std::vector<float>> read_pcm_track(ByteSource& source, const PcmTrack& track) {
  const PcmFormat& format = track.format;
  const std::uint64_t frameBytes =
      static_cast<std::uint64_t>(format.channels) * static_cast<std::uint64_t>(format.bitsPerSample) / 8;
  const std::uint64_t fileSize = source.size();
  if (frameBytes == 0) return std::nullopt;

  const std::size_t chunks = std::min(track.chunkOffsets.size(), track.chunkBytes.size());
  // Every chunk must hold a frame and lie inside the file, checked before
  // anything is read.
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::uint64_t bytes = track.chunkBytes[c];
    if (bytes != 0 && (bytes < frameBytes || bytes > fileSize || track.chunkOffsets[c] > fileSize - bytes))
      return std::nullopt;
  }

  Decimator decimator(format.sampleRate);
  // The frames the table promises, counted only when they fit in the file.
  std::uint64_t promised = 0;
  for (std::size_t c = 0; c < chunks && promised <= fileSize; ++c)
    promised += track.chunkBytes[c] / frameBytes;
  if (promised <= fileSize) decimator.expect_samples(promised);

  std::vector<unsigned char> bytes;
  std::vector<float> mono;
  std::uint64_t readFrom = 0;
  auto read_next = [&](std::uint64_t count) {
    if (bytes.size() < count) bytes.resize(static_cast<std::size_t>(count));
    const bool read = source.read_exactly(readFrom, bytes.data(), static_cast<std::size_t>(count));
    readFrom += count;
    return read;
  };

  for (std::size_t c = 0; c < chunks;) {
    if (track.chunkBytes[c] == 0) {
      ++c;
      continue;
    }
    ChunkRun run{c, c + 1, track.chunkOffsets[c], track.chunkBytes[c]};
    while (run.last < chunks &&
           (track.chunkBytes[run.last] == 0 ||
            (track.chunkOffsets[run.last] == run.offset + run.bytes &&
             track.chunkBytes[run.last] <= kMaxPieceBytes - std::min(run.bytes, kMaxPieceBytes)))) {
      run.bytes += track.chunkBytes[run.last];
      ++run.last;
    }
    c = run.last;
    readFrom = run.offset;

    if (run.bytes <= kMaxPieceBytes) {
      // Small chunks back to back: one read, then each chunk's whole frames
      // (a chunk's trailing partial frame is read but not converted), pushed
      // as one block.
      if (!read_next(run.bytes)) return std::nullopt;
      if (mono.size() < run.bytes / frameBytes) mono.resize(static_cast<std::size_t>(run.bytes / frameBytes));
      std::uint64_t at = 0;
      std::size_t frames = 0;
      for (std::size_t k = run.first; k < run.last; ++k) {
        const std::uint64_t chunkFrames = track.chunkBytes[k] / frameBytes;
        pcm_to_mono(bytes.data() + at, static_cast<std::size_t>(chunkFrames), format, mono.data() + frames);
        frames += static_cast<std::size_t>(chunkFrames);
        at += track.chunkBytes[k];
      }
      decimator.push(mono.data(), frames);
      continue;
    }
    // One large chunk, in pieces of whole frames; its trailing bytes are
    // still read so that a chunk cut short by the end of the file fails.
    std::uint64_t framesLeft = run.bytes / frameBytes;
    std::uint64_t bytesLeft = run.bytes;
    const std::uint64_t pieceFrames = std::max<std::uint64_t>(1, kMaxPieceBytes / frameBytes);
    while (bytesLeft > 0) {
      const std::uint64_t frames = std::min(framesLeft, pieceFrames);
      const std::uint64_t want = frames > 0 ? frames * frameBytes : bytesLeft;
      if (!read_next(want)) return std::nullopt;
      if (frames > 0) {
        if (mono.size() < frames) mono.resize(static_cast<std::size_t>(frames));
        pcm_to_mono(bytes.data(), static_cast<std::size_t>(frames), format, mono.data());
        decimator.push(mono.data(), static_cast<std::size_t>(frames));
      }
      framesLeft -= frames;
      bytesLeft -= want;
    }
  }
  return resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
}

}  // namespace velmo
