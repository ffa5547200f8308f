/*
 * Builds the timeline page as one self-contained HTML text, with its style and script inside.
 * align_report sorts the clips into placed, unplaced and left out, derives the scale from the end
 * of the last placed clip, and writes the ruler, session bars, one lane per device and the two
 * closing tables. Horizontal places are written as percentages of the track, so the script zooms
 * by changing the timeline's width alone. Each clip box carries its facts as data attributes,
 * which the script shows on a click; class and attribute names therefore have to agree between the
 * style, the script and the functions that write the markup.
 */
#include "engine/align_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/align_table.h"
#include "exports/xml_text.h"

namespace velmo {
namespace {

// Tuning constants of the page's scale: a shoot fills about this many
// pixels, within these bounds per second.
constexpr double kTargetWidth = 1400.0;
// A shoot of 7000 s gets 1400 / 7000 = 0.2 pixels per second. One of 10 s would get 140 and is
// held to the upper bound of 40; one of 100000 s would get 0.014 and is raised to 0.02.
constexpr double kMinPxPerSecond = 0.02;
constexpr double kMaxPxPerSecond = 40.0;
constexpr double kEnvelopeFloorDb = -60.0;  // quieter than this draws as nothing

// The order of the colour rules matters: a weak clip has both its by-sound class and "weak", and
// .weak wins because it stands later with equal weight. The width of .lane-label has to agree with
// kReportLabelWidth, which sets off the session bands and is what the script subtracts when it
// zooms.
const char kStyle[] = R"(
body{font:14px/1.4 system-ui,sans-serif;margin:16px;color:#222;background:#fafafa}
h1{font-size:20px;margin:0 0 4px}h2{font-size:16px;margin:24px 0 8px}
.summary{margin:0 0 8px;color:#444}
.legend span{display:inline-block;margin-right:16px}
.legend i{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:-1px;border-radius:2px}
.scroll{overflow-x:auto;border:1px solid #ddd;background:#fff}
#timeline{position:relative}
.ruler,.lane{display:flex;position:relative}
.ruler{height:24px;border-bottom:1px solid #ccc}
.lane{height:44px;border-bottom:1px solid #eee}
.lane-label{flex:none;width:160px;box-sizing:border-box;padding:4px 8px;overflow:hidden;white-space:nowrap;
 text-overflow:ellipsis;font-weight:600;background:#f3f3f3;border-right:1px solid #ddd;position:relative;z-index:2}
.track{position:relative;flex:1}
.tick{position:absolute;top:0;height:100%;border-left:1px solid #bbb;padding-left:3px;font-size:11px;color:#555}
.session{position:absolute;top:0;bottom:0;background:rgba(60,110,200,.06);border-left:2px dashed #6a8fd0;
 border-right:2px dashed #6a8fd0;box-sizing:border-box;pointer-events:none}
.session-row{height:20px;border-bottom:1px solid #ddd}
.session-label{position:absolute;top:2px;height:16px;box-sizing:border-box;padding-left:4px;font-size:11px;
 color:#3a5fa0;background:rgba(60,110,200,.12);border-radius:2px;overflow:hidden;white-space:nowrap}
.clip{position:absolute;top:4px;height:36px;min-width:2px;box-sizing:border-box;border-radius:3px;overflow:hidden;
 cursor:pointer;border:1px solid rgba(0,0,0,.35)}
.clip svg{position:absolute;left:0;top:0;width:100%;height:100%}
.clip polygon{fill:rgba(255,255,255,.55)}
.clip .name{position:absolute;left:4px;top:1px;font-size:11px;white-space:nowrap;color:#111}
.clip:hover,.clip.selected{outline:2px solid #111;z-index:3}
.by-sound{background:#3fa968}.by-sound-in-group{background:#3a8fc4}.by-clock{background:#e0a526}
.unsynced{background:#a9a9a9}.leftOut{background:#d9534f}
.weak{background:repeating-linear-gradient(135deg,#d4cf3a 0 6px,#ebe79a 6px 12px)}
.zoom{margin:0 0 8px}.zoom button{margin-right:6px}
table.list{border-collapse:collapse}
#details td,#details th,table.list td,table.list th{border:1px solid #ddd;padding:3px 8px;text-align:left;
 vertical-align:top}
#details th,table.list th{background:#f3f3f3}
)";

// Shows the clicked box's facts, which the box carries as data attributes.
const char kScript[] = R"(
(function(){
  var fields=[['Clip','id'],['Path','path'],['Device','device'],['Status','status'],['Session','session'],
    ['Placed','placed'],['Start','shownStart'],['Timecode','timecode'],['Duration','shownDuration'],['Score','score'],
    ['Best match','match'],
    ['Media','media'],['More','more'],['Why','reason']];
  function show(box){
    document.querySelectorAll('.clip.selected').forEach(function(b){b.classList.remove('selected');});
    box.classList.add('selected');
    var table=document.createElement('table');
    fields.forEach(function(f){
      var v=box.dataset[f[1]];
      if(!v)return;
      var row=table.insertRow(),th=document.createElement('th'),td=row.insertCell();
      th.textContent=f[0];row.insertBefore(th,td);td.textContent=v;
    });
    var body=document.getElementById('detail-body');
    body.textContent='';body.appendChild(table);
  }
  document.querySelectorAll('.clip').forEach(function(box){
    box.addEventListener('click',function(){show(box);});
  });
  // Positions are fractions of the track, so the timeline scales by its width alone.
  var timeline=document.getElementById('timeline'),label=parseFloat(timeline.dataset.labelWidth);
  function zoom(factor){
    var track=timeline.getBoundingClientRect().width-label;
    timeline.style.width=(label+Math.max(200,track*factor))+'px';
  }
  document.getElementById('fit').addEventListener('click',function(){timeline.style.width='100%';});
  document.getElementById('zoom-in').addEventListener('click',function(){zoom(2);});
  document.getElementById('zoom-out').addEventListener('click',function(){zoom(0.5);});
})();
)";

std::string number(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Whole seconds as H:MM:SS, or M:SS under an hour.
std::string clock_text(double seconds) {
  // Rounds before splitting, so the parts carry over properly: 59.6 becomes 60 and reads "1:00",
  // and 3661 reads "1:01:01".
  const long long s = std::llround(seconds);
  char text[48];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

const char* status_text(const AlignClip& c) {
  // Comes first because a left-out clip has no status from the result; its status field holds only
  // a default.
  if (c.placedBy == PlacedBy::leftOut) return "left out";
  if (c.status == ClipStatus::placedByTime) return "placed by camera clock";
  return status_word(c.status);
}

// Ruler steps in seconds; the first that leaves some 90 pixels between ticks.
double tick_step(double pxPerSecond) {
  // At 0.2 pixels per second a step of 300 s gives 60 pixels, too few, so 600 s with 120 pixels is
  // taken. At the smallest scale, 0.02, even 3600 s gives only 72, and the fallback of 7200 s
  // gives 144.
  for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
    if (step * pxPerSecond >= 90.0) return step;
  return 7200.0;
}

// The loudness curve as a filled outline over the box, one point per pixel
// at most (the loudest value of the blocks it covers).
std::string envelope_svg(const std::vector<std::int32_t>& envelope, double widthPx) {
  if (envelope.empty()) return "";
  const std::size_t columns = std::clamp<std::size_t>(static_cast<std::size_t>(widthPx), 2, envelope.size());
  std::string points = "0,100";
  for (std::size_t k = 0; k < columns; ++k) {
    // Whole-number division shares the blocks out without gaps or overlap: 10 blocks in 4 columns
    // give 0-2, 2-5, 5-7 and 7-10, each end excluded.
    const std::size_t from = k * envelope.size() / columns;
    // At least one block per column, since max_element over an empty range would give nothing to
    // read.
    const std::size_t to = std::max(from + 1, (k + 1) * envelope.size() / columns);
    const auto first = envelope.begin() + static_cast<std::ptrdiff_t>(from);
    const std::int32_t loudest = *std::max_element(first, first + static_cast<std::ptrdiff_t>(to - from));
    // Maps the floor to 0 and 0 dB to 1, cutting off what lies beyond: -30 becomes 0.5. SVG counts
    // y downwards, so the point is drawn at 100 - 50 = 50.
    const double level = std::clamp((loudest - kEnvelopeFloorDb) / -kEnvelopeFloorDb, 0.0, 1.0);
    points += " " + std::to_string(k) + "," + number(100.0 - level * 100.0, 1);
  }
  // Returns to the bottom edge so that the polygon closes into a filled shape. The points run from
  // x = 0 to columns - 1, which is also the width of the viewBox, and preserveAspectRatio "none"
  // stretches that over the whole box.
  points += " " + std::to_string(columns - 1) + ",100";
  return "<svg viewBox=\"0 0 " + std::to_string(columns - 1) +
         " 100\" preserveAspectRatio=\"none\" aria-hidden=\"true\"><polygon points=\"" + points +
         "\"/></svg>";
}

// The picture part appears only for a clip with video, the sound part for every clip: "1920x1080
// at 25.000 fps; 2 channels at 48000 Hz".
std::string media_text(const AlignClip& c) {
  std::string text;
  const MediaInfo& m = c.media;
  if (m.hasVideo)
    text += std::to_string(m.width) + "x" + std::to_string(m.height) + " at " + number(m.fps, 3) + " fps; ";
  text += std::to_string(m.audioChannels) + " channel" + (m.audioChannels == 1 ? "" : "s") + " at " +
          number(m.audioRate, 0) + " Hz";
  return text;
}

// The refined mode's measures with their units, rounded for reading.
std::string more_text(const AlignClip& c) {
  // Measures that were not taken are left out, as in "group 2, drift 1.50 ppm". With none of them
  // the text is empty, and the script then shows no row for it.
  std::string text;
  auto add = [&](const char* key, const std::string& shown) {
    text += (text.empty() ? "" : ", ") + std::string(key) + " " + shown;
  };
  if (c.group) add("group", std::to_string(*c.group));
  if (c.residualMs) add("residual", number(*c.residualMs, 2) + " ms");
  if (c.driftPpm) add("drift", number(*c.driftPpm, 2) + " ppm");
  return text;
}

// The names returned are the colour classes of kStyle and its legend. clip_box is called for
// placed clips alone, so the empty default does not reach the page.
const char* placed_class(PlacedBy placedBy) {
  switch (placedBy) {
    case PlacedBy::sound:
      return "by-sound";
    case PlacedBy::soundInGroup:
      return "by-sound-in-group";
    case PlacedBy::clock:
      return "by-clock";
    default:
      return "";
  }
}

const char* placed_text(PlacedBy placedBy) {
  switch (placedBy) {
    case PlacedBy::sound:
      return "by its sound, with the rest of its session";
    case PlacedBy::soundInGroup:
      return "by its sound within its group; the camera clock placed the group";
    case PlacedBy::clock:
      return "by its device's clock alone";
    default:
      return "not placed";
  }
}

// Left edge and width of a span of the timeline, as fractions of the track,
// so that the page can scale the timeline to any width.
std::string place_style(double from, double length, double span) {
  // A clip that starts at 30 s and lasts 60 s in a span of 300 s gets left 10% and width 20%. The
  // span must be above zero, which align_report sees to.
  return "left:" + number(from / span * 100.0, 4) + "%;width:" + number(length / span * 100.0, 4) + "%";
}

// The attributes written here are the ones the script's field list reads. The browser turns
// data-shown-start into dataset.shownStart, so a new fact needs an entry in both places, and an
// attribute with an empty value gets no row in the details.
std::string clip_box(const AlignOutcome& outcome, const AlignClip& c, double span,
                     double nominalPxPerSecond) {
  // Ids, paths and device labels come from file and folder names, which may hold quotes or angle
  // brackets, so values are escaped before they enter the markup.
  auto attr = [](const char* name, const std::string& value) {
    return std::string(" data-") + name + "=\"" + xml_escape(value) + "\"";
  };
  // A synced clip shows its own score. One placed by clock shows the score of its best pair, if it
  // had one, so that a person can see how near it came; otherwise the text stays empty.
  const std::string score = c.status == ClipStatus::synced ? number(c.score, 1)
                            : c.bestMatch.empty()          ? ""
                                                           : number(c.facts.bestScore, 1);
  const std::string placed = placed_text(c.placedBy) + std::string(c.weak ? "; weak match" : "");
  std::string box =
      "<div class=\"clip " + std::string(status_name(c)) + " " + placed_class(c.placedBy) +
      (c.weak ? " weak" : "") + "\" style=\"" + place_style(c.start, c.duration, span) + "\"" +
      attr("start", number(c.start, 6)) + attr("duration", number(c.duration, 6)) + attr("id", c.id) +
      attr("path", c.path) + attr("device", c.device) + attr("status", status_text(c)) +
      attr("placed", placed) + attr("session", std::to_string(c.session)) +
      attr("timecode", timecode_text(c.start, timecode_rate(outcome, c))) +
      attr("shown-start", number(c.start, 3) + " s") + attr("shown-duration", number(c.duration, 3) + " s") +
      attr("score", score) + attr("match", c.bestMatch) + attr("media", media_text(c)) +
      attr("more", more_text(c)) + attr("reason", c.reason) + " title=\"" +
      xml_escape(c.id + " - " + placed + (c.reason.empty() ? "" : ": " + c.reason)) + "\">";
  // The number of points is set by the box's width at the page's first scale: 60 s at 0.2 pixels
  // per second allows 12. Zooming in stretches this outline and adds no detail, which keeps the
  // page small for long clips.
  box += envelope_svg(c.envelope, std::max(2.0, c.duration * nominalPxPerSecond));
  box += "<span class=\"name\">" + xml_escape(c.id) + "</span></div>";
  return box;
}

// Escapes heads and cells itself, so callers pass plain text; escaping it beforehand would show
// the entities on the page. Each row must have its cells in the order of heads, as nothing here
// matches or pads them.
std::string list_table(const std::vector<std::string>& heads,
                       const std::vector<std::vector<std::string>>& rows) {
  std::string html = "<table class=\"list\"><tr>";
  for (const std::string& h : heads) html += "<th>" + xml_escape(h) + "</th>";
  html += "</tr>";
  for (const auto& row : rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += "<td>" + xml_escape(cell) + "</td>";
    html += "</tr>";
  }
  return html + "</table>";
}

}  // namespace

std::string align_report(const AlignOutcome& outcome) {
  double end = 0.0;
  std::vector<std::string> devices;  // lanes in order of first appearance
  // These point into outcome.clips, which stays unchanged while the page is built.
  std::vector<const AlignClip*> placed, unplaced, leftOut;
  for (const AlignClip& c : outcome.clips) {
    // Left-out and unplaced clips leave the loop before end and devices are updated, so they
    // neither stretch the scale nor open a lane of their own.
    if (c.placedBy == PlacedBy::leftOut) {
      leftOut.push_back(&c);
      continue;
    }
    if (c.placedBy == PlacedBy::none) {
      unplaced.push_back(&c);
      continue;
    }
    placed.push_back(&c);
    end = std::max(end, c.start + c.duration);
    if (std::find(devices.begin(), devices.end(), c.device) == devices.end()) devices.push_back(c.device);
  }
  // The floor of 1 s keeps the division valid when no clip was placed and end is 0. The span below
  // adds 40 pixels' worth of time: 7000 s at 0.2 pixels per second gets 200 s more, 7200 in all.
  const double pxPerSecond = std::clamp(kTargetWidth / std::max(end, 1.0), kMinPxPerSecond, kMaxPxPerSecond);
  // Some room after the last clip, as at the page's first scale.
  const double span = std::max(end, 1.0) + 40.0 / pxPerSecond;

  std::size_t bySound = 0;
  // Adds 1 for each synced clip, whether its group was placed by sound or by clock. The other
  // placed clips went by camera clock alone, which is why the summary can subtract.
  for (const AlignClip* c : placed) bySound += c->status == ClipStatus::synced;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Timeline of " +
      std::to_string(outcome.clips.size()) + " files</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
  html += "<h1>Timeline</h1>\n<p class=\"summary\">" + std::to_string(outcome.clips.size()) +
          " files: " + std::to_string(bySound) + " synced by sound, " +
          std::to_string(placed.size() - bySound) + " placed by camera clock alone, " +
          std::to_string(unplaced.size()) + " not placed, " + std::to_string(leftOut.size()) + " left out; " +
          std::to_string(outcome.sessionCount) + " session" + (outcome.sessionCount == 1 ? "" : "s") +
          ".</p>\n";
  html +=
      "<p class=\"legend\"><span><i class=\"by-sound\"></i>by sound</span><span><i "
      "class=\"by-sound-in-group\"></i>by sound, group placed by camera clock</span><span><i "
      "class=\"by-clock\"></i>by camera clock</span><span><i class=\"weak\"></i>weak match (score under 2x "
      "minScore, no second match)</span></p>\n";
  html +=
      "<p class=\"zoom\"><button id=\"fit\">Fit to window</button><button id=\"zoom-in\">Zoom in</button>"
      "<button id=\"zoom-out\">Zoom out</button></p>\n";

  // The script reads data-label-width to tell the fixed label column from the track, since only
  // the track should grow or shrink on a zoom.
  html += "<div class=\"scroll\"><div id=\"timeline\" data-seconds=\"" + number(span, 6) +
          "\" data-label-width=\"" + std::to_string(kReportLabelWidth) + "\" style=\"width:100%\">\n";
  html += "<div class=\"ruler\"><div class=\"lane-label\">time</div><div class=\"track\">";
  const double step = tick_step(pxPerSecond);
  // The small slack still draws the tick that falls on end when end comes out a hair below a whole
  // step. With end 20 and a step of 5 the ticks are 0, 5, 10, 15 and 20.
  for (double t = 0.0; t <= end + 1e-9; t += step)
    html += "<span class=\"tick\" style=\"left:" + number(t / span * 100.0, 4) + "%\">" + clock_text(t) +
            "</span>";
  html += "</div></div>\n";

  // Each session's extent: a labelled bar under the ruler and a band
  // behind the lanes, over the track area only.
  std::string bars, bands;
  // Sessions are counted from 1, so the last number is sessionCount itself.
  for (std::int32_t s = 1; s <= outcome.sessionCount; ++s) {
    double from = 0.0, to = 0.0;
    bool any = false;
    for (const AlignClip* c : placed) {
      if (c->session != s) continue;
      // The first clip sets both ends. Taking the minimum against the starting 0 would make a
      // session that begins at 500 s reach back to the start of the timeline.
      from = any ? std::min(from, c->start) : c->start;
      to = any ? std::max(to, c->start + c->duration) : c->start + c->duration;
      any = true;
    }
    // A session without a placed clip has no extent, so it gets neither bar nor band.
    if (!any) continue;
    // The minimum width keeps a very short session visible when the scale is small.
    const std::string place = place_style(from, to - from, span) + ";min-width:2px";
    bars += "<span class=\"session-label\" style=\"" + place + "\">Session " + std::to_string(s) + "</span>";
    bands +=
        "<div class=\"session\" data-session=\"" + std::to_string(s) + "\" style=\"" + place + "\"></div>";
  }
  html += "<div class=\"ruler session-row\"><div class=\"lane-label\">sessions</div><div class=\"track\">" +
          bars + "</div></div>\n";
  // The bands' layer starts after the label column, so its percentages refer to the same width as
  // those of the clips in their tracks. It is written before the lanes so that they paint over it,
  // and the style turns off its pointer events so that clicks reach the boxes.
  html +=
      "<div class=\"lanes\" style=\"position:relative\"><div class=\"sessions\" "
      "style=\"position:absolute;top:0;bottom:0;left:" +
      std::to_string(kReportLabelWidth) + "px;right:0\">" + bands + "</div>\n";
  // Goes through all placed clips once per device; within a lane the boxes keep the order of the
  // request, and where two overlap the later one lies on top.
  for (const std::string& device : devices) {
    html += "<div class=\"lane\" data-device=\"" + xml_escape(device) +
            "\"><div class=\"lane-label\" title=\"" + xml_escape(device) + "\">" + xml_escape(device) +
            "</div><div class=\"track\">";
    for (const AlignClip* c : placed)
      if (c->device == device) html += clip_box(outcome, *c, span, pxPerSecond);
    html += "</div></div>\n";
  }
  html += "</div></div></div>\n";

  html +=
      "<section id=\"details\"><h2>Details</h2><div id=\"detail-body\">Click a clip to see its path, "
      "how it was placed, its score, best match, media facts and drift.</div></section>\n";

  html += "<section id=\"not-placed\"><h2>Not placed</h2>";
  if (unplaced.empty()) {
    html += "<p>None: every file that could be read has a place on the timeline.</p>";
  } else {
    // A clip without a best match has no pair whose score could be quoted, so its cell holds a
    // dash.
    std::vector<std::vector<std::string>> rows;
    for (const AlignClip* c : unplaced)
      rows.push_back({c->id, c->device, number(c->duration, 3) + " s",
                      c->bestMatch.empty() ? "-" : number(c->facts.bestScore, 1) + " with " + c->bestMatch,
                      c->reason});
    html += "<p>These clips matched nothing and no camera clock placed them; they are on no timeline.</p>" +
            list_table({"File", "Device", "Duration", "Best score", "Why"}, rows);
  }
  html += "</section>\n<section id=\"left-out\"><h2>Files left out</h2>";
  if (leftOut.empty()) {
    html += "<p>None: every file could be read.</p>";
  } else {
    std::vector<std::vector<std::string>> rows;
    // A left-out clip has only its id, path, device and reason filled in, so this table has no
    // column for duration or score.
    for (const AlignClip* c : leftOut) rows.push_back({c->id, c->path, c->reason});
    html += list_table({"File", "Path", "Why"}, rows);
  }
  // The script stands at the end of the body because it looks up the timeline, the buttons and the
  // clip boxes as soon as it runs; further up it would not find them.
  html += "</section>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
  return html;
}

}  // namespace velmo
