/*
 * Builds the table as columns of text, one cell per clip, and measures them in characters. While
 * the total is wider than the terminal, a fixed list of steps hides columns or lowers their
 * widths, and room left over is then handed back. Paths and names are cut to their column's width
 * only when a row is printed, so a width can shrink and grow again without losing text. What was
 * hidden from the reason and best match columns is wrapped under its row, and a summary and legend
 * close the text.
 */
#include "engine/align_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "engine/utf8_text.h"

namespace velmo {
namespace {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Hiding a column only clears shown; it keeps its place in the vector, so the index constants in
// align_table stay valid.
struct Column {
  std::string head;
  std::vector<std::string> cells;  // one per clip
  std::size_t shrinkTo = 0;        // narrowest it may be shortened to; 0: never shortened
  std::size_t width = 0;
  bool shown = true;
};

// Counts characters instead of bytes, so names outside ASCII do not widen their column. The head
// counts too, so a column of short cells is still as wide as its title.
std::size_t natural_width(const Column& c) {
  std::size_t w = character_count(c.head);
  for (const std::string& cell : c.cells) w = std::max(w, character_count(cell));
  return w;
}

// Two spaces separate neighbouring shown columns and none follow the last: widths 5, 8 and 4 make
// 17 + 4 = 21.
std::size_t total_width(const std::vector<Column>& columns) {
  std::size_t total = 0, shown = 0;
  for (const Column& c : columns)
    if (c.shown) total += c.width, ++shown;
  return total + (shown > 1 ? 2 * (shown - 1) : 0);
}

const char kLegend[] =
    "placed by: sound = by its sound, with the rest of its session; sound+clock = by its sound within "
    "a group that the camera clock placed in the session; clock = by its device's clock alone; weak = "
    "synced on a best score under 2x minScore that no second match backs (check it).";

}  // namespace

std::string placed_label(const AlignClip& clip) {
  const char* word = "left out";
  switch (clip.placedBy) {
    case PlacedBy::sound:
      word = "sound";
      break;
    case PlacedBy::soundInGroup:
      word = "sound+clock";
      break;
    case PlacedBy::clock:
      word = "clock";
      break;
    case PlacedBy::none:
      word = "unsynced";
      break;
    case PlacedBy::leftOut:
      break;
  }
  return (clip.weak ? "weak " : "") + std::string(word);
}

std::string timecode_text(double seconds, double fps) {
  // At least 1, because a rate below 0.5 rounds to 0 and would divide by zero below.
  const long long base = std::max(1LL, std::llround(fps));
  // One hour at 29.97 is 107892 frames; labelled at 30 per second that is 3596 seconds and 12
  // frames, 00:59:56:12. A negative start counts as 0.
  long long frames = std::llround(std::max(0.0, seconds) * fps);
  const long long ff = frames % base;
  frames /= base;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld:%02lld", frames / 3600, frames / 60 % 60,
                frames % 60, ff);
  return text;
}

double timecode_rate(const AlignOutcome& outcome, const AlignClip& clip) {
  if (clip.media.hasVideo && clip.media.fps > 0.0) return clip.media.fps;
  std::map<double, int> rates;
  for (const AlignClip& c : outcome.clips)
    if (c.media.hasVideo && c.media.fps > 0.0) ++rates[c.media.fps];
  double rate = 25.0;
  int most = 0;
  // The map runs from the lowest rate up and only a higher count replaces the choice, so on a tie
  // the lowest rate wins: two clips at 25 and two at 50 give 25.
  for (const auto& [fps, count] : rates)
    if (count > most) rate = fps, most = count;
  return rate;
}

