"""End-to-end tests: the built velmo on generated multi-device shoots.

Each test class makes its shoot once (tools/make_shoot.py, reused while the
generator is unchanged), runs `velmo sync --stdin` on it and checks the result
document against the shoot's truth: statuses, sessions, relative starts within
2 ms for clips synced by sound, media facts as ffprobe sees the files, and the
document's shape and order. `velmo export` then writes each result's
timelines for editors, and every clip must sit where the result placed it in
each of them. CTest runs one class per test.

    e2e_test.py --velmo build/engine/velmo --source . --work build/e2e DemoShoot
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import unittest

from export_checks import read_exports
from result_checks import parse_document, reading_lines, stderr_lines
from shoot_fixture import Paths, Shoot, export, sync

PATHS = None
SYNC_TOLERANCE = 0.002  # seconds: four samples of the 2000-per-second analysis signal
# Clocks come from whole seconds (movie creation times, file modification
# times), so a clip placed by its device's clock lands within a second.
CLOCK_TOLERANCE = 1.0
# The refined mode's goals for clips that overlap by MIN_OVERLAP or more.
REFINED_TOLERANCE = 0.001
REFINED_MEDIAN = 0.0001
MIN_OVERLAP = 10.0


def without_run_time(out):
    """The document without its "seconds", the one value that differs between runs."""
    return re.sub(rb',"seconds":[^}]*}', b"}", out)


class ShootTest(unittest.TestCase):
    preset = None
    seed = 1
    request_options = None

    @classmethod
    def setUpClass(cls):
        cls.shoot = Shoot.make(PATHS, cls.preset, cls.seed)
        cls.request = dict(cls.shoot.request)
        if cls.request_options:
            cls.request["options"] = cls.request_options
        cls.code, cls.out, cls.err = sync(PATHS.velmo, cls.request)

    def document(self):
        self.assertEqual(self.code, 0, self.err.decode(errors="replace")[-2000:])
        return parse_document(self.out, self.request)

    def clip(self, doc, clip_id):
        return next(c for c in doc["clips"] if c["id"] == clip_id)

    def check_synced_offsets(self, doc):
        """Every synced clip sits where it was recorded, relative to the first
        synced clip of its session."""
        anchors = {}
        for c in doc["clips"]:
            if c["status"] != "synced":
                continue
            ref = anchors.setdefault(c["session"], c)
            placed = c["start"] - ref["start"]
            real = self.shoot.by_id[c["id"]]["trueStart"] - self.shoot.by_id[ref["id"]]["trueStart"]
            with self.subTest(clip=c["id"], against=ref["id"]):
                self.assertAlmostEqual(placed, real, delta=SYNC_TOLERANCE)

    def check_expectations(self, doc):
        for c in doc["clips"]:
            t = self.shoot.by_id[c["id"]]
            with self.subTest(clip=c["id"]):
                if t["expectedStatus"] != "either":
                    self.assertEqual(c["status"], t["expectedStatus"])
                self.assertEqual(c["session"], t["expectedSession"])

    def check_media(self, doc):
        """Facts as ffprobe reports them for the written files."""
        for c in doc["clips"]:
            t = self.shoot.by_id[c["id"]]
            want, got = t["media"], c["media"]
            with self.subTest(clip=c["id"]):
                self.assertEqual(c["hasVideo"], want["hasVideo"])
                self.assertEqual((got["width"], got["height"]), (want["width"], want["height"]))
                self.assertAlmostEqual(got["fps"], want["fps"], delta=0.01)
                self.assertEqual(got["audioChannels"], want["audioChannels"])
                self.assertEqual(got["audioRate"], want["audioRate"])
                self.assertAlmostEqual(c["duration"], t["duration"], delta=0.1)
                # one loudness value per tenth of a second of sound
                self.assertAlmostEqual(len(c["envelope"]), t["duration"] * 10, delta=2)

    def test_exports_place_every_synced_clip_at_its_start(self):
        """Each export holds every clip placed on a timeline, at its start
        within half a step of the format (a frame, or a sample for the .otio
        sound), and no unsynced clip."""
        if self.preset is None:
            self.skipTest("no shoot")
        doc = self.document()
        folder = os.path.join(PATHS.work, f"exports-{self.preset}")
        formats = read_exports(export(PATHS.velmo, doc, self.request, folder), doc["sessionCount"])
        origins = {}
        for c in doc["clips"]:
            if c["status"] != "unsynced":
                origins[c["session"]] = min(origins.get(c["session"], c["start"]), c["start"])
        for name, sessions in formats.items():
            for c in doc["clips"]:
                kinds = (["video"] if c["hasVideo"] else []) + ["audio"]
                for kind in kinds:
                    with self.subTest(format=name, clip=c["id"], kind=kind):
                        got = sessions.get(c["session"], {}).get((c["id"], kind))
                        if c["status"] == "unsynced":
                            self.assertIsNone(got)
                            continue
                        position, length, unit = got
                        self.assertLessEqual(abs(position - (c["start"] - origins[c["session"]])),
                                             unit / 2 + 1e-9)
                        # a drift stretches the clip when it moves it by a tenth of a frame
                        drift = c.get("drift", 0) * 1e-6
                        warped = abs(drift) * c["duration"] >= 0.1 / sequence_fps(doc, c["session"])
                        stretched = c["duration"] * (1 + drift) if warped else c["duration"]
                        self.assertLessEqual(abs(length - stretched), unit / 2 + 1e-9)

    def check_progress(self, n):
        lines = stderr_lines(self.err)
        reading_lines(lines, n)
        self.assertEqual(lines[-1], "PROGRESS Building timeline")
        self.assertFalse([line for line in lines if line.startswith("ERROR")])
        return lines


def sequence_fps(doc, session):
    """The most common frame rate of the session's video clips (the first in
    request order on a tie), 25 without video: the rate of its sequence."""
    rates = [c["media"]["fps"] for c in doc["clips"]
             if c["session"] == session and c["status"] != "unsynced" and c["hasVideo"]]
    return max(rates, key=rates.count) if rates else 25.0


class DemoShoot(ShootTest):
    """Every container and codec, ten devices, one session, all in sync."""
    preset = "demo"

    def test_every_clip_synced_in_request_order(self):
        doc = self.document()
        self.assertTrue(all(t["expectedStatus"] == "synced" for t in self.shoot.truth))
        self.check_expectations(doc)
        self.assertEqual(doc["sessionCount"], 1)

    def test_relative_starts_match_the_truth(self):
        self.check_synced_offsets(self.document())

    def test_media_facts_match_the_files(self):
        self.check_media(self.document())

    def test_melt_plays_the_mlt_export(self):
        if shutil.which("melt") is None:
            self.skipTest("melt is not installed")
        doc = self.document()
        folder = export(PATHS.velmo, doc, self.request, os.path.join(PATHS.work, "exports-melt"))
        rendered = os.path.join(folder, "window.wav")
        # two seconds where every device is recording
        p = subprocess.run(["melt", "-silent", os.path.join(folder, "timeline.mlt"), "in=1000", "out=1050",
                            "-consumer", f"avformat:{rendered}", "vn=1"], capture_output=True, timeout=600)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace")[-2000:])
        self.assertNotIn(b"failed", p.stderr)
        self.assertGreater(os.path.getsize(rendered), 48000 * 2 * 2)

    def test_refine_false_gives_the_default_document(self):
        code, out, err = sync(PATHS.velmo, dict(self.request, options={"refine": False}))
        self.assertEqual(code, 0, err.decode(errors="replace")[-2000:])
        self.assertEqual(without_run_time(out), without_run_time(self.out))
        self.assertEqual(err, self.err)

    def test_refined_mode_syncs_every_clip_as_exactly(self):
        request = dict(self.request, options={"refine": True})
        code, out, err = sync(PATHS.velmo, request)
        self.assertEqual(code, 0, err.decode(errors="replace")[-2000:])
        doc = parse_document(out, request)
        self.check_expectations(doc)
        self.check_synced_offsets(doc)
        # one audio group: every clip placed relative to every other by sound
        self.assertEqual({c["group"] for c in doc["clips"]}, {1})

    def test_progress_on_standard_error(self):
        lines = self.check_progress(len(self.request["clips"]))
        names = {line.rsplit(": ", 1)[1] for line in lines if line.startswith("PROGRESS Reading")}
        self.assertEqual(names, {c["id"] for c in self.request["clips"]})
        self.assertTrue(any(line.startswith("PROGRESS Matching 1 of ") for line in lines))


class DriftShoot(ShootTest):
    """Takes of several minutes from devices whose clocks drift (+50, -30 and
    +120 ppm against a recorder), in the refined mode: every two clips that
    overlap agree with the truth at both ends of their overlap, and each
    clip's drift is its device's against the others."""
    preset = "drift"
    request_options = {"refine": True}
    END_TOLERANCE = 0.001  # seconds
    DRIFT_TOLERANCE = 0.5  # ppm

    def placed(self, clip, when):
        """Where the document puts the moment of a clip that truly lies at
        `when` on the shoot's timeline."""
        t = self.shoot.by_id[clip["id"]]
        own = (when - t["trueStart"]) / (1.0 + t["drift"] * 1e-6)
        return clip["start"] + own * (1.0 + clip["drift"] * 1e-6)

    def test_every_clip_synced(self):
        doc = self.document()
        self.check_expectations(doc)
        self.assertEqual(doc["syncedCount"], len(doc["clips"]))

    def test_overlapping_clips_agree_at_both_ends(self):
        doc = self.document()
        for i, a in enumerate(doc["clips"]):
            for b in doc["clips"][i + 1:]:
                ta, tb = self.shoot.by_id[a["id"]], self.shoot.by_id[b["id"]]
                lo = max(ta["trueStart"], tb["trueStart"])
                hi = min(ta["trueStart"] + ta["duration"] * (1 + ta["drift"] * 1e-6),
                         tb["trueStart"] + tb["duration"] * (1 + tb["drift"] * 1e-6))
                if hi - lo < 10.0:
                    continue
                for when in (lo, hi):
                    with self.subTest(a=a["id"], b=b["id"], at=when):
                        self.assertAlmostEqual(self.placed(b, when) - self.placed(a, when), 0.0,
                                               delta=self.END_TOLERANCE)

    def test_drifts_are_the_devices(self):
        doc = self.document()
        ref = doc["clips"][0]
        for c in doc["clips"]:
            want = self.shoot.by_id[c["id"]]["drift"] - self.shoot.by_id[ref["id"]]["drift"]
            with self.subTest(clip=c["id"]):
                self.assertAlmostEqual(c["drift"] - ref["drift"], want, delta=self.DRIFT_TOLERANCE)


