#include "timeline/reading_stage.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "media/clip_reader.h"
#include "platform/file.h"
#include "platform/media_platform.h"
#include "platform/progress.h"
#include "platform/worker_pool.h"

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

ReadingOutcome read_all_clips(const std::vector<ClipInput>& clips, const ReadingGroups& groups,
                              ReadFailures failures) {
  ReadingOutcome outcome;
  outcome.audio.resize(clips.size());
  if (failures == ReadFailures::perClip) outcome.leftOut.resize(clips.size());
  std::atomic<std::uint64_t> started{0};
  std::mutex errorLock;
  // The failure kept is that of the earliest clip in the request, not the
  // one that happened to fail first, so that the message does not depend on
  // how the threads ran.
  std::uint64_t firstErrorClip = std::numeric_limits<std::uint64_t>::max();

  // Where each group's readers take their next clip. The group lock covers
  // taking the clip, its number and its progress line, so that a group's
  // clips are announced in request order with rising numbers however many
  // threads read it.
  struct GroupCursor {
    std::mutex lock;
    std::size_t next = 0;
  };
  std::vector<GroupCursor> cursors(groups.size());

  // Each thread writes only the entries of the clips it takes, in the audio
  // table and in the reasons.
  auto read_group = [&](const std::vector<std::uint64_t>& indices, GroupCursor& cursor) {
    // The platform decoder behind read_clip needs its per-thread set-up.
    begin_media_thread();
    for (;;) {
      std::uint64_t i = 0;
      {
        std::lock_guard<std::mutex> hold(cursor.lock);
        if (cursor.next >= indices.size()) break;
        i = indices[cursor.next++];
        report_progress(
            {ProgressStage::readingAudio, started.fetch_add(1), clips.size(), file_name_of(clips[i].path)});
      }
      const std::string& path = clips[i].path;
      if (failures == ReadFailures::perClip) {
        read_or_explain(path, outcome.audio[i], outcome.leftOut[i]);
        continue;
      }
      try {
        outcome.audio[i] = read_clip(path);
      } catch (const ClipReadError& failure) {
        std::lock_guard<std::mutex> hold(errorLock);
        if (i < firstErrorClip) {
          firstErrorClip = i;
          outcome.firstError = failure.message;
        }
      }
    }
    end_media_thread();
  };

  // Every group's readers at once: worker w reads for the group of its slot.
  std::vector<std::size_t> groupOf;
  std::vector<const std::vector<std::uint64_t>*> clipsOf;
  for (const auto& [key, group] : groups) {
    for (int r = 0; r < group.readers; ++r) groupOf.push_back(clipsOf.size());
    clipsOf.push_back(&group.clips);
  }
  run_workers(static_cast<int>(groupOf.size()), [&](int w) {
    const std::size_t g = groupOf[static_cast<std::size_t>(w)];
    read_group(*clipsOf[g], cursors[g]);
  });
  return outcome;
}

}  // namespace velmo
