/*
 * Turns progress events into words and passes them on. report_progress hands an event to the sink
 * held in one process-wide atomic pointer or, with none set, writes progress_text's words as a
 * line on standard error.
 */
#include "platform/progress.h"

#include <atomic>

#include "platform/stderr_channels.h"

namespace velmo {
namespace {

std::atomic<const ProgressSink*>& progress_sink() {
  static std::atomic<const ProgressSink*> sink{nullptr};
  return sink;
}

const char* stage_words(ProgressStage stage) {
  switch (stage) {
    case ProgressStage::comparingFiles:
      return "Comparing files";
    case ProgressStage::readingAudio:
      return "Reading audio";
    case ProgressStage::matching:
      return "Matching";
    case ProgressStage::buildingTimeline:
      return "Building timeline";
    case ProgressStage::writingOutputs:
      break;
  }
  return "Writing the outputs";
}

}  // namespace

std::string progress_text(const ProgressEvent& event) {
  std::string text = stage_words(event.stage);
  // A zero total also leaves out the name.
  if (event.total == 0) return text;
  // A reading line numbers the clip it starts.
  const std::uint64_t shown = event.stage == ProgressStage::readingAudio ? event.done + 1 : event.done;
  text += " " + std::to_string(shown) + " of " + std::to_string(event.total);
  if (!event.name.empty()) text += ": " + event.name;
  return text;
}

void report_progress(const ProgressEvent& event) {
  // Loaded once, so the null check and the call see the same pointer even if it is replaced
  // meanwhile.
  if (const ProgressSink* sink = progress_sink().load()) {
    sink->show(sink->context, event);
    return;
  }
  write_stderr_line("PROGRESS " + progress_text(event));
}

void set_progress_sink(const ProgressSink* sink) { progress_sink().store(sink); }

}  // namespace velmo