class TwoSessions(ShootTest):
    """The same devices morning and afternoon: two sessions, the morning
    first although the afternoon is listed first, laid out with the gap."""
    preset = "two-sessions"
    request_options = {"sessionGap": 120}

    def test_sessions_in_clock_order_with_the_gap(self):
        doc = self.document()
        self.check_expectations(doc)
        self.check_synced_offsets(doc)
        self.assertEqual(doc["sessionCount"], 2)
        first = [c for c in doc["clips"] if c["session"] == 1]
        span = max(c["start"] + c["duration"] for c in first) - min(c["start"] for c in first)
        for c in doc["clips"]:
            if c["session"] == 2:
                self.assertAlmostEqual(c["start"], span + 120 + c["sessionStart"], delta=1e-6)


class ByClock(ShootTest):
    """Clips nobody else heard: placed by their device's clock, or appended
    after the session when their device has no clock in it."""
    preset = "by-clock"

    def test_single_clips_placed_by_their_device_clocks(self):
        doc = self.document()
        self.check_expectations(doc)
        self.check_synced_offsets(doc)
        ref = self.clip(doc, "A001.MP4")
        for clip_id in ("A002.MP4", "ZOOM0002.WAV"):
            c = self.clip(doc, clip_id)
            real = self.shoot.by_id[clip_id]["trueStart"] - self.shoot.by_id["A001.MP4"]["trueStart"]
            with self.subTest(clip=clip_id):
                self.assertAlmostEqual(c["start"] - ref["start"], real, delta=CLOCK_TOLERANCE)
                self.assertEqual(c["score"], 0)
        memo = self.clip(doc, "MEMO.m4a")
        others_end = max(c["start"] + c["duration"] for c in doc["clips"] if c is not memo)
        self.assertAlmostEqual(memo["start"], others_end + 1.0, delta=1e-6)

    def test_debug_log_traces_joins_and_clock_placement(self):
        code, out, err = sync(PATHS.velmo, self.request, env_extra={"VELMO_DEBUG": ""})
        self.assertEqual(code, 0)
        # the log only traces: the placement is the same as without it
        self.assertEqual(parse_document(out, self.request)["clips"],
                         parse_document(self.out, self.request)["clips"])
        lines = stderr_lines(err)
        self.assertEqual(len([line for line in lines if line.startswith("join: ")]), 2)
        self.assertEqual(lines.count("group of 1 joins shoot 1 by camera clock"), 2)
        self.assertFalse([line for line in stderr_lines(self.err) if not line.startswith("PROGRESS ")])

    def test_without_clock_placement_singles_follow_in_clock_order(self):
        request = dict(self.request, options={"placeUnsyncedByTime": False})
        code, out, err = sync(PATHS.velmo, request)
        self.assertEqual(code, 0, err.decode(errors="replace")[-2000:])
        doc = parse_document(out, request)
        singles = ["A002.MP4", "ZOOM0002.WAV", "MEMO.m4a"]
        end = max(c["start"] + c["duration"] for c in doc["clips"] if c["id"] not in singles)
        for clip_id in singles:  # recorded in this order, so appended in it
            c = self.clip(doc, clip_id)
            with self.subTest(clip=clip_id):
                self.assertEqual(c["status"], "unsynced")
                self.assertAlmostEqual(c["start"], end + 1.0, delta=1e-6)
            end = c["start"] + c["duration"]


