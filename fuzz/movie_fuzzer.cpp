// The movie route over one file: the box scan, then the direct read of the
// first PCM track it finds.
#include <cstddef>
#include <cstdint>

#include "fuzz/memory_file.h"
#include "media/movie_audio.h"
#include "media/movie_boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static velmo::fuzz::MemoryFile file;
  const std::string& path = file.hold(data, size);
  const velmo::MovieInfo movie = velmo::scan_movie(path);
  if (movie.hasPcmTrack) (void)velmo::read_pcm_track(path, movie.pcmTrack);
  return 0;
}
