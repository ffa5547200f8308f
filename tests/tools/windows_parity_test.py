"""What the Wine stage counts as the same answer: each platform's spelling
of a path meets the other's, and nothing else is smoothed over."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "windows"))

from parity import Findings, Places, compare_clip, compare_texts, normalised  # noqa: E402

SHOOT = [Places("/data/wine-cards/cards", "D:\\", "SHOOT")]
SHARE = [Places("/data/wine-cards/cards", "\\\\localhost\\shoot", "SHOOT")]


class Paths(unittest.TestCase):
    def test_each_spelling_of_a_clip_meets_the_linux_one(self):
        cases = [  # Linux text, Windows text, Windows' spelling of the shoot
            ("<r>/data/wine-cards/cards/Kamera Ä/DCIM/A.MOV</r>", "<r>D:\\Kamera Ä\\DCIM\\A.MOV</r>", SHOOT),
            ('"file://localhost/data/wine-cards/cards/Kamera%20%C3%84/A.MOV"',
             '"file://localhost/D:/Kamera%20%C3%84/A.MOV"', SHOOT),
            ('"file:///data/wine-cards/cards/Kamera%20%C3%84/A.MOV"', '"file:///D:/Kamera%20%C3%84/A.MOV"', SHOOT),
            ('"file:///data/wine-cards/cards/Zoom%20%C3%9C/Z.WAV"', '"file://localhost/shoot/Zoom%20%C3%9C/Z.WAV"',
             SHARE),
            ('data-path="/data/wine-cards/cards/Saal Süd/S.WAV"', 'data-path="\\\\localhost\\shoot\\Saal Süd\\S.WAV"',
             SHARE),
            ("<r>/data/wine-cards/cards/Zoom Ü/Z.WAV</r>", "<r>//localhost/shoot/Zoom Ü/Z.WAV</r>", SHARE),
            ("<r>/data/wine-cards/cards/Zoom Ü/Z.WAV</r>", "<r>D:/Zoom Ü/Z.WAV</r>", SHOOT),
        ]
        for linux, windows, places in cases:
            with self.subTest(windows):
                self.assertEqual(normalised(linux, places, False), normalised(windows, places, True))

    def test_another_file_stays_another_file(self):
        linux = "<r>/data/wine-cards/cards/Kamera Ä/DCIM/A.MOV</r>"
        for windows in ("<r>D:\\Kamera Ä\\DCIM\\B.MOV</r>", "<r>D:\\Kamera Ä\\A.MOV</r>", "<r>E:\\Kamera Ä\\DCIM\\A.MOV</r>"):
            with self.subTest(windows):
                self.assertNotEqual(normalised(linux, SHOOT, False), normalised(windows, SHOOT, True))


class Tolerances(unittest.TestCase):
    CLIP = {"id": "A", "status": "synced", "session": 1, "group": 1, "hasVideo": True, "media": {"fps": 25},
            "start": 10.0, "sessionStart": 10.0, "duration": 60.0, "drift": 40.0, "residual": 0.02, "score": 90.0,
            "envelope": [-30, -31]}

    def problems(self, **windows):
        findings = Findings()
        compare_clip("sync", self.CLIP, {**self.CLIP, **windows}, findings)
        return findings.problems

    def test_clips_agree_within_the_tolerances_and_not_beyond(self):
        cases = [  # Windows' value, whether it is a difference
            ({"start": 10.0004}, False), ({"start": 10.0006}, True), ({"drift": 40.009}, False),
            ({"drift": 40.011}, True), ({"residual": 0.069}, False), ({"residual": 0.071}, True),
            ({"group": 2}, True), ({"status": "placedByTime"}, True), ({"media": {"fps": 30}}, True),
            ({"score": 85.0, "envelope": [-29, -31, -40]}, False),
        ]
        for windows, differs in cases:
            with self.subTest(windows):
                self.assertEqual(bool(self.problems(**windows)), differs)

    def test_timelines_keep_their_frames_and_samples(self):
        cases = [  # Windows' timeline against '<clip in="250" start="20.5112946686163"/>'
            ('<clip in="250" start="20.5112946687553"/>', False),
            ('<clip in="251" start="20.5112946686163"/>', True),
            ('<clip in="250" start="20.5122946686163"/>', True),
            ('<clip in="250" begin="20.5112946686163"/>', True),
        ]
        for windows, differs in cases:
            with self.subTest(windows):
                findings = Findings()
                compare_texts("export", "t.xml", '<clip in="250" start="20.5112946686163"/>', windows, findings)
                self.assertEqual(bool(findings.problems), differs)


if __name__ == "__main__":
    unittest.main()