class SameDevice(ShootTest):
    """Two overlapping clips under one device label: the recorder matches both,
    but only one may join it; the other is not placed on top of it."""
    preset = "same-device"

    def test_overlap_of_one_device_is_refused(self):
        doc = self.document()
        self.check_expectations(doc)
        self.check_synced_offsets(doc)
        cams = [self.clip(doc, "A001.MP4"), self.clip(doc, "A002.MP4")]
        self.assertEqual(sorted(c["status"] for c in cams), ["synced", "unsynced"])
        a, b = sorted(cams, key=lambda c: c["start"])
        self.assertLessEqual(a["start"] + a["duration"] - b["start"], 1.0)


class QuietAndShort(ShootTest):
    """Digital silence and clips under two seconds are never matched; a short
    camera clip still finds its place by the camera's clock."""
    preset = "quiet-and-short"

    def test_silent_and_short_clips(self):
        doc = self.document()
        self.check_expectations(doc)
        self.check_synced_offsets(doc)
        self.check_media(doc)
        silent = self.clip(doc, "MIX_01.WAV")
        self.assertEqual(set(silent["envelope"]), {-100})
        short = self.clip(doc, "A002.MOV")
        real = self.shoot.by_id["A002.MOV"]["trueStart"] - self.shoot.by_id["A001.MOV"]["trueStart"]
        self.assertAlmostEqual(short["start"] - self.clip(doc, "A001.MOV")["start"], real,
                               delta=CLOCK_TOLERANCE)


