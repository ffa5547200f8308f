#include "timeline/sound_contradicted_pairs.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "platform/stderr_channels.h"

namespace velmo {
namespace {

// How far one pair would move a clip from where its group holds it, and
// the device that says so.
struct Reading {
  double move = 0.0;
  const std::string* device = nullptr;
  ClipPair pair;
};

std::set<std::string> devices_near(const std::vector<Reading>& readings, double at, const std::string& own) {
  std::set<std::string> out;
  for (const Reading& r : readings)
    if (std::fabs(r.move - at) <= kHeldBy && *r.device != own) out.insert(*r.device);
  return out;
}

}  // namespace

std::vector<ClipPair> sound_contradicted_pairs(const std::vector<PairCandidates>& pairs,
                                               const std::vector<ClipInput>& clips,
                                               const std::vector<ClipPlacement>& table,
                                               double overlapTolerance, bool debug) {
  std::vector<std::vector<Reading>> readings(table.size());
  for (const PairCandidates& p : pairs) {
    if (p.ambiguous() || table[p.first].group != table[p.second].group) continue;
    const double off = table[p.second].offset - table[p.first].offset - p.best.offset;
    const ClipPair key{std::min(p.first, p.second), std::max(p.first, p.second)};
    readings[p.first].push_back({off, &clips[p.second].device, key});
    readings[p.second].push_back({-off, &clips[p.first].device, key});
  }
  std::vector<ClipPair> refused;
  for (std::uint64_t c = 0; c < table.size(); ++c) {
    const std::string& own = clips[c].device;
    const std::set<std::string> holding = devices_near(readings[c], 0.0, own);
    if (holding.size() != 1) continue;
    std::vector<std::uint64_t> rest = members_of(table, table[c].group);
    rest.erase(std::find(rest.begin(), rest.end(), c));
    // The other place must be one the clip can take: not over another clip
    // of its own device (a sound played again while that one recorded).
    const Reading* elsewhere = nullptr;
    std::size_t agreeing = 0;
    for (const Reading& r : readings[c]) {
      if (std::fabs(r.move) <= kHeldBy ||
          same_device_overlap(rest, {c}, r.move, clips, table, overlapTolerance))
        continue;
      // The holding device's other clips speak for neither place.
      std::set<std::string> there = devices_near(readings[c], r.move, own);
      there.erase(*holding.begin());
      const std::size_t n = there.size();
      if (n > agreeing) {
        agreeing = n;
        elsewhere = &r;
      }
    }
    if (agreeing < 2) continue;
    for (const Reading& r : readings[c])
      if (std::fabs(r.move) <= kHeldBy) refused.push_back(r.pair);
    if (debug)
      write_stderr_line("sound check: " + clips[c].id + " held by one device, " + std::to_string(agreeing) +
                        " devices agree " + std::to_string(elsewhere->move) + " s away");
  }
  return refused;
}

}  // namespace velmo
