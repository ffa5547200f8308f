// Small WAVE files of synthetic noise for the pipeline tests: clips cut from
// one long noise recording match each other at known offsets; clips from
// different seeds match nothing.
//
//   test::TempFiles shoot;
//   std::vector<std::int16_t> room = noise(1, kShootRate * 20);
//   shoot.write("C:cam1.wav", mono_wave(cut(room, kShootRate * 3, kShootRate * 5)));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/media_file_builder.h"

namespace velmo::test {

// Sample rate of every file written here.
inline constexpr std::uint32_t kShootRate = 8000;

// Deterministic white noise at about a quarter of full scale.
std::vector<std::int16_t> noise(std::uint32_t seed, std::size_t count);

// samples [from, from + count) of source.
std::vector<std::int16_t> cut(const std::vector<std::int16_t>& source, std::size_t from, std::size_t count);

// A 16-bit mono PCM WAVE file of these samples at kShootRate.
test::Bytes mono_wave(const std::vector<std::int16_t>& samples);

}  // namespace velmo::test