class RefinedShoot(ShootTest):
    """The refined mode on a shoot made to trip the default one: every clip
    that shares sound with the others synced, none joined wrongly, and every
    pair of synced clips that overlap for MIN_OVERLAP seconds placed within
    REFINED_TOLERANCE of the truth, with a median error of REFINED_MEDIAN."""
    request_options = {"refine": True}

    def pair_errors(self, doc):
        errors = []
        synced = [c for c in doc["clips"] if c["status"] == "synced"]
        for i, a in enumerate(synced):
            for b in synced[i + 1:]:
                ta, tb = self.shoot.by_id[a["id"]], self.shoot.by_id[b["id"]]
                overlap = (min(ta["trueStart"] + ta["duration"], tb["trueStart"] + tb["duration"])
                           - max(ta["trueStart"], tb["trueStart"]))
                if a["session"] != b["session"] or overlap < MIN_OVERLAP:
                    continue
                placed = b["start"] - a["start"]
                errors.append((abs(placed - (tb["trueStart"] - ta["trueStart"])), a["id"], b["id"]))
        return errors

    def test_every_clip_in_place(self):
        doc = self.document()
        self.check_expectations(doc)
        errors = self.pair_errors(doc)
        self.assertTrue(errors)
        for error, a, b in errors:
            with self.subTest(pair=f"{a} <-> {b}"):
                self.assertLessEqual(error, REFINED_TOLERANCE)
        self.assertLessEqual(statistics.median(e for e, _, _ in errors), REFINED_MEDIAN)

    def test_groups_residuals_and_drifts(self):
        doc = self.document()
        for c in doc["clips"]:
            with self.subTest(clip=c["id"]):
                # all the shoot's clips hear each other: one audio group
                self.assertEqual(c["group"], 1)
                self.assertLess(c["residual"], REFINED_TOLERANCE * 1000)
                # no device of these shoots drifts, so no clip may carry a rate
                self.assertEqual(self.shoot.by_id[c["id"]]["drift"], 0.0)
                self.assertEqual(c["drift"], 0)


