#include "media/clip_reader.h"

#include <new>
#include <stdexcept>

#include "media/byte_source.h"
#include "media/movie_audio.h"
#include "media/movie_boxes.h"
#include "media/platform_decoder.h"
#include "media/wave_reader.h"
#include "platform/file.h"

namespace velmo {

namespace {

const char kDamaged[] = "damaged: it asks for more memory than there is";

enum class ContainerOutcome { done, needsDecoder };

// The movie's own facts first; its first PCM sound track read directly when
// there is one. A movie without sound is finished with an empty signal.
ContainerOutcome read_container(ByteSource& file, const MovieInfo& movie, ClipAudio& clip) {
  clip.duration = movie.duration;
  clip.media.hasVideo = movie.hasVideo;
  clip.media.fps = movie.fps;
  clip.media.width = movie.width;
  clip.media.height = movie.height;
  clip.media.audioChannels = movie.audioChannels;
  clip.media.audioRate = movie.audioRate;
  if (movie.clockStart > 0.0) {
    clip.hasClock = true;
    clip.clockStart = movie.clockStart;
  }
  if (movie.soundTracks == 0) return ContainerOutcome::done;
  if (!movie.hasPcmTrack) return ContainerOutcome::needsDecoder;
  std::optional<std::vector<float>> signal = read_pcm_track(file, movie.pcmTrack);
  if (!signal) return ContainerOutcome::needsDecoder;
  clip.signal = std::move(*signal);
  return ContainerOutcome::done;
}

// A movie whose first sound track only had placeholders for its channels
// and rate takes them from what the decoder delivered for it. (When the
// movie stated no channels at all, the route has taken the decoder's facts
// already.)
void take_decoded_facts(const MovieInfo& movie, const DeliveredAudio& delivered, MediaInfo& media) {
  if (!movie.firstSoundFromDecoder || movie.audioChannels == 0 || delivered.channels == 0) return;
  // Unsigned, as the container sums them, so that nonsense counts wrap.
  media.audioChannels = static_cast<std::int32_t>(static_cast<std::uint32_t>(media.audioChannels) -
                                                  static_cast<std::uint32_t>(movie.firstSoundChannels) +
                                                  static_cast<std::uint32_t>(delivered.channels));
  // The movie's rate is its last sound track's: the decoded one's only when
  // it is the only one.
  if (movie.soundTracks == 1) media.audioRate = delivered.sampleRate;
}

void read_audio(const std::string& path, ByteSource& file, ClipAudio& clip) {
  if (read_wave_clip(file, clip)) return;
  const MovieInfo movie = scan_movie(file);
  if (movie.found && read_container(file, movie, clip) == ContainerOutcome::done) return;
  DeliveredAudio delivered;
  if (std::optional<std::string> reason = decode_with_platform(path, file, clip, &delivered)) {
    // Neither our readers nor the decoder know the file: it holds no sound we can take.
    const std::string said = *reason == platform_cannot_open_reason()
                                 ? "not audio or video (no reader or decoder knows it)"
                                 : *reason;
    throw ClipReadError{"Could not read audio from " + path + ": " + *reason, said};
  }
  if (movie.found) take_decoded_facts(movie, delivered, clip.media);
}

}  // namespace

ClipAudio read_clip(const std::string& path) {
  ClipAudio clip;
  // The one open of the clip: every route reads these bytes.
  FileSource file;
  if (!file.open(path)) throw ClipReadError{"Could not open " + path, "it does not open"};
  try {
    read_audio(path, file, clip);
  } catch (const std::bad_alloc&) {
    // A damaged file that asks for more memory than there is fails this
    // clip alone.
    throw ClipReadError{"Could not read audio from " + path, kDamaged};
  } catch (const std::length_error&) {
    throw ClipReadError{"Could not read audio from " + path, kDamaged};
  }
  std::int64_t modified = 0;
  if (!clip.hasClock && file_modification_time(path, modified) && modified > 0) {
    clip.hasClock = true;
    clip.clockStart = static_cast<double>(modified) - clip.duration;
  }
  return clip;
}

}  // namespace velmo
