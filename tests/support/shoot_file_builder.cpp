/*
 * Draws seeded noise, cuts ranges from it and wraps them as WAVE files through the media file
 * builder.
 */
#include "support/shoot_file_builder.h"

#include <random>

namespace velmo::test {

std::vector<std::int16_t> noise(std::uint32_t seed, std::size_t count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(-8000, 8000);
  std::vector<std::int16_t> samples(count);
  for (std::int16_t& s : samples) s = static_cast<std::int16_t>(sample(random));
  return samples;
}

// from + count must not pass the end of source, as nothing checks it.
std::vector<std::int16_t> cut(const std::vector<std::int16_t>& source, std::size_t from, std::size_t count) {
  return std::vector<std::int16_t>(source.begin() + static_cast<std::ptrdiff_t>(from),
                                   source.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes mono_wave(const std::vector<std::int16_t>& samples) {
  Bytes pcm;
  // The unsigned cast keeps the two's complement bits: -2 is written as FE FF.
  for (std::int16_t s : samples) put_le(pcm, static_cast<std::uint16_t>(s), 2);
  return wave_file("RIFF", {wave_chunk("fmt ", fmt_data(1, 1, kShootRate, 16)), wave_chunk("data", pcm)});
}

}  // namespace velmo::test
