#include "engine/align_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/utf8_text.h"

namespace velmo {
namespace {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

const char* status_label(const std::string& status) {
  if (status == "placedByTime") return "by clock";
  if (status == "leftOut") return "left out";
  return status.c_str();
}

}  // namespace

std::string timecode_text(double seconds, double fps) {
  const long long base = std::max(1LL, std::llround(fps));
  long long frames = std::llround(std::max(0.0, seconds) * fps);
  const long long ff = frames % base;
  frames /= base;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", frames / 3600, frames / 60 % 60,
                frames % 60, ff);
  return text;
}

double timecode_rate(const AlignOutcome& outcome, const AlignClip& clip) {
  if (clip.hasVideo && clip.fps > 0.0) return clip.fps;
  std::map<double, int> rates;
  for (const AlignClip& c : outcome.clips)
    if (c.hasVideo && c.fps > 0.0) ++rates[c.fps];
  double rate = 25.0;
  int most = 0;
  for (const auto& [fps, count] : rates)
    if (count > most) rate = fps, most = count;
  return rate;
}

std::string align_table(const AlignOutcome& outcome) {
  bool drift = false;
  for (const AlignClip& c : outcome.clips) drift = drift || more_number(c, "drift") != nullptr;

  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head = {"clip", "device", "status", "session", "start s", "timecode"};
  if (drift) head.push_back("drift");
  for (const char* h : {"score", "best match", "why"}) head.push_back(h);
  rows.push_back(head);

  std::size_t synced = 0, byClock = 0, unsynced = 0, leftOut = 0;
  for (const AlignClip& c : outcome.clips) {
    std::vector<std::string> row = {c.id, c.device, status_label(c.status)};
    if (c.status == "leftOut") {
      ++leftOut;
      row.insert(row.end(), drift ? 4 : 3, "-");
    } else {
      c.status == "synced" ? ++synced : c.status == "placedByTime" ? ++byClock : ++unsynced;
      row.push_back(std::to_string(c.session));
      row.push_back(fixed(c.start, 3));
      row.push_back(timecode_text(c.start, timecode_rate(outcome, c)));
      if (drift) {
        const double* d = more_number(c, "drift");
        row.push_back(d != nullptr ? fixed(*d, 2) : "-");
      }
    }
    const bool scored = c.status == "synced" || !c.bestMatch.empty();
    row.push_back(c.status == "synced" ? fixed(c.score, 1) : scored ? fixed(c.bestScore, 1) : "-");
    row.push_back(c.bestMatch.empty() ? "-" : c.bestMatch);
    row.push_back(c.reason);
    rows.push_back(row);
  }

  std::vector<std::size_t> widths(head.size(), 0);
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], character_count(row[k]));
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      line += row[k];
      if (k + 1 < row.size()) line += std::string(widths[k] - character_count(row[k]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  text += "\n" + std::to_string(outcome.clips.size()) + " files: " + std::to_string(synced) + " synced, " +
          std::to_string(byClock) + " placed by camera clock, " + std::to_string(unsynced) + " unsynced, " +
          std::to_string(leftOut) + " left out; " + std::to_string(outcome.sessionCount) +
          (outcome.sessionCount == 1 ? " session\n" : " sessions\n");
  return text;
}

}  // namespace velmo
