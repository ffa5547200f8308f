// The movie route over one file's bytes: the box scan, then the direct read
// of the first PCM track it finds.
#include <cstddef>
#include <cstdint>

#include "media/byte_source.h"
#include "media/movie_audio.h"
#include "media/movie_boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmo::MemorySource source({data, size});
  const velmo::MovieInfo movie = velmo::scan_movie(source);
  if (movie.hasPcmTrack) (void)velmo::read_pcm_track(source, movie.pcmTrack);
  return 0;
}
