/*
 * Builds synthetic recordings in memory and stores them as WAVE files for tests. Seeded samples
 * are drawn, sliced if wanted, then laid out as one complete byte string before the file is
 * opened. The folder object owns its directory, so files last only as long as it does.
 */
#include "shoot_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace velmo::test {
namespace {

// Least significant byte first, as RIFF fields need, whatever the host's byte order: 8000 in 4
// bytes becomes 40 1F 00 00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<std::int16_t> noise(std::uint32_t seed, std::size_t count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(-8000, 8000);
  std::vector<std::int16_t> samples(count);
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(sample(random));
  return samples;
}

// The caller must keep from + count within source.size(), since the iterators are formed
// unchecked.
std::vector<std::int16_t> cut(const std::vector<std::int16_t>& source, std::size_t from, std::size_t count) {
  return std::vector<std::int16_t>(source.begin() + static_cast<std::ptrdiff_t>(from),
                                   source.begin() + static_cast<std::ptrdiff_t>(from + count));
}

ShootFolder::ShootFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmo-shoot-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

ShootFolder::~ShootFolder() {
  // Passing an error_code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ShootFolder::write_wave(const std::string& name, const std::vector<std::int16_t>& samples) const {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string file = "RIFF";
  // The RIFF size counts what follows it: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
  // then the samples.
  put_le(file, 36 + dataBytes, 4);
  file += "WAVEfmt ";
  put_le(file, 16, 4);
  put_le(file, 1, 2);               // integer PCM
  put_le(file, 1, 2);               // mono
  put_le(file, kShootRate, 4);
  put_le(file, kShootRate * 2, 4);  // bytes per second
  put_le(file, 2, 2);               // bytes per frame
  put_le(file, 16, 2);              // bits per sample
  file += "data";
  put_le(file, dataBytes, 4);
  for (std::int16_t s : samples) put_le(file, static_cast<std::uint16_t>(s), 2);

  std::FILE* out = std::fopen((path_ + "/" + name).c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + name);
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

}  // namespace velmo::test
