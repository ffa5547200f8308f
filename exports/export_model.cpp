#include "exports/export_model.h"

#include <cmath>
#include <map>

#include "exports/frame_rate.h"

namespace velmo {
namespace {

bool read_string(const JsonValue& object, const char* key, std::string& out) {
  const JsonValue* value = find_member(object, key);
  if (value == nullptr || value->type != JsonType::String) return false;
  out = value->string;
  return true;
}

bool read_number(const JsonValue& object, const char* key, double& out) {
  const JsonValue* value = find_member(object, key);
  if (value == nullptr || value->type != JsonType::Number) return false;
  out = value->number;
  return true;
}

bool read_int(const JsonValue& object, const char* key, int& out) {
  double number = 0.0;
  if (!read_number(object, key, number) || number < -2147483648.0 || number > 2147483647.0) return false;
  out = static_cast<int>(number);
  return true;
}

bool read_clip(const JsonValue& entry, ExportClip& clip, std::string& error) {
  const JsonValue* video = find_member(entry, "hasVideo");
  const JsonValue* media = find_member(entry, "media");
  const bool complete =
      read_string(entry, "id", clip.id) && read_string(entry, "path", clip.path) &&
      read_string(entry, "device", clip.device) && read_string(entry, "status", clip.status) &&
      read_int(entry, "session", clip.session) && read_number(entry, "start", clip.start) &&
      read_number(entry, "duration", clip.duration) && video != nullptr && video->type == JsonType::Bool &&
      media != nullptr && media->type == JsonType::Object && read_number(*media, "fps", clip.fps) &&
      read_int(*media, "width", clip.width) && read_int(*media, "height", clip.height) &&
      read_int(*media, "audioChannels", clip.audioChannels) &&
      read_number(*media, "audioRate", clip.audioRate);
  if (!complete) {
    error =
        "a clip entry of the result lacks id, path, device, status, session, start, duration, hasVideo or "
        "media";
    return false;
  }
  if (clip.status != "synced" && clip.status != "placedByTime" && clip.status != "unsynced") {
    error = "clip " + clip.id + " has the unknown status " + clip.status;
    return false;
  }
  clip.hasVideo = video->boolean;
  clip.hasDrift = read_number(entry, "drift", clip.drift);
  clip.hasGroup = read_string(entry, "group", clip.group);
  clip.hasResidual = read_number(entry, "residual", clip.residual);
  // A drift of a million ppm or more would stop or reverse the clip.
  if (!(clip.drift > -1e6 && clip.drift < 1e6) || !(clip.duration >= 0.0) || !std::isfinite(clip.start)) {
    error = "clip " + clip.id + " has a start, duration or drift no timeline can hold";
    return false;
  }
  return true;
}

bool same_clip(const JsonValue& asked, const ExportClip& clip) {
  std::string id, path, device;
  return read_string(asked, "id", id) && read_string(asked, "path", path) &&
         read_string(asked, "device", device) && id == clip.id && path == clip.path && device == clip.device;
}

// A tenth of a frame is below what an editor shows, yet a clip that keeps
// it over its length lands within a frame of its truth at its far end.
void choose_warps(ExportModel& model) {
  for (const ExportSession& session : model.sessions) {
    const double tenthOfFrame = 0.1 / sequence_rate(model, session).fps();
    for (const std::size_t index : session.clips) {
      ExportClip& clip = model.clips[index];
      if (std::fabs(clip.drift) * 1e-6 * clip.duration >= tenthOfFrame) clip.warp = clip.drift;
    }
  }
}

}  // namespace

bool read_export_model(const JsonValue& result, const JsonValue& request, ExportModel& out,
                       std::string& error) {
  const JsonValue* entries = find_member(result, "clips");
  const JsonValue* asked = find_member(request, "clips");
  if (entries == nullptr || entries->type != JsonType::Array) {
    error = "the result document has no clips";
    return false;
  }
  if (asked == nullptr || asked->type != JsonType::Array || asked->array.size() != entries->array.size()) {
    error = "the request does not list the result's clips";
    return false;
  }
  ExportModel model;
  std::map<int, ExportSession> sessions;
  for (std::size_t i = 0; i < entries->array.size(); ++i) {
    ExportClip clip;
    if (!read_clip(entries->array[i], clip, error)) return false;
    if (!same_clip(asked->array[i], clip)) {
      error = "clip " + std::to_string(i + 1) + " of the request is not clip " + clip.id + " of the result";
      return false;
    }
    const std::size_t index = model.clips.size();
    if (clip.on_timeline()) {
      ExportSession& session = sessions[clip.session];
      if (session.clips.empty() || clip.start < session.origin) session.origin = clip.start;
      session.number = clip.session;
      session.clips.push_back(index);
    } else {
      model.unsynced.push_back(index);
    }
    model.clips.push_back(std::move(clip));
  }
  for (auto& [number, session] : sessions) model.sessions.push_back(std::move(session));
  choose_warps(model);
  out = std::move(model);
  return true;
}

}  // namespace velmo
