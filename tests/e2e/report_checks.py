"""The timeline page of `velmo align` as a browser lays it out.

`ReportMeasure` loads a copy of the page in headless Chromium with a small
script added at its end that measures every clip box, lane and session band
against the timeline's left edge, clicks the first box, and writes what it
found into the page, which the browser then prints (--dump-dom). It also
saves a screenshot of the page as it stands.

    m = ReportMeasure(find_chromium(), "out/report.html", "scratch", "page.png")
    m.boxes[0]["x"], m.lanes, m.px_per_second, m.not_placed, m.legend["weak"]
"""

import html
import json
import os
import re
import shutil
import subprocess

MEASURE = """
<script>
(function(){
  var timeline=document.getElementById('timeline'), left=timeline.getBoundingClientRect().left;
  function paint(e){var s=getComputedStyle(e);return s.backgroundImage+' '+s.backgroundColor;}
  var boxes=[].map.call(document.querySelectorAll('.clip'),function(b){
    var r=b.getBoundingClientRect();
    return {id:b.dataset.id, x:r.left-left, width:r.width, status:b.classList[1], classes:b.className,
            paint:paint(b), lane:b.closest('.lane').dataset.device, hasEnvelope:!!b.querySelector('svg polygon')};
  });
  var track=document.querySelector('.lane .track');
  function rows(id){
    return [].map.call(document.querySelectorAll('#'+id+' tr'),function(r){return r.textContent;}).slice(1);
  }
  var legend={};
  document.querySelectorAll('.legend i').forEach(function(i){legend[i.className]=paint(i);});
  var out={boxes:boxes,
    lanes:[].map.call(document.querySelectorAll('.lane'),function(l){return l.dataset.device;}),
    pxPerSecond:track?track.getBoundingClientRect().width/parseFloat(timeline.dataset.seconds):0,
    labelWidth:track?track.getBoundingClientRect().left-left:0,
    timelineWidth:timeline.getBoundingClientRect().width,
    sessions:document.querySelectorAll('.session').length,
    legend:legend, notPlaced:rows('not-placed'), leftOut:rows('left-out')};
  var first=document.querySelector('.clip');
  if(first)first.click();
  out.details=document.getElementById('detail-body').textContent;
  var pre=document.createElement('pre');pre.id='measure';pre.textContent=JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>
"""


def find_chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def _chromium(chromium, *args):
    # root cannot use the sandbox; no GPU on a build machine
    cmd = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
           "--no-first-run", "--window-size=1600,900", *args]
    return subprocess.run(cmd, capture_output=True, timeout=180, check=True)


class ReportMeasure:
    def __init__(self, chromium, page, scratch, screenshot):
        with open(page, encoding="utf-8") as f:
            text = f.read()
        os.makedirs(scratch, exist_ok=True)
        probe = os.path.join(scratch, "report-measured.html")
        with open(probe, "w", encoding="utf-8") as f:
            f.write(text.replace("</body>", MEASURE + "</body>"))
        dom = _chromium(chromium, "--dump-dom", "file://" + os.path.abspath(probe)).stdout.decode("utf-8")
        found = re.search(r'<pre id="measure">(.*?)</pre>', dom, re.S)
        assert found, "the page's measuring script did not run"
        m = json.loads(html.unescape(found.group(1)))
        self.boxes = m["boxes"]
        self.lanes = m["lanes"]
        self.px_per_second = m["pxPerSecond"]
        self.label_width = m["labelWidth"]
        self.sessions = m["sessions"]
        self.left_out = m["leftOut"]
        self.not_placed = m["notPlaced"]
        self.legend = m["legend"]
        self.timeline_width = m["timelineWidth"]
        self.details = m["details"]
        os.makedirs(os.path.dirname(screenshot), exist_ok=True)
        _chromium(chromium, "--screenshot=" + os.path.abspath(screenshot), "file://" + os.path.abspath(page))
