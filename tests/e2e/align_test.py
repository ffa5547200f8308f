"""End-to-end tests of `velmo align`: the built program on folder trees made
from generated shoots, as a person would hand them over (one folder per
device, with the debris of real cards among the clips).

Each class builds its tree once under the work folder and runs align on it.
Checked: the exit codes, the table's statuses and reasons, the files written
(request.json repeats the run through `velmo sync --stdin`), the warnings,
progress on a terminal, and the timeline page in a real browser.

    align_test.py --velmo build/engine/velmo --source . --work build/e2e MixedCards
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import unittest

from report_checks import ReportMeasure, find_chromium
from result_checks import parse_document
from shoot_fixture import Paths, Shoot, sync

PATHS = None


def align(args, cwd=None, stderr=subprocess.PIPE):
    env = dict(os.environ)
    env.pop("VELMO_DEBUG", None)
    p = subprocess.run([PATHS.velmo, "align", *args], stdout=subprocess.PIPE, stderr=stderr, env=env,
                       cwd=cwd, timeout=600)
    return p.returncode, p.stdout.decode("utf-8"), (p.stderr or b"").decode("utf-8")


def make_tree(name, files):
    """A fresh folder holding files: {relative path: source path, bytes or None (no file)}."""
    root = os.path.join(PATHS.work, "align", name)
    shutil.rmtree(os.path.dirname(root) + f"/{name}-out", ignore_errors=True)
    shutil.rmtree(root, ignore_errors=True)
    for rel, source in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(source, bytes):
            with open(path, "wb") as f:
                f.write(source)
        else:
            shutil.copy2(source, path)  # keeps the modification time: the clock of WAVE files
    return root


def by_device(shoot):
    return {os.path.join(c["device"], c["id"]): c["path"] for c in shoot.request["clips"]}


def table_rows(out):
    """The table's rows as {clip id: row text}; columns are two or more spaces apart."""
    lines = out.split("\n")
    rows = {}
    for line in lines[1:]:
        if not line.strip():
            break
        rows[re.split(r"\s{2,}", line)[0]] = line
    return rows


def without_seconds(document_line):
    return re.sub(r',"seconds":[^}]*}$', "}", document_line.strip())