std::string align_table(const AlignOutcome& outcome, std::size_t width) {
  bool drift = false;
  for (const AlignClip& c : outcome.clips) drift = drift || c.driftPpm.has_value();

  // These index the columns, so the order must match both the list of heads and the cells array
  // built for each clip.
  enum { kClip, kDevice, kPlaced, kSession, kStart, kTimecode, kDrift, kScore, kMatch, kWhy };
  std::vector<Column> columns;
  for (const char* head : {"clip", "device", "placed by", "session", "start s", "timecode", "drift", "score",
                           "best match", "why"})
    columns.push_back(Column{head, {}, 0, 0, true});
  columns[kClip].shrinkTo = 16;
  columns[kDevice].shrinkTo = 8;
  columns[kMatch].shrinkTo = 12;
  columns[kDrift].shown = drift;
  std::size_t synced = 0, inGroups = 0, weak = 0, byClock = 0, unsynced = 0, leftOut = 0;
  for (const AlignClip& c : outcome.clips) {
    const bool placed = c.placedBy != PlacedBy::none && c.placedBy != PlacedBy::leftOut;
    synced += c.placedBy == PlacedBy::sound || c.placedBy == PlacedBy::soundInGroup;
    inGroups += c.placedBy == PlacedBy::soundInGroup;
    weak += c.weak;
    byClock += c.placedBy == PlacedBy::clock;
    unsynced += c.placedBy == PlacedBy::none;
    leftOut += c.placedBy == PlacedBy::leftOut;
    // A synced clip shows its own score. Another clip that has a best match shows the best score
    // it reached, so the reader can see how close it came; the rest show a dash.
    const bool scored = c.status == ClipStatus::synced || !c.bestMatch.empty();
    const std::string cells[] = {c.id,
                                 c.device,
                                 placed_label(c),
                                 placed ? std::to_string(c.session) : "-",
                                 placed ? fixed(c.start, 3) : "-",
                                 placed ? timecode_text(c.start, timecode_rate(outcome, c)) : "-",
                                 placed && c.driftPpm ? fixed(*c.driftPpm, 2) : "-",
                                 c.status == ClipStatus::synced ? fixed(c.score, 1)
                                 : scored                       ? fixed(c.facts.bestScore, 1)
                                                                : "-",
                                 c.bestMatch.empty() ? "-" : c.bestMatch,
                                 c.reason};
    for (std::size_t k = 0; k < columns.size(); ++k) columns[k].cells.push_back(cells[k]);
  }
  for (Column& c : columns) c.width = natural_width(c);

  // Until the table fits: reasons under their rows, clips without their
  // device's name (the next column has it), long paths shortened,
  // the timecode dropped, best matches under the rows too, paths shortened
  // further, the session dropped.
  bool matchBelow = false;
  // Takes from column k only what the table is over by, and never below floor. With a width of 80,
  // a total of 95, a column of 40 and a floor of 24, it may give 16 and gives 15. The inner min
  // makes the room 0 for a column already narrower than floor, where the unsigned subtraction
  // would wrap.
  auto shrink = [&](std::size_t k, std::size_t floor) {
    if (total_width(columns) <= width) return;
    const std::size_t over = total_width(columns) - width;
    columns[k].width -= std::min(over, columns[k].width - std::min(columns[k].width, floor));
  };
  const std::vector<std::function<void()>> steps = {
      [&] { columns[kWhy].shown = false; },
      [&] {
        for (std::size_t r = 0; r < outcome.clips.size(); ++r) {
          std::string& id = columns[kClip].cells[r];
          const std::string prefix = outcome.clips[r].device + "/";
          // Matches at the start only: with device cam1, cam1/a.mov becomes a.mov. The column is
          // measured again afterwards, since its width still fits the longer texts.
          if (id.rfind(prefix, 0) == 0) id.erase(0, prefix.size());
        }
        columns[kClip].width = natural_width(columns[kClip]);
      },
      [&] {
        shrink(kClip, 24);
        shrink(kMatch, 20);
        shrink(kDevice, 12);
      },
      [&] { columns[kTimecode].shown = false; },
      [&] { columns[kMatch].shown = false, matchBelow = true; },
      [&] {
        for (std::size_t k : {kClip, kMatch, kDevice}) shrink(k, columns[k].shrinkTo);
      },
      [&] { columns[kSession].shown = false; },
  };
  // The width is checked before each step, so no more is given up than needed. If the steps run
  // out, the table stays wider than asked.
  for (std::size_t s = 0; width != 0 && s < steps.size() && total_width(columns) > width; ++s) steps[s]();
  // A later step may have freed room that an earlier shortening took.
  for (std::size_t k : {kClip, kMatch, kDevice}) {
    if (width == 0 || !columns[k].shown || total_width(columns) >= width) break;
    // Gives back the smaller of what the column lost and what is free: one cut from 40 to 24 with
    // 10 free grows to 34. The clip column comes first.
    columns[k].width += std::min(natural_width(columns[k]) - columns[k].width, width - total_width(columns));
  }

  std::string text;
  const std::size_t rowCount = outcome.clips.size() + 1;
  for (std::size_t r = 0; r < rowCount; ++r) {
    std::string line;
    std::size_t at = 0;
    for (const Column& c : columns) {
      if (!c.shown) continue;
      const std::string cell = middle_shortened(r == 0 ? c.head : c.cells[r - 1], c.width);
      // Pads up to the column's start at. This needs each shortened cell to stay within its
      // column's width, or the unsigned difference would wrap.
      if (at != 0) line += std::string(at - character_count(line), ' ');
      line += cell;
      at += c.width + 2;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
    if (r == 0) continue;
    std::string below;
    if (matchBelow && columns[kMatch].cells[r - 1] != "-")
      below = "best match " + columns[kMatch].cells[r - 1];
    if (!columns[kWhy].shown && !columns[kWhy].cells[r - 1].empty())
      below += (below.empty() ? "" : "; ") + columns[kWhy].cells[r - 1];
    // The indent takes four characters of the width. Widths up to 8, including 0 for no limit,
    // pass 0, which also keeps the subtraction from wrapping.
    if (!below.empty()) text += wrapped(below, width > 8 ? width - 4 : 0, "    ");
  }

  // The group count is part of the synced count: 5 clips by sound and 2 in groups read as 7
  // synced, 2 in groups.
  const std::string summary =
      std::to_string(outcome.clips.size()) + " files: " + std::to_string(synced) + " synced by sound (" +
      std::to_string(inGroups) + " in groups placed by camera clock, " + std::to_string(weak) + " weak), " +
      std::to_string(byClock) + " placed by camera clock alone, " + std::to_string(unsynced) + " unsynced, " +
      std::to_string(leftOut) + " left out; " + std::to_string(outcome.sessionCount) +
      (outcome.sessionCount == 1 ? " session." : " sessions.");
  text += "\n" + wrapped(summary, width, "") + wrapped(kLegend, width, "");
  return text;
}

}  // namespace velmo
