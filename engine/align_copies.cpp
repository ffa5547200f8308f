/*
 * Finds clips whose files hold the same bytes while reading as little as possible. Files are first
 * grouped by size; those that share a size are hashed block by block through four lanes, and a
 * hash already seen within the group yields a warning.
 */
#include "engine/align_copies.h"

#include <cstring>
#include <map>
#include <memory>

#include "platform/file.h"
#include "platform/progress.h"

namespace velmo {
namespace {

// A multiple of 32, so a full block never ends inside a stripe; a size that is not would change
// how the lanes see the data.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;

// bits must lie between 1 and 63, as a shift by 64 is undefined.
std::uint64_t rotate_left(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Four independent lanes, each eating one 8-byte word of every 32 bytes, so
// that their multiplications overlap and the hash keeps up with the disk.
struct Lanes {
  // The starts differ, so a stripe of four equal words still leaves the lanes different.
  std::uint64_t lane[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
  std::uint64_t bytes = 0;

  void eat(const unsigned char* data, std::size_t count) {
    std::size_t at = 0;
    for (; count - at >= 32; at += 32) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t word;
        // Copied because a word may lie unaligned; it is taken in the machine's own byte order, so
        // hashes are for comparing within a run, not for storing.
        std::memcpy(&word, data + at + 8 * k, 8);
        lane[k] = rotate_left(lane[k] + word * kPrime2, 31) * kPrime1;
      }
    }
    // Only the file's last block may end inside a stripe: its bytes go in one by one.
    for (; at < count; ++at) lane[at % 4] = rotate_left(lane[at % 4] ^ data[at], 11) * kPrime1;
    bytes += count;
  }

  std::uint64_t finish() const {
    std::uint64_t h = bytes * kPrime1;
    for (std::uint64_t l : lane) h = rotate_left(h ^ (l * kPrime2), 27) * kPrime1 + kPrime2;
    h ^= h >> 33;
    h *= kPrime2;
    return h ^ (h >> 29);
  }
};

}  // namespace

bool content_hash(const std::string& path, std::uint64_t& hash) {
  InputFile file;
  if (!file.open(path, InputFile::Buffering::off)) return false;
  // Left unset: every byte used is read into it first.
  const std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockBytes]);
  Lanes lanes;
  for (;;) {
    const std::size_t got = file.read(block.get(), kBlockBytes);
    lanes.eat(block.get(), got);
    // A file of exactly one block takes a second read, which returns 0 and adds nothing.
    if (got < kBlockBytes) break;
  }
  hash = lanes.finish();
  return true;
}

std::vector<std::string> copied_file_warnings(const std::vector<ClipInput>& clips) {
  std::map<std::uint64_t, std::vector<std::size_t>> bySize;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    InputFile file;
    std::uint64_t size = 0;
    // Empty files stay out, as they would all count as copies of each other.
    if (file.open(clips[c].path) && file.size(size) && size > 0) bySize[size].push_back(c);
  }
  std::size_t toRead = 0, read = 0;
  // Groups of 3, 1 and 2 files give a total of 5.
  for (const auto& [size, same] : bySize) toRead += same.size() >= 2 ? same.size() : 0;

  std::vector<std::string> warnings;
  for (const auto& [size, same] : bySize) {
    if (same.size() < 2) continue;
    std::map<std::uint64_t, std::size_t> firstWithHash;
    for (std::size_t c : same) {
      std::uint64_t hash = 0;
      const bool hashed = content_hash(clips[c].path, hash);
      // Reported before a failed hash is skipped, so the count still reaches its total.
      report_progress({ProgressStage::comparingFiles, ++read, toRead});
      if (!hashed) continue;
      // emplace keeps the first clip, so three equal files give two warnings, both naming that
      // one.
      const auto [first, isNew] = firstWithHash.emplace(hash, c);
      if (!isNew)
        warnings.push_back(clips[c].id + " is a copy of " + clips[first->second].id +
                           " (same bytes): the two match each other perfectly");
    }
  }
  return warnings;
}

}  // namespace velmo