class MixedCards(unittest.TestCase):
    """Four devices of a shoot in their folders, with a missing file, an empty
    file, a text file named .wav, a movie without sound, a folder of stills,
    hidden files and a proxy folder. The clips that can be read are synced or
    placed as `sync --stdin` places them; the others are listed with reasons."""

    @classmethod
    def setUpClass(cls):
        cls.shoot = Shoot.make(PATHS, "by-clock")
        silent_movie = os.path.join(PATHS.work, "align", "no-sound.mp4")
        os.makedirs(os.path.dirname(silent_movie), exist_ok=True)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x36:d=2",
                        "-an", silent_movie], check=True)
        files = by_device(cls.shoot)
        files.update({
            "Cam A/EMPTY.MP4": b"",
            "Cam A/NOTES.WAV": b"take 3 was the good one\n",
            "Cam A/NOSOUND.MP4": silent_movie,
            "Cam A/A001.THM": b"\xff\xd8\xff thumbnail",
            "Cam A/.A001.MP4": b"resource fork",
            "Cam A/Proxy/A001.MP4": files["Cam A/A001.MP4"],
            "Stills/IMG_0001.JPG": b"\xff\xd8\xff still",
            "Stills/IMG_0002.JPG": b"\xff\xd8\xff still",
        })
        cls.root = make_tree("mixed", files)
        cls.missing = os.path.join(cls.root, "Cam C", "C001.MOV")
        cls.code, cls.out, cls.err = align([cls.root, cls.missing, "--out", cls.root + "-out"])
        cls.rows = table_rows(cls.out)

    def test_exit_code_3_when_some_files_are_left_out(self):
        self.assertEqual(self.code, 3, self.out + self.err)

    def test_table_gives_status_and_reason_of_every_file(self):
        expect = {
            "Cam A/A001.MP4": ("synced", None),
            "Recorder/ZOOM0001.WAV": ("synced", None),
            "Cam A/A002.MP4": ("by clock", "placed by camera clock (best score"),
            "Memo/MEMO.m4a": ("unsynced", "is below minScore 15.0"),
            "Cam A/EMPTY.MP4": ("left out", "empty file (0 bytes)"),
            "Cam A/NOTES.WAV": ("left out", "not audio or video"),
            "Cam A/NOSOUND.MP4": ("left out", "no audio track"),
            "C001.MOV": ("left out", "not found"),
        }
        for clip_id, (status, reason) in expect.items():
            with self.subTest(clip=clip_id):
                row = self.rows[clip_id]
                self.assertIn(f"  {status}  ", row)
                if reason:
                    self.assertIn(reason, row)
        # Sidecars, stills, hidden files and proxies are not clips at all.
        self.assertFalse([r for r in self.rows if "Stills" in r or "Proxy" in r or r.endswith(".THM")
                          or "/." in r])
        self.assertIn("Skipped 4 files that are hidden or not audio or video", self.out)

    def test_result_is_what_sync_gives_for_the_written_request(self):
        out_dir = self.root + "-out"
        with open(os.path.join(out_dir, "request.json"), "rb") as f:
            request_bytes = f.read()
        request = json.loads(request_bytes)
        self.assertEqual(request["options"], {"minScore": 15, "refine": True})
        self.assertEqual(len(request["clips"]), 6)  # the readable files only
        with open(os.path.join(out_dir, "result.json"), "rb") as f:
            result = f.read()
        parse_document(result, request)
        code, out, err = sync(PATHS.velmo, request_bytes)
        self.assertEqual(code, 0, err)
        self.assertEqual(without_seconds(out.decode()), without_seconds(result.decode()))

    def test_devices_are_the_first_folder_below_the_root(self):
        with open(os.path.join(self.root + "-out", "request.json"), encoding="utf-8") as f:
            request = json.load(f)
        for clip in request["clips"]:
            with self.subTest(clip=clip["id"]):
                self.assertEqual(clip["device"], clip["id"].split("/")[0])
                self.assertTrue(os.path.isabs(clip["path"]))

    def test_page_in_a_browser(self):
        chromium = find_chromium()
        if not chromium:
            self.skipTest("chromium is not installed")
        page = os.path.join(self.root + "-out", "report.html")
        with open(page, encoding="utf-8") as f:
            html = f.read()
        # Self-contained: nothing is fetched from elsewhere.
        self.assertIsNone(re.search(r'(src|href)\s*=\s*["\'](?!#)', html))
        self.assertNotIn("@import", html)
        shot = os.path.join(PATHS.work, "artifacts", "align-report.png")
        measure = ReportMeasure(chromium, page, os.path.join(PATHS.work, "align"), shot)
        with open(os.path.join(self.root + "-out", "result.json"), encoding="utf-8") as f:
            doc = json.load(f)
        devices = []
        for c in doc["clips"]:
            if c["device"] not in devices:
                devices.append(c["device"])
        self.assertEqual(measure.lanes, devices)
        self.assertEqual(sorted(b["id"] for b in measure.boxes), sorted(c["id"] for c in doc["clips"]))
        by_id = {c["id"]: c for c in doc["clips"]}
        for box in measure.boxes:
            clip = by_id[box["id"]]
            with self.subTest(clip=clip["id"]):
                self.assertEqual(box["lane"], clip["device"])
                want = measure.label_width + clip["start"] * measure.px_per_second
                self.assertAlmostEqual(box["x"], want, delta=1.0)
                self.assertAlmostEqual(box["width"], max(2.0, clip["duration"] * measure.px_per_second),
                                       delta=1.0)
                self.assertEqual(box["status"], clip["status"])
                self.assertTrue(box["hasEnvelope"])
        self.assertEqual(measure.sessions, doc["sessionCount"])
        self.assertEqual(len(measure.left_out), 4)
        self.assertIn("not found", " ".join(measure.left_out))
        # A click shows the clip's details.
        self.assertIn("Path", measure.details)
        self.assertIn(measure.boxes[0]["id"], measure.details)
        self.assertTrue(os.path.getsize(shot) > 0)
        print(f"\nscreenshot of the page: {shot}", file=sys.stderr)


