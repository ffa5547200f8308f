#include "timeline/reading_stage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "media/clip_reader.h"
#include "platform/file.h"
#include "platform/media_platform.h"
#include "platform/stderr_channels.h"
#include "timeline/reading_groups.h"

namespace velmo {
namespace {

// Reads one clip for a list of files: the file's state first (cheap, and
// clearer than what a reader would say), then the readers' own reason.
void read_or_explain(const std::string& path, ClipAudio& audio, std::string& leftOut) {
  leftOut = file_state_reason(path);
  if (!leftOut.empty()) return;
  try {
    audio = read_clip(path);
  } catch (const ClipReadError& failure) {
    leftOut = failure.reason;
    return;
  }
  // A movie or a picture without sound reads as a clip of no signal.
  if (audio.signal.empty() && audio.media.audioChannels == 0) {
    audio = ClipAudio{};
    leftOut = "no audio track";
  }
}

}  // namespace

std::string file_state_reason(const std::string& path) {
  switch (check_file_state(path)) {
    case FileState::readable:
      return "";
    case FileState::notFound:
      return "not found";
    case FileState::permissionDenied:
      return "permission denied";
    case FileState::folder:
      return "a folder, not a file";
    case FileState::notRegularFile:
      return "not a regular file";
    case FileState::empty:
      return "empty file (0 bytes)";
    case FileState::unopenable:
      break;
  }
  return "it does not open";
}

std::string file_name_of(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

ReadingOutcome read_all_clips(const std::vector<ClipInput>& clips, ReadFailures failures) {
  ReadingOutcome outcome;
  outcome.audio.resize(clips.size());
  if (failures == ReadFailures::perClip) outcome.leftOut.resize(clips.size());
  std::atomic<std::int32_t> progress{0};
  std::mutex errorLock;

  // One volume's clips, one after another; each thread writes only its own
  // clips' entries of the audio table and of the reasons.
  auto read_volume = [&](const std::vector<std::uint64_t>& indices) {
    // The platform decoder behind read_clip needs its per-thread set-up.
    begin_media_thread();
    for (const std::uint64_t i : indices) {
      const std::int32_t k = progress.fetch_add(1) + 1;
      const std::string& path = clips[i].path;
      report_progress("Reading audio " + std::to_string(k) + " of " + std::to_string(clips.size()) + ": " +
                      file_name_of(path));
      if (failures == ReadFailures::perClip) {
        read_or_explain(path, outcome.audio[i], outcome.leftOut[i]);
        continue;
      }
      try {
        outcome.audio[i] = read_clip(path);
      } catch (const ClipReadError& failure) {
        std::lock_guard<std::mutex> hold(errorLock);
        if (outcome.firstError.empty()) outcome.firstError = failure.message;
      }
    }
    end_media_thread();
  };

  const auto volumes = group_by_volume(clips);
  std::vector<std::thread> readers;
  for (const auto& [key, indices] : volumes) readers.emplace_back(read_volume, std::cref(indices));
  for (std::thread& t : readers) t.join();
  return outcome;
}

}  // namespace velmo
