"""Checks of the scene recipe (tools/make_scene.py) that would catch a wrong
truth: where a click lies after path, colour, drift and cutting; what two
clips share; loops that repeat exactly; the same files for the same seed."""

import hashlib
import json
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))

from scene_recipe import build, dsp, music, render, truth  # noqa: E402
from scene_recipe.dsp import FS  # noqa: E402
from scene_recipe.plan import SPEED_OF_SOUND, Device, Path, Placement, Roll, Room, Session, Source  # noqa: E402


def clicks_session(times, length, distance):
    """A room holding only band-limited clicks at the given times, heard
    from distance with no reflections and no reverb."""
    x = np.zeros(int(length * FS))
    for t in times:
        dsp.impulse(x, t * FS, 1.0, cutoff=8000)
    room = Room("box", 0, 0, 0, diffuse=0.0, main="clicks")
    room.sources.append(Source("clicks", "clap", x, np.zeros(3)))
    pl = Placement("box", np.array([distance, 0.0, 0.0]), paths={"clicks": Path(1.0, [])})
    s = Session(length)
    s.rooms["box"] = room
    s.places["DEV"] = pl
    return s


def peaks(y, near):
    """Sub-sample positions of the biggest peak near each expected index."""
    out = []
    for k in near:
        i0 = int(round(k))
        w = y[i0 - 20:i0 + 21]
        i = int(np.argmax(w))
        a, b, c = w[i - 1], w[i], w[i + 1]
        out.append(i0 - 20 + i + 0.5 * (a - c) / (a - 2 * b + c))
    return np.array(out)


class TrueStartUnderDrift(unittest.TestCase):
    def test_a_click_lies_where_the_truth_says(self):
        """Through path delay, colour, resampling and cutting, a click
        emitted at time t sits at sample (t + delay - start) * rate / (1 + drift)."""
        rng = np.random.default_rng(5)
        times = np.sort(rng.uniform(3.0, 19.0, 12))
        for rate, ppm, channels in [(48000, 0.0, 1), (44100, 0.0, 2), (48000, 45.0, 2), (44100, -60.0, 1),
                                    (48000, -50.0, 1)]:
            with self.subTest(rate=rate, ppm=ppm):
                s = clicks_session(times, 22.0, 3.1)
                s.rolls["DEV"] = [Roll(2.3137, 20.5)]
                dev = Device("DEV", "camera", "wav", rate=rate, channels=channels, drift=ppm, snr=90.0,
                             band=(20.0, 19000.0, 0.0, 4000.0))
                got = []
                rngs = {"DEV": np.random.default_rng(1), "room:box": np.random.default_rng(2)}
                render.render_room(s, s.rooms["box"], {"DEV": dev}, rngs,
                                   render.room_masks(s.rooms["box"])[0], got.append)
                data, start = render.cut(got[0], dev, s.rolls["DEV"][0], rngs["DEV"])
                delay = got[0].delays["clicks"]
                self.assertAlmostEqual(delay, 3.1 / SPEED_OF_SOUND, places=9)
                want = (times + delay - start) * rate / (1 + ppm * 1e-6)
                found = peaks(np.abs(data[:, 0]), want)
                self.assertLess(np.max(np.abs(found - want)), 0.1, f"{found - want}")


class Shares(unittest.TestCase):
    def test_shares_follow_overlap_sound_rooms_and_devices(self):
        fps = FS // dsp.FRAME
        full = np.zeros(40 * fps, bool)
        full[0:10 * fps] = full[20 * fps:30 * fps] = True
        masks = {(1, "a"): (full, full), (1, "b"): (full, full)}

        def clip(cid, dev, a, b, room="a", muted=False):
            return {"id": cid, "device": dev, "_where": (1, room), "_a": a, "_b": b, "duration": b - a,
                    "muted": muted}

        clips = [clip("x", "X", 0, 30), clip("y", "Y", 5, 25), clip("short", "Y", 26, 28),
                 clip("same-device", "X", 31, 39), clip("next-door", "Z", 0, 30, room="b"),
                 clip("muted", "W", 0, 30, muted=True), clip("silence", "V", 11, 19)]
        truth.fill_shares(clips, masks)
        by = {c["id"]: c for c in clips}
        cases = [  # (clip, other, seconds shared or None when absent)
            ("x", "y", 10.0), ("x", "short", 2.0), ("x", "same-device", None), ("x", "next-door", None),
            ("x", "muted", 0.0), ("x", "silence", 0.0), ("y", "silence", 0.0),
        ]
        for a, b, want in cases:
            with self.subTest(a=a, b=b):
                self.assertEqual(by[a]["shares"].get(b), want)
                self.assertEqual(by[b]["shares"].get(a), want)
        status = {c["id"]: c["expectedStatus"] for c in clips}
        self.assertEqual(status, {"x": "synced", "y": "synced", "short": "notSynced", "same-device": "notSynced",
                                  "next-door": "notSynced", "muted": "notSynced", "silence": "notSynced"})


class Loops(unittest.TestCase):
    def test_loops_repeat_exactly_and_only_at_the_common_period(self):
        n = 30 * FS
        y = music.loops(np.random.default_rng(3), n, (2.0, 3.0))
        p = 6 * FS
        self.assertEqual(np.max(np.abs(y[p:] - y[:-p])), 0.0)
        for q in (2 * FS, 3 * FS):
            self.assertGreater(np.max(np.abs(y[q:] - y[:-q])), 0.01)


def digest(folder):
    """Hashes of the media and of the truth without its folder."""
    with open(os.path.join(folder, "truth.json")) as f:
        doc = json.load(f)
    out = {}
    for c in doc["clips"]:
        with open(c["path"], "rb") as f:
            out[c["id"]] = hashlib.sha256(f.read()).hexdigest()
        c["path"] = os.path.relpath(c["path"], folder)
    out["truth"] = hashlib.sha256(json.dumps(doc, sort_keys=True).encode()).hexdigest()
    return out


class WholeScene(unittest.TestCase):
    def test_same_kind_and_seed_make_the_same_files_that_probe_as_the_truth_says(self):
        with tempfile.TemporaryDirectory() as tmp:
            a, b = os.path.join(tmp, "a"), os.path.join(tmp, "b")
            build.build("early-reflections", 1, a, quiet=True)
            build.build("early-reflections", 1, b, quiet=True)
            self.assertEqual(digest(a), digest(b))
            self.assertEqual(build.check(a), [])


if __name__ == "__main__":
    unittest.main()
