"""The accuracy sweep's judgement of one result against a shoot's truth."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "accuracy"))

from accuracy import judge, worse  # noqa: E402

# A recorder R hears the whole take; cameras A and B share 50 s with it and
# 10 s with each other; C and D stand in another room and share 30 s; S
# lasts 1.5 s.
TRUTH = {
    "R": (0.0, 100.0, "synced", {"A": 50.0, "B": 50.0, "S": 1.5}),
    "A": (10.0, 50.0, "synced", {"R": 50.0, "B": 10.0, "S": 1.5}),
    "B": (50.0, 50.0, "synced", {"R": 50.0, "A": 10.0}),
    "C": (20.0, 60.0, "synced", {"D": 30.0}),
    "D": (40.0, 30.0, "synced", {"C": 30.0}),
    "S": (30.0, 1.5, "notSynced", {"R": 1.5, "A": 1.5}),
}


def truth():
    return {i: {"trueStart": start, "duration": duration, "drift": 0.0, "expectedStatus": status,
                "expectedSession": 1, "shares": shares}
            for i, (start, duration, status, shares) in TRUTH.items()}


def result(placed, sessions=None, drifts=None, groups=True):
    """placed: id -> (group, start on the timeline) of the clips synced;
    the others come out unsynced."""
    clips = []
    for i, (start, _, _, _) in TRUTH.items():
        group, at = placed.get(i, (None, start + 500.0))
        clip = {"id": i, "status": "synced" if group is not None else "unsynced", "start": at,
                "session": (sessions or {}).get(i, 1)}
        if groups:
            clip.update(group=group if group is not None else i, drift=(drifts or {}).get(i, 0.0))
        clips.append(clip)
    return {"clips": clips}


EXACT = {"R": (0, 7.0), "A": (0, 17.0), "B": (0, 57.0)}


class Judgement(unittest.TestCase):
    def test_cases(self):
        # name, placement, sessions, false clips, worst ms, judged pairs, split pairs, expected synced
        other_room = {"C": (1, 520.0), "D": (1, 540.0)}
        cases = [
            ("every clip in place", {**EXACT, **other_room}, None, [], 0.0, 4, 0, 5),
            ("B a bar of two seconds off: a false join, its pairs not judged", {**EXACT, "B": (0, 59.0)}, None,
             ["B"], 0.0, 1, 0, 2),
            ("B 40 ms off: wrong, not a false join", {**EXACT, "B": (0, 57.04)}, None, [], 40.0, 3, 0, 3),
            ("a camera of the other room joined", {**EXACT, "C": (0, 30.0)}, None, ["C"], 0.0, 3, 0, 3),
            ("the 1.5 s clip joined in its right place", {**EXACT, "S": (0, 37.0)}, None, ["S"], 0.0, 3, 0, 3),
            ("B missed", {"R": (0, 7.0), "A": (0, 17.0)}, None, [], 0.0, 1, 0, 2),
            ("B in a session of its own", EXACT, {"B": 2}, [], 0.0, 3, 2, 3),
        ]
        for name, placed, sessions, false, worst, judged, split, expected in cases:
            with self.subTest(name):
                n = judge(result(placed, sessions), [], truth())
                self.assertEqual(n["falseClips"], false)
                self.assertAlmostEqual(n["worstMs"], worst, places=3)
                self.assertEqual((n["judgedPairs"], n["splitPairs"]), (judged, split))
                self.assertEqual((n["expectedSynced"], n["expected"]), (expected, 5))

    def test_default_mode_groups_come_from_the_join_lines(self):
        placed = {**EXACT, "C": (1, 520.0), "D": (1, 540.0)}
        apart = judge(result(placed, groups=False), [("R", "A"), ("A", "B"), ("C", "D")], truth())
        joined = judge(result(placed, groups=False), [("R", "A"), ("A", "B"), ("B", "C"), ("C", "D")], truth())
        self.assertEqual(apart["falseClips"], [])
        self.assertEqual(joined["falseClips"], ["C", "D"])

    def test_a_clip_is_in_place_as_early_as_its_decoder_lead_or_the_sounds_way_to_it(self):
        # a plain MP3's decoder lead; a microphone 7 m from the talker
        for key, early in (("decoderLead", 1105 / 48000), ("acousticDelay", 7.0 / 343.0)):
            with self.subTest(key):
                shifted = truth()
                shifted["B"][key] = early
                n = judge(result({**EXACT, "B": (0, 57.0 - early)}), [], shifted)
                self.assertAlmostEqual(n["worstMs"], 0.0, places=6)

    def test_a_group_is_judged_on_the_clock_it_keeps(self):
        # R's clock runs 100 ppm slow and the result keeps time by it: every
        # distance on its timeline is 100 ppm short, which is no error
        slow = truth()
        for i in ("R", "A", "B"):
            slow[i]["drift"] = 100.0
        on_r = {i: (0, 7.0 + (at - 7.0) / (1.0 + 100e-6)) for i, (_, at) in EXACT.items()}
        self.assertAlmostEqual(judge(result(on_r), [], slow)["worstMs"], 0.0, places=6)
        # nor is a clip placed 2 ms off excused by it
        on_r["B"] = (0, on_r["B"][1] + 0.002)
        self.assertAlmostEqual(judge(result(on_r), [], slow)["worstMs"], 2.0, places=3)

    def test_drift_error_is_against_the_truths_differences(self):
        n = judge(result(EXACT, drifts={"R": 20.0, "A": 20.0, "B": 41.5}), [], truth())
        self.assertAlmostEqual(n["worstDriftPpm"], 21.5)
        self.assertEqual(n["ratedClips"], 3)


class RefinedWorse(unittest.TestCase):
    def test_cases(self):
        base = {"falseJoins": 0, "expectedSynced": 5, "splitPairs": 0, "pairErrorsById": {"R A": 1.0, "R B": 0.2}}
        cases = [
            ("the same", {}, False),
            ("a false join more", {"falseJoins": 1}, True),
            ("an expected clip less", {"expectedSynced": 4}, True),
            ("a split pair more", {"splitPairs": 1}, True),
            ("worst pair 0.1 ms worse", {"pairErrorsById": {"R A": 1.1, "R B": 0.2}}, False),
            ("worst pair 0.11 ms worse", {"pairErrorsById": {"R A": 1.0, "R B": 1.11}}, True),
            ("worse only on a pair the default did not judge",
             {"pairErrorsById": {"R A": 1.0, "R B": 0.2, "A B": 30.0}, "expectedSynced": 6}, False),
            ("better everywhere", {"pairErrorsById": {"R A": 0.1, "R B": 0.1}, "expectedSynced": 6}, False),
            ("the refined run failed", {"failed": 134}, True),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                self.assertEqual(bool(worse({**base, **change}, base)), expected)


if __name__ == "__main__":
    unittest.main()