class BriefOverlaps(RefinedShoot):
    """Takes that overlap the next take for 8 to 20 seconds only."""
    preset = "brief-overlaps"


class FarMicrophone(RefinedShoot):
    """A microphone whose reflections are louder than its direct sound."""
    preset = "far-mic"


class LoopedMusic(RefinedShoot):
    """A camera take that hears nothing but a 20-second loop. On this seed
    the default mode puts it three periods (60 s) away from the truth."""
    preset = "looped-music"
    seed = 4


class InvertedPolarity(RefinedShoot):
    """A lavalier wired the wrong way round, its later take overlapping a
    camera take only briefly."""
    preset = "polarity"


def judged(shoot):
    """The accuracy sweep's module and both modes' numbers on one shoot."""
    sys.path.insert(0, os.path.join(PATHS.source, "bench", "accuracy"))
    import accuracy

    numbers = {}
    for mode in accuracy.MODES:
        result, joins, _, _ = accuracy.run_velmo(PATHS.velmo, shoot.request, mode)
        numbers[mode] = accuracy.judge(result, joins, shoot.by_id)
    return accuracy, numbers


class RandomShoots(unittest.TestCase):
    """Shoots drawn at random that hold what the refined mode is for:
    drifting clocks, the timeline keeping the time of one that drifts
    (seed 3, judged on that clock); a far microphone whose reflection is
    louder than its direct sound, 20 ms off in the default mode (seed 5);
    the same on a device 114 ppm fast, whose drift blurs the full-length
    peaks so that only its drift windows show the direct sound (seed 81);
    a lone drifting pair whose full-length peak drift blurred out of
    several reflections, 15 ms off the direct sound its windows hold (seed
    100); a camera 89 ppm slow whose windows show a line only when read
    near its rate, which then outweighs its three pairs that drift blurs,
    2.9 ms off without it (seed 28); and a microphone whose reflections 4
    and 29 ms late beat its direct sound, confirmed by three other devices
    though its own sound barely shows the repeat, 29 ms off in the default
    mode (seed 67). Two more, where four other devices hold a far
    microphone's direct sound but one pair shows it only faintly, under the
    share an echo needs: a reflection 28 ms early (seed 874) and a camera
    4.9 ms early whose fourth pair shows its direct sound at 0.3996 of its
    best (seed 985); such a pair must not speak against the move. By the
    accuracy sweep's judgement the refined mode must do no worse than the
    default and place every judged pair within a millisecond."""
    seeds = (3, 5, 28, 67, 81, 100, 874, 985)

    def test_refined_mode_is_never_worse(self):
        for seed in self.seeds:
            with self.subTest(seed=seed):
                accuracy, numbers = judged(Shoot.make(PATHS, "random", seed))
                self.assertEqual(accuracy.worse(numbers["refine"], numbers["default"]), [])
                self.assertLessEqual(numbers["refine"]["worstMs"], 1.0)

    def test_the_clocks_refuse_a_chance_match(self):
        """Two clips that share no sound, matched by chance at score 15
        though their cameras' clocks, which two other takes tie together,
        put them five hours apart (seed 146): the default mode joins them,
        the refined mode leaves them to their clocks."""
        accuracy, numbers = judged(Shoot.make(PATHS, "random", 146))
        self.assertEqual(accuracy.worse(numbers["refine"], numbers["default"]), [])
        self.assertEqual(numbers["default"]["falseJoins"], 2)
        self.assertEqual(numbers["refine"]["falseJoins"], 0)


