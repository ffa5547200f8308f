"""Drifting clips stay where they belong in melt's render of the .mlt.

Three sound clips (ten minutes each, or --seconds) on three devices: a reference at speed 1, one
whose clock ran 100 ppm slow and one 40 ppm fast. Each is silent but for
short bursts of its own noise at the start, middle and end; the result
document places every clip so that the bursts of all three should sound at
the same moments on the timeline. melt renders the exported .mlt, and the
lag of each burst in the render against its noise where the clip was placed
(after the rounding of the clip's start to a frame, read from the playlist)
must stay within 1 ms.

    drift_render_test.py --velmo build/engine/velmo --work build/tests/exports [--seconds 600]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import unittest
import wave
import xml.etree.ElementTree as ET

import numpy as np

import melt_render

VELMO = None
WORK = None
RATE = 48000
FPS = 25
SECONDS = 600.0  # of every clip
BURST = 0.5  # seconds of noise per burst
TOLERANCE = 0.001  # seconds
# id, drift ppm, start on the timeline (deliberately off the frame grid)
CLIPS = [("reference.wav", 0.0, 0.0), ("slow.wav", 100.0, 0.0137), ("fast.wav", -40.0, 0.5219)]


def bursts():
    """Where the bursts sound, seconds into each clip's stretch of the timeline."""
    return [2.0, SECONDS / 2, SECONDS - 3.0]


def noise(seed):
    """A burst of noise below 4 kHz, tapered, and a function that reads it at
    any time (seconds from its start) by linear interpolation."""
    n = int(BURST * RATE)
    rng = np.random.default_rng(seed)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    spectrum[np.fft.rfftfreq(n, 1 / RATE) > 4000] = 0
    burst = np.fft.irfft(spectrum, n) * np.hanning(n)
    burst *= 0.3 / np.abs(burst).max()
    return burst, lambda t: np.interp(t * RATE, np.arange(n), burst, left=0.0, right=0.0)


def make_clip(path, index, drift):
    """The clip's moment t lies at its start + t * (1 + drift): a burst meant
    for timeline second T (from the clip's start) sits at T / (1 + drift)."""
    samples = np.zeros(int(SECONDS * RATE))
    for b, at in enumerate(bursts()):
        _, read = noise(10 * index + b)
        first = int(at / (1 + drift * 1e-6) * RATE) - RATE // 100
        k = np.arange(first, first + int(BURST * RATE) + RATE // 50)
        samples[k] = read(k / RATE * (1 + drift * 1e-6) - at)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(np.round(samples * 32767).astype("<i2").tobytes())


def documents(folder):
    clips, request = [], []
    for name, drift, start in CLIPS:
        path = os.path.join(folder, name)
        request.append({"id": name, "path": path, "device": name})
        clips.append({"id": name, "path": path, "device": name, "start": start, "session": 1,
                      "sessionStart": start, "duration": SECONDS, "status": "synced", "score": 30,
                      "hasVideo": False,
                      "media": {"fps": 0, "width": 0, "height": 0, "audioChannels": 1,
                                "audioRate": RATE},
                      "envelope": [], "drift": drift})
    result = {"clips": clips, "sessionCount": 1, "syncedCount": 3, "failedCount": 0, "seconds": 1}
    return result, {"clips": request}


def lag(rendered, expected):
    """Seconds by which rendered trails expected, to a fraction of a sample."""
    size = 1 << int(np.ceil(np.log2(2 * len(expected))))
    c = np.fft.irfft(np.fft.rfft(rendered, size) * np.conj(np.fft.rfft(expected, size)), size)
    k = int(np.argmax(c))
    y0, y1, y2 = c[k - 1], c[k], c[(k + 1) % size]
    k = k - size if k > size // 2 else k
    return (k + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2)) / RATE


def clip_frames(root):
    """The first frame of each clip on the timeline, from the playlists."""
    producers = {}
    for clip in root.findall("producer") + root.findall("chain"):
        for p in clip.iter("property"):
            if p.get("name") == "velmo:clip":
                producers[clip.get("id")] = p.text
    frames = {}
    for playlist in root.iter("playlist"):
        at = 0
        for item in playlist:
            if item.tag == "blank":
                at += int(item.get("length"))
            elif item.tag == "entry":
                if item.get("producer") in producers:
                    frames[producers[item.get("producer")]] = at
                at += int(item.get("out")) - int(item.get("in")) + 1
    return frames


class DriftInTheRender(unittest.TestCase):
    def test_every_burst_sounds_within_a_millisecond_of_its_place(self):
        folder = os.path.join(WORK, f"drift-render-{SECONDS:g}s")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for index, (name, drift, _start) in enumerate(CLIPS):
            make_clip(os.path.join(folder, name), index, drift)
        result, request = documents(folder)
        for name, doc in (("result.json", result), ("request.json", request)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                json.dump(doc, f)
        out = subprocess.run([VELMO, "export", os.path.join(folder, "result.json"),
                              os.path.join(folder, "request.json"), "--to", "mlt"],
                             capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
        project = os.path.join(folder, "timeline.mlt")
        rendered_path = os.path.join(folder, "render.wav")
        p = melt_render.render(project, rendered_path, RATE, timeout=240)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace")[-2000:])
        with wave.open(rendered_path) as w:
            rendered = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2") / 32768.0
        frames = clip_frames(ET.parse(project).getroot())
        for index, (name, drift, start) in enumerate(CLIPS):
            # the clip's moment 0 plays at its frame instead of its start
            rounding = frames[name] / FPS - start
            for b, at in enumerate(bursts()):
                with self.subTest(clip=name, burst_at=at):
                    burst, _ = noise(10 * index + b)
                    first = int(round((start + at) * RATE))
                    window = rendered[first - RATE // 50:first - RATE // 50 + len(burst) + RATE // 25]
                    expected = np.zeros(len(window))
                    expected[RATE // 50:RATE // 50 + len(burst)] = burst
                    error = lag(window, expected) - rounding
                    print(f"{name:14} {drift:+6.0f} ppm at {at:6.1f} s: {error * 1000:+.3f} ms",
                          file=sys.stderr)
                    self.assertLessEqual(abs(error), TOLERANCE)


def main():
    global VELMO, WORK, SECONDS
    p = argparse.ArgumentParser()
    p.add_argument("--velmo", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--seconds", type=float, default=SECONDS)
    args, rest = p.parse_known_args()
    VELMO, WORK, SECONDS = os.path.abspath(args.velmo), os.path.abspath(args.work), args.seconds
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
