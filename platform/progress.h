// Progress of long work as events: the stage, how many of its items are
// done out of how many, and the clip an item is about. By default each event
// becomes a PROGRESS line on standard error; a display of its own (one
// updating line on a terminal) takes the events instead through a sink.
//
//   report_progress({ProgressStage::matching, finished, pairs.size()});
//   // PROGRESS Matching 21 of 40
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace velmo {

enum class ProgressStage { comparingFiles, readingAudio, matching, buildingTimeline, writingOutputs };

struct ProgressEvent {
  ProgressEvent(ProgressStage s, std::uint64_t d = 0, std::uint64_t t = 0, std::string n = {})
      : stage(s), done(d), total(t), name(std::move(n)) {}

  ProgressStage stage;
  // Items finished; a reading announces the clip it starts, so for it the
  // clips started before this one. Both 0 for a stage without items.
  std::uint64_t done;
  std::uint64_t total;
  std::string name;  // the file a reading starts on; empty otherwise
};

// The words of the event's PROGRESS line after "PROGRESS ":
// "Reading audio 3 of 12: A001.MOV", "Matching 21 of 40", "Building timeline".
std::string progress_text(const ProgressEvent& event);

// The event to the progress sink when one is set, else its PROGRESS line.
// Safe from any thread.
void report_progress(const ProgressEvent& event);

// Takes the events instead of their lines. show is called on any thread,
// possibly with a caller's lock held, so it must not take a lock that is held
// around report_progress.
struct ProgressSink {
  void (*show)(void* context, const ProgressEvent& event);
  void* context;
};

// sink: borrowed, must outlive its use. Set it before the run starts its
// threads; nullptr goes back to the lines.
void set_progress_sink(const ProgressSink* sink);

}  // namespace velmo