class SceneShoots(unittest.TestCase):
    """Shoots of the other recipe on which the refined mode did worse than
    the default: music whose bars repeat exactly, where a pair a bar off
    scored 0.77 of its best and so decided alone (loops 1), and a window
    search took a loop's other period 2 s from the clock (loops 3); and a
    pair's line of three windows whose rate, 20 ppm +- 27, tilted a start
    by 0.3 ms (short-clips 1). By the accuracy sweep's judgement the refined
    mode must do no worse than the default."""
    scenes = (("loops", 1), ("loops", 3), ("short-clips", 1))

    def test_refined_mode_is_never_worse(self):
        for kind, seed in self.scenes:
            with self.subTest(kind=kind, seed=seed):
                accuracy, numbers = judged(Shoot.make_scene(PATHS, kind, seed))
                self.assertEqual(accuracy.worse(numbers["refine"], numbers["default"]), [])


class OneClip(unittest.TestCase):
    """A request of one clip: nothing to match, one session, the clip at 0."""

    def test_one_clip(self):
        shoot = Shoot.make(PATHS, "small")
        request = {"clips": shoot.request["clips"][:1]}
        code, out, err = sync(PATHS.velmo, request)
        self.assertEqual(code, 0, err.decode(errors="replace")[-2000:])
        doc = parse_document(out, request)
        c = doc["clips"][0]
        self.assertEqual((c["status"], c["session"], c["start"], c["sessionStart"], c["score"]),
                         ("unsynced", 1, 0, 0, 0))
        self.assertEqual((doc["sessionCount"], doc["syncedCount"], doc["failedCount"]), (1, 0, 1))
        self.assertEqual(stderr_lines(err), ["PROGRESS Reading audio 1 of 1: A001.MP4",
                                             "PROGRESS Building timeline"])


class FailingClips(unittest.TestCase):
    """Unreadable clips end the run, but only after every clip has been read."""

    @classmethod
    def setUpClass(cls):
        cls.shoot = Shoot.make(PATHS, "failing")
        cls.clips = cls.shoot.request["clips"]

    def check_failure(self, request):
        code, out, err = sync(PATHS.velmo, request)
        self.assertEqual(code, 1)
        self.assertEqual(out, b"")
        lines = stderr_lines(err)
        reading_lines(lines[:-1], len(request["clips"]))
        self.assertFalse([line for line in lines if "Matching" in line or "timeline" in line])
        return lines[-1]

    def test_first_failure_in_request_order_is_reported(self):
        empty = self.shoot.by_id["A002.MP4"]["path"]
        line = self.check_failure(self.shoot.request)
        self.assertTrue(line.startswith(f"ERROR Could not read audio from {empty}: "), line)

    def test_missing_file(self):
        request = {"clips": [c for c in self.clips if c["id"] != "A002.MP4"]}
        missing = self.shoot.by_id["A003.MP4"]["path"]
        self.assertEqual(self.check_failure(request), "ERROR Could not open " + missing)


def main():
    global PATHS
    p = argparse.ArgumentParser()
    p.add_argument("--velmo", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    args, rest = p.parse_known_args()
    PATHS = Paths(os.path.abspath(args.velmo), os.path.abspath(args.source),
                  os.path.abspath(args.work))
    os.makedirs(PATHS.work, exist_ok=True)
    sys.path.insert(0, os.path.join(PATHS.source, "tools"))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
