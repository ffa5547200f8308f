// Small WAVE files of synthetic noise for the pipeline tests: clips cut from
// one long noise recording match each other at known offsets; clips from
// different seeds match nothing.
//
//   ShootFolder shoot;
//   std::vector<std::int16_t> room = noise(1, 8000 * 20);
//   shoot.write_wave("C:cam1.wav", cut(room, 8000 * 3, 8000 * 5));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmo::test {

// Sample rate of every file written here.
inline constexpr std::uint32_t kShootRate = 8000;

// Deterministic white noise at about a quarter of full scale.
std::vector<std::int16_t> noise(std::uint32_t seed, std::size_t count);

// samples [from, from + count) of source.
std::vector<std::int16_t> cut(const std::vector<std::int16_t>& source, std::size_t from, std::size_t count);

// A fresh temporary folder, removed with everything in it at the end.
class ShootFolder {
 public:
  ShootFolder();
  ~ShootFolder();
  ShootFolder(const ShootFolder&) = delete;
  ShootFolder& operator=(const ShootFolder&) = delete;

  const std::string& path() const { return path_; }

  // A 16-bit mono PCM WAVE file named name (any bytes but '/') in the folder.
  void write_wave(const std::string& name, const std::vector<std::int16_t>& samples) const;

 private:
  std::string path_;
};

}  // namespace velmo::test
