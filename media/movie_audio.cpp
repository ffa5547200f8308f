#include "media/movie_audio.h"

#include <algorithm>

#include "media/analysis_resample.h"
#include "media/decimator.h"
#include "platform/file.h"

namespace velmo {

namespace {

// A chunk is read in pieces of whole frames up to this many bytes (a tuning
// constant): the samples are the same as from one read of the chunk, and a
// chunk table claiming huge chunks cannot make the buffer huge.
constexpr std::uint64_t kMaxPieceBytes = 4u << 20;

}  // namespace

std::optional<std::vector<float>> read_pcm_track(const std::string& path, const PcmTrack& track) {
  const PcmFormat& format = track.format;
  const std::uint64_t frameBytes =
      static_cast<std::uint64_t>(format.channels) * static_cast<std::uint64_t>(format.bitsPerSample) / 8;
  InputFile file;
  std::uint64_t fileSize = 0;
  if (frameBytes == 0 || !file.open(path, InputFile::Buffering::off) || !file.size(fileSize)) return std::nullopt;

  Decimator decimator(format.sampleRate);
  // The frames the table promises, counted only when they fit in the file.
  std::uint64_t promised = 0;
  for (std::size_t c = 0; c < track.chunkBytes.size() && promised <= fileSize; ++c)
    promised += std::min(track.chunkBytes[c], fileSize) / frameBytes;
  if (promised <= fileSize) decimator.expect_samples(promised);
  std::vector<unsigned char> bytes;
  std::vector<float> mono;
  const std::size_t chunks = std::min(track.chunkOffsets.size(), track.chunkBytes.size());
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::uint64_t chunkBytes = track.chunkBytes[c];
    const std::uint64_t offset = track.chunkOffsets[c];
    if (chunkBytes == 0) continue;
    if (chunkBytes < frameBytes || chunkBytes > fileSize || offset > fileSize - chunkBytes) return std::nullopt;
    if (!file.seek(offset)) return std::nullopt;
    // Only the chunk's whole frames are converted; its trailing bytes are
    // still read so that a chunk cut short by the end of the file fails.
    std::uint64_t framesLeft = chunkBytes / frameBytes;
    std::uint64_t bytesLeft = chunkBytes;
    const std::uint64_t pieceFrames = std::max<std::uint64_t>(1, kMaxPieceBytes / frameBytes);
    while (bytesLeft > 0) {
      const std::uint64_t frames = std::min(framesLeft, pieceFrames);
      const std::uint64_t want = frames > 0 ? frames * frameBytes : bytesLeft;
      if (bytes.size() < want) bytes.resize(static_cast<std::size_t>(want));
      if (file.read(bytes.data(), static_cast<std::size_t>(want)) != want) return std::nullopt;
      if (frames > 0) {
        if (mono.size() < frames) mono.resize(static_cast<std::size_t>(frames));
        pcm_to_mono(bytes.data(), static_cast<std::size_t>(frames), format, mono.data());
        decimator.push(mono.data(), static_cast<std::size_t>(frames));
      }
      framesLeft -= frames;
      bytesLeft -= want;
    }
  }
  file.close();
  return resample_to_analysis_rate(decimator.finish(), decimator.output_rate());
}

}  // namespace velmo
