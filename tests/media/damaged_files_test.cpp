// Seeded random damage to small valid files: flipped bytes, overwritten
// sizes and cut-off ends must never crash, hang or allocate beyond the file
// in the direct readers (run it under AddressSanitizer to see that).
#include <gtest/gtest.h>

#include <random>

#include "media/clip_reader.h"
#include "support/media_file_builder.h"
#include "media/movie_audio.h"
#include "media/movie_boxes.h"
#include "media/wave_reader.h"

namespace velmo {
namespace {

using namespace velmo::test;

Bytes damaged(const Bytes& original, std::mt19937& rng) {
  Bytes file = original;
  std::uniform_int_distribution<std::size_t> anywhere(0, file.size() - 1);
  switch (rng() % 4) {
    case 0:  // a few random bytes
      for (int i = 0; i < 4; ++i) file[anywhere(rng)] = static_cast<unsigned char>(rng());
      break;
    case 1: {  // a size-like field set to an extreme value
      const std::size_t at = anywhere(rng) & ~std::size_t{3};
      const std::uint32_t extremes[] = {0, 1, 7, 8, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF0};
      const std::uint32_t value = extremes[rng() % 7];
      for (int i = 0; i < 4 && at + i < file.size(); ++i) file[at + i] = static_cast<unsigned char>(value >> (8 * (3 - i)));
      break;
    }
    case 2:  // cut short
      file.resize(anywhere(rng));
      break;
    default:  // a run of bytes overwritten with 0xFF
      for (std::size_t i = anywhere(rng), n = 0; i < file.size() && n < 16; ++i, ++n) file[i] = 0xFF;
  }
  return file;
}

TEST(DamagedFiles, DirectReadersSurviveRandomDamage) {
  Bytes pcm;
  for (int i = 0; i < 4000; ++i) put_le(pcm, static_cast<std::uint16_t>(i * 37), 2);
  const std::vector<Bytes> originals = {
      wave_file("RIFF", {wave_chunk("LIST", {'x'}), wave_chunk("fmt ", extensible_fmt_data(1, 2, 48000, 16)),
                         wave_chunk("data", pcm)}),
      wave_file("RF64", {wave_chunk("ds64", ds64_data(pcm.size())), wave_chunk("fmt ", fmt_data(3, 1, 8000, 32)),
                         wave_chunk("data", pcm, 0xFFFFFFFF)}),
      pcm_movie(stsd_sound("sowt", 2, 16, 8000), pcm, {4000, 4000, 8000}, 4, 1, mvhd(0, 3000000000u, 600, 600)),
      join({box("ftyp", zeros(8)), box("moov", join({mvhd(1, 1, 1, 1), track("vide", stts({{3, 1}}), tkhd(1, 9, 9, 1),
                                                                            mdhd(1, 1, 1)),
                                                     track("soun", join({stsd_lpcm_v2(8000, 1, 16, 2), stsc({{1, 10}, {2, 5}}),
                                                                         stsz(0, 15, std::vector<std::uint32_t>(15, 2)),
                                                                         co64({40, 60})}))})),
            box("mdat", pcm)}),
  };
  TempFiles files;
  std::mt19937 rng(20240611);
  for (int round = 0; round < 150; ++round) {
    for (const Bytes& original : originals) {
      const std::string path = files.write("damaged.bin", damaged(original, rng));
      ClipAudio clip;
      if (read_wave_clip(path, clip)) continue;
      const MovieInfo movie = scan_movie(path);
      if (movie.hasPcmTrack) read_pcm_track(path, movie.pcmTrack);
    }
  }
}

}  // namespace
}  // namespace velmo
