#include "exports/export_model.h"

#include <cmath>
#include <map>

#include "exports/frame_rate.h"

namespace velmo {
namespace {

// A tenth of a frame is below what an editor shows, yet a clip that keeps
// it over its length lands within a frame of its truth at its far end.
void choose_warps(ExportModel& model) {
  for (const ExportSession& session : model.sessions) {
    const double tenthOfFrame = 0.1 / sequence_rate(model, session).fps();
    for (const std::size_t index : session.clips) {
      ExportClip& clip = model.clips[index];
      const double drift = clip.driftPpm.value_or(0.0);
      if (std::fabs(drift) * 1e-6 * clip.duration >= tenthOfFrame) clip.warp = drift;
    }
  }
}

}  // namespace

ExportModel export_model(const SyncResult& result) {
  ExportModel model;
  std::map<int, ExportSession> sessions;
  for (const ResultClip& clip : result.clips) {
    const std::size_t index = model.clips.size();
    if (clip.placed()) {
      ExportSession& session = sessions[clip.session];
      if (session.clips.empty() || clip.start < session.origin) session.origin = clip.start;
      session.number = clip.session;
      session.clips.push_back(index);
    } else {
      model.unsynced.push_back(index);
    }
    model.clips.push_back(ExportClip{clip, 0.0});
  }
  for (auto& [number, session] : sessions) model.sessions.push_back(std::move(session));
  choose_warps(model);
  return model;
}

}  // namespace velmo
