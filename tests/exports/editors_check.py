"""Shotcut and Kdenlive open velmo's projects as timelines, with clips on them.

Not part of the test suite: the two editors are hundreds of packages, so
`./run check-editors` installs them and runs this. The sample shoot is made
and aligned with `velmo align` as a person would; then for each project
  - melt renders it, and the render must not be silent;
  - its editor opens it on a virtual display (a fresh home folder each, so
    no setting of an earlier run counts), the window is grown to the screen
    and a screenshot is taken into --work;
  - the check fails when the timeline's part of the screenshot holds no
    block of clip colour, and for Kdenlive also when it reports loading
    fewer timeline clips than the project holds (it prints one line per
    clip it puts on its timeline).

    editors_check.py --velmo build/engine/velmo --work build/editors-check
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import wave
import xml.etree.ElementTree as ET

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCREEN = (1920, 1080)
# program, project, where its timeline's clips show (fractions of the screen:
# left, top, right, bottom), measured on each editor's first-run layout:
# Shotcut's window grown to the screen, Kdenlive's at the size it keeps
# (1044x759) whatever it is asked.
EDITORS = [("shotcut", "timeline.mlt", (0.07, 0.82, 1.0, 0.97)),
           ("kdenlive", "timeline.kdenlive", (0.09, 0.48, 0.34, 0.68))]
# The colours the two editors fill clips with under their default themes:
# Shotcut's and Kdenlive's blue for clips with pictures or sound, and
# Kdenlive's dark green for sound on its audio tracks.
CLIP_COLOURS = [((15, 90, 115), (45, 135, 180)), ((10, 45, 20), (25, 75, 45))]
MIN_BLOCK = (30, 12)  # pixels: smaller patches are buttons and icons


def show(program, project, png, wait):
    """Inside the virtual display: open, wait, grow the window, screenshot."""
    with open(png + ".log", "wb") as log:
        editor = subprocess.Popen([program, project], stdout=log, stderr=subprocess.STDOUT)
        try:
            time.sleep(wait)
            windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Shotcut|Kdenlive"],
                                     capture_output=True, text=True).stdout.split()
            for w in windows:
                subprocess.run(["xdotool", "windowmove", w, "0", "0", "windowsize", w, *map(str, SCREEN)])
            time.sleep(8)
            subprocess.run(["import", "-window", "root", png], check=True)
        finally:
            editor.terminate()
            try:
                editor.wait(10)
            except subprocess.TimeoutExpired:
                editor.kill()


def pixels(png):
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    width, height = map(int, subprocess.run(["identify", "-format", "%w %h", png], capture_output=True,
                                            text=True, check=True).stdout.split())
    return np.frombuffer(raw, np.uint8).reshape(height, width, 3)


def clip_blocks(png, area):
    """Blocks of clip colour at least MIN_BLOCK large in the area; clips
    side by side are kept apart by their borders."""
    image = pixels(png)
    height, width = image.shape[:2]
    left, top, right, bottom = area
    timeline = image[int(top * height):int(bottom * height), int(left * width):int(right * width)].astype(int)
    mask = np.zeros(timeline.shape[:2], bool)
    for low, high in CLIP_COLOURS:
        mask |= np.all((timeline >= low) & (timeline <= high), axis=2)
    mask_path = png + ".mask.pgm"
    with open(mask_path, "wb") as f:
        f.write(b"P5 %d %d 255\n" % (mask.shape[1], mask.shape[0]))
        f.write((mask * 255).astype(np.uint8).tobytes())
    out = subprocess.run(["convert", mask_path, "-define", "connected-components:verbose=true",
                          "-connected-components", "4", "null:"],
                         capture_output=True, text=True, check=True).stdout
    blocks = 0
    for line in out.splitlines():
        # "  12: 340x60+270+10 440.0,40.0 20400 gray(255)"
        m = re.match(r"\s*\d+: (\d+)x(\d+)\+\d+\+\d+ \S+ \d+ (\S+)", line)
        if m and m.group(3) in ("gray(255)", "srgb(255,255,255)", "white"):
            if int(m.group(1)) >= MIN_BLOCK[0] and int(m.group(2)) >= MIN_BLOCK[1]:
                blocks += 1
    return blocks


def timeline_entries(project):
    """How many clips the project puts on tracks."""
    root = ET.parse(project).getroot()
    clips = {p.get("id") for p in root.findall("producer") + root.findall("chain")
             if p.find("property[@name='velmo:clip']") is not None}
    on_tracks = {t.get("producer") for t in root.iter("track")}
    return sum(1 for p in root.findall("playlist") if p.get("id") in on_tracks
               for e in p.findall("entry") if e.get("producer") in clips)


def kdenlive_clips(log):
    """Kdenlive prints "qml: loaded clip: POSITION , ID: N , ..." as it puts
    each clip on its timeline (twice for some); the distinct ids count."""
    with open(log, encoding="utf-8", errors="replace") as f:
        return len(set(re.findall(r"qml: loaded clip:\s+\d+ , ID:\s+(\d+)", f.read())))


def melt_sounds(project, work):
    rendered = os.path.join(work, os.path.basename(project) + ".wav")
    p = subprocess.run(["melt", "-silent", "xml:" + project, "-consumer", f"avformat:{rendered}",
                        "ar=48000", "ac=1", "acodec=pcm_s16le", "vn=1"], capture_output=True, timeout=900)
    if p.returncode != 0:
        return False
    with wave.open(rendered) as w:
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return samples.size > 0 and np.abs(samples).max() > 1000


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--velmo")
    p.add_argument("--work")
    p.add_argument("--wait", type=float, default=45, help="seconds an editor gets to load")
    p.add_argument("--show", nargs=3, metavar=("PROGRAM", "PROJECT", "PNG"), help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.show:
        show(*args.show, args.wait)
        return 0

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    shoot, out = os.path.join(work, "shoot"), os.path.join(work, "velmo-out")
    subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_shoot.py"), "--preset", "demo",
                    "--out", shoot, "--folders", "--quiet"], check=True)
    aligned = subprocess.run([os.path.abspath(args.velmo), "align", shoot, "--out", out],
                             capture_output=True, text=True)
    if aligned.returncode != 0:
        print(aligned.stderr, file=sys.stderr)
        return 1

    failures = []
    for program, name, area in EDITORS:
        project = os.path.join(out, name)
        expected = timeline_entries(project)
        png = os.path.join(work, program + ".png")
        home = os.path.join(work, "home-" + program)
        os.makedirs(home)
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 %dx%dx24" % SCREEN, "dbus-run-session", "--",
                        sys.executable, os.path.abspath(__file__), "--wait", str(args.wait),
                        "--show", program, project, png],
                       env=dict(os.environ, HOME=home), check=True, timeout=args.wait + 120)
        blocks = clip_blocks(png, area)
        line = f"{program:9} {name:18} clips in the project {expected:3}, clip blocks on screen {blocks:3}"
        ok = blocks > 0 and expected > 0
        if program == "kdenlive":
            loaded = kdenlive_clips(png + ".log")
            line += f", clips Kdenlive loaded {loaded:3}"
            ok = ok and loaded == expected
        played = melt_sounds(project, work)
        line += ", melt plays it" if played else ", melt FAILED"
        print(line + f"  ({png})")
        if not (ok and played):
            failures.append(program)
    if failures:
        print("no timeline with clips in: " + ", ".join(failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
