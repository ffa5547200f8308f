#include "timeline/joins.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "platform/stderr_channels.h"

namespace velmo {
namespace {

// Truncation of a float toward zero into a 32-bit integer, as the debug log
// prints scores and thresholds. Values out of range and NaN print as
// INT32_MIN on every platform; a plain cast would be undefined for them.
std::int32_t truncate_to_int32(float value) {
  // -2^31 and 2^31 are exact in float; the range check also fails for NaN.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// Scores of the joins accepted inside each group, keyed by representative.
using JoinScores = std::map<std::uint64_t, std::vector<float>>;

// The upper middle element for lists of even length; 0 for an empty list.
float median_score(std::vector<float> scores) {
  if (scores.empty()) return 0.0f;
  std::sort(scores.begin(), scores.end());
  return scores[scores.size() / 2];
}

}  // namespace

void join_clips(std::vector<PairMatch>& matches, const std::vector<ClipInput>& clips,
                const SyncOptions& options, std::vector<ClipPlacement>& table, bool debug,
                std::vector<PairMatch>* joined) {
  // Equal scores go by clip indices, so that the joins never depend on the
  // order in which the pair workers finished.
  std::stable_sort(matches.begin(), matches.end(), [](const PairMatch& x, const PairMatch& y) {
    if (x.score != y.score) return x.score > y.score;
    return std::tie(x.first, x.second) < std::tie(y.first, y.second);
  });

  JoinScores joinScores;
  for (const PairMatch& m : matches) {
    const std::uint64_t a = m.first, b = m.second;
    const std::uint64_t ga = table[a].group, gb = table[b].group;
    if (ga == gb) continue;

    const double shift = table[a].offset + m.offset - table[b].offset;
    const std::vector<std::uint64_t> groupA = members_of(table, ga);
    const std::vector<std::uint64_t> groupB = members_of(table, gb);
    const std::string pairText =
        clips[a].id + " <-> " + clips[b].id + " score " + std::to_string(truncate_to_int32(m.score));

    // A single clip joining a group is never weak; two established groups
    // must agree about as well as their own joins did.
    if (groupA.size() >= 2 && groupB.size() >= 2) {
      const float need =
          options.joinRatio * std::min(median_score(joinScores[ga]), median_score(joinScores[gb]));
      if (need > m.score) {
        if (debug)
          write_stderr_line("skip (weak join, needs " + std::to_string(truncate_to_int32(need)) +
                            "): " + pairText);
        continue;
      }
    }

    if (same_device_overlap(groupA, groupB, shift, clips, table, options.overlapTolerance)) {
      if (debug) write_stderr_line("skip (same-device overlap): " + pairText);
      continue;
    }

    if (debug) write_stderr_line("join: " + pairText);
    if (joined) joined->push_back(m);
    for (std::uint64_t y : groupB) {
      table[y].offset += shift;
      table[y].group = ga;
    }
    std::vector<float>& merged = joinScores[ga];
    const std::vector<float>& absorbed = joinScores[gb];
    merged.insert(merged.end(), absorbed.begin(), absorbed.end());
    merged.push_back(m.score);
    joinScores.erase(gb);
    table[a].bestScore = std::max(table[a].bestScore, m.score);
    table[b].bestScore = std::max(table[b].bestScore, m.score);
  }
}

}  // namespace velmo