class OneFolder(unittest.TestCase):
    """Every file directly in one folder: one device, so nothing can match,
    unless every file is made a device of its own."""

    @classmethod
    def setUpClass(cls):
        cls.shoot = Shoot.make(PATHS, "by-clock")
        cls.root = make_tree("one-folder", {c["id"]: c["path"] for c in cls.shoot.request["clips"]})

    def test_one_device_syncs_nothing_and_says_why(self):
        code, out, err = align([self.root, "--out", self.root + "-out"])
        self.assertEqual(code, 1, out + err)
        rows = table_rows(out)
        self.assertEqual(len(rows), 6)
        for clip_id, row in rows.items():
            with self.subTest(clip=clip_id):
                self.assertIn("all clips are on one device (one-folder)", row)
        self.assertIn("warning: every clip is on one device (one-folder)", err)

    def test_device_by_file_matches_any_two(self):
        code, out, err = align([self.root, "--device-by", "file", "--json", "--out", self.root + "-out"])
        self.assertIn(code, (0, 3), err)
        doc = json.loads(out)
        self.assertEqual(out.count("\n"), 1)
        self.assertGreaterEqual(doc["syncedCount"], 3)
        self.assertEqual(len({c["device"] for c in doc["clips"]}), 6)

    def test_nothing_readable(self):
        root = make_tree("nothing", {"a.wav": b"", "b.wav": b"not sound"})
        code, out, err = align([root])
        self.assertEqual(code, 1)
        rows = table_rows(out)
        self.assertIn("empty file", rows["a.wav"])
        self.assertIn("not audio or video", rows["b.wav"])
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(root), "velmo-out", "report.html")))

    def test_no_media_at_all(self):
        root = make_tree("stills", {"IMG_1.JPG": b"\xff\xd8\xff", "clip.xml": b"<x/>"})
        code, out, err = align([root])
        self.assertEqual((code, out), (1, ""))
        self.assertTrue(err.startswith("ERROR No audio or video files were found"), err)


class AllSynced(unittest.TestCase):
    """Every file synced: exit code 0. A card copied twice is pointed out."""

    def test_all_synced_with_a_copied_card(self):
        shoot = Shoot.make(PATHS, "small")
        files = by_device(shoot)
        files["Backup/ZOOM0001.WAV"] = files["Recorder/ZOOM0001.WAV"]
        root = make_tree("small", files)
        code, out, err = align([root, root, "--no-refine"])
        self.assertEqual(code, 0, out + err)
        self.assertEqual(len(table_rows(out)), 3)
        self.assertIn("warning: Recorder/ZOOM0001.WAV is a copy of Backup/ZOOM0001.WAV", err)
        self.assertIn("was named twice", err)
        with open(os.path.join(os.path.dirname(root), "velmo-out", "request.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["options"], {"minScore": 15, "refine": False})

    def test_progress_on_a_terminal_is_one_updating_line(self):
        import pty
        shoot = Shoot.make(PATHS, "small")
        root = make_tree("small-tty", by_device(shoot))
        leader, follower = pty.openpty()
        try:
            code, out, _ = align([root], stderr=follower)
            os.close(follower)
            follower = None
            shown = b""
            while True:
                try:
                    chunk = os.read(leader, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            if follower is not None:
                os.close(follower)
            os.close(leader)
        self.assertEqual(code, 0, out)
        text = shown.decode("utf-8")
        self.assertNotIn("PROGRESS", text)
        self.assertIn("\rReading audio 2 of 2: ZOOM0001.WAV   50%", text)
        self.assertIn("\rBuilding timeline", text)


class QuietAndShortCards(unittest.TestCase):
    """Digital silence and clips under two seconds: unsynced with their reasons."""

    def test_reasons_for_silence_and_short_clips(self):
        shoot = Shoot.make(PATHS, "quiet-and-short")
        root = make_tree("quiet", by_device(shoot))
        code, out, err = align([root, "--no-refine"])
        self.assertEqual(code, 3, out + err)
        rows = table_rows(out)
        self.assertIn("no audio: the sound is digital silence", rows["Mixer/MIX_01.WAV"])
        self.assertIn("too short: clips under 2 s are never matched", rows["Slate/SLATE.WAV"])
        self.assertIn("placed by camera clock (too short", rows["Cam A/A002.MOV"])
        self.assertIn("warning: Slate/SLATE.WAV lasts under 2 s", err)


def main():
    global PATHS
    p = argparse.ArgumentParser()
    p.add_argument("--velmo", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    args, rest = p.parse_known_args()
    PATHS = Paths(os.path.abspath(args.velmo), os.path.abspath(args.source), os.path.abspath(args.work))
    os.makedirs(PATHS.work, exist_ok=True)
    sys.path.insert(0, os.path.join(PATHS.source, "tools"))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
