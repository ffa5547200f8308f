/*
 * Groups a session's clips by device, packs each device's clips into lanes without overlaps, and
 * picks the picture size. devices_on_timeline hands clip indexes to assign_lanes, which converts
 * seconds after origin into whole units of the caller's rate; the same clip can therefore land on
 * different numbers for frames and samples.
 */
#include "exports/track_layout.h"

#include <algorithm>

#include "exports/frame_rate.h"

namespace velmo {

std::vector<DeviceClips> devices_on_timeline(const ExportModel& model, const ExportSession& session,
                                             TrackKind kind) {
  std::vector<DeviceClips> devices;
  for (const std::size_t index : session.clips) {
    const ExportClip& clip = model.clips[index];
    const bool wanted = kind == TrackKind::video ? clip.media.hasVideo : clip.media.audioChannels > 0;
    if (!wanted) continue;
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const DeviceClips& d) { return d.device == clip.device; });
    // insert may move the vector's storage, so the iterator is taken from its result.
    if (it == devices.end()) it = devices.insert(devices.end(), DeviceClips{clip.device, {}});
    it->clips.push_back(index);
  }
  return devices;
}

std::vector<std::vector<TrackItem>> assign_lanes(const ExportModel& model, const DeviceClips& device,
                                                 double origin, double unitsPerSecond) {
  std::vector<TrackItem> items;
  for (const std::size_t index : device.clips) {
    const ExportClip& clip = model.clips[index];
    TrackItem item;
    item.clip = index;
    item.position = nearest_unit(clip.start - origin, unitsPerSecond);
    // A clip shorter than half a unit would round to 0; one unit keeps it on the timeline.
    item.length = std::max<std::int64_t>(1, nearest_unit(clip.timeline_duration(), unitsPerSecond));
    items.push_back(item);
  }
  // The search below looks only at each lane's last item, which works only in order of position.
  // Clips with equal positions keep their order in device.clips.
  std::stable_sort(items.begin(), items.end(),
                   [](const TrackItem& a, const TrackItem& b) { return a.position < b.position; });
  std::vector<std::vector<TrackItem>> lanes;
  for (const TrackItem& item : items) {
    // Items at 0-100, 50-150 and 120-200 go to lanes 0, 1 and 0; one may start exactly where the
    // last ended. back() has an element because a new lane gets its item at once.
    auto lane = std::find_if(lanes.begin(), lanes.end(), [&](const std::vector<TrackItem>& l) {
      return l.back().end() <= item.position;
    });
    if (lane == lanes.end()) lane = lanes.insert(lanes.end(), std::vector<TrackItem>{});
    lane->push_back(item);
  }
  return lanes;
}

FrameSize sequence_frame_size(const ExportModel& model, const ExportSession& session) {
  std::vector<std::pair<FrameSize, int>> sizes;
  for (const std::size_t index : session.clips) {
    const ExportClip& clip = model.clips[index];
    if (!clip.media.hasVideo || clip.media.width <= 0 || clip.media.height <= 0) continue;
    auto it = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) {
      return s.first.width == clip.media.width && s.first.height == clip.media.height;
    });
    if (it == sizes.end())
      it = sizes.insert(sizes.end(), {FrameSize{clip.media.width, clip.media.height}, 0});
    ++it->second;
  }
  std::size_t best = 0;
  // Only a higher count replaces best, so on a tie the size met first wins.
  for (std::size_t k = 1; k < sizes.size(); ++k)
    if (sizes[k].second > sizes[best].second) best = k;
  return sizes.empty() ? FrameSize{} : sizes[best].first;
}

std::string track_name(const std::string& device, std::size_t lane) {
  std::string name = device.empty() ? std::string("(no device)") : device;
  if (lane > 0) name += " " + std::to_string(lane + 1);
  return name;
}

}  // namespace velmo
