"""End-to-end tests of `velmo align`: the built program on folder trees made
from generated shoots, as a person would hand them over (one folder per
device, with the debris of real cards among the clips).

Each class builds its tree once under the work folder and runs align on it.
Checked: the devices of card trees, the exit codes, how the table says each
clip was placed and why, the files written (request.json repeats the run
through `velmo sync --stdin`) and how a later run replaces them, the
warnings, progress and the table's width on a terminal, a request too large
for memory, and the timeline page in a real browser.

    align_test.py --velmo build/engine/velmo --source . --work build/e2e MixedCards
"""

import argparse
import fcntl
import json
import math
import os
import pty
import re
import resource
import shutil
import struct
import subprocess
import sys
import termios
import unittest
import wave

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


def read_all(fd):
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    return shown


def align_on_terminal(args, columns):
    """align with standard output on a terminal of the given width; returns
    exit code and what the terminal showed."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 40, columns, 0, 0))
    try:
        p = subprocess.Popen([PATHS.velmo, "align", *args], stdout=follower, stderr=subprocess.DEVNULL)
        os.close(follower)
        follower = None
        shown = read_all(leader)
        code = p.wait(timeout=600)
    finally:
        if follower is not None:
            os.close(follower)
        os.close(leader)
    return code, shown.decode("utf-8").replace("\r\n", "\n")


def make_tree(name, files):
    """A fresh folder holding files: {relative path: source path, bytes or None (no file)}.
    It stands alone in a parent of its own, so the velmo-out folder align
    writes beside it by default is this test's, whatever runs at the same
    time."""
    parent = os.path.join(PATHS.work, "align", name)
    shutil.rmtree(parent, ignore_errors=True)
    root = os.path.join(parent, name)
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
    """The table's rows as {clip id: row text, with the lines under it};
    columns are two or more spaces apart."""
    lines = out.split("\n")
    rows, last = {}, None
    for line in lines[1:]:
        if not line.strip():
            break
        if line.startswith("    "):
            rows[last] += "\n" + line
            continue
        last = re.split(r"\s{2,}", line)[0]
        rows[last] = line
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
        with open(files["Cam A/A001.MP4"], "rb") as f:
            cut_short = f.read(100000)
        files.update({
            "Cam A/A003.MP4": cut_short,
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
            "Cam A/A001.MP4": ("sound", None),
            "Recorder/ZOOM0001.WAV": ("sound", None),
            "Cam A/A002.MP4": ("clock", "placed by camera clock (best score"),
            "Memo/MEMO.m4a": ("unsynced", "is below minScore 15.0"),
            "Cam A/A003.MP4": ("left out", "damaged or cut short: it starts as an MP4 or QuickTime movie"),
            "Cam A/EMPTY.MP4": ("left out", "empty file (0 bytes)"),
            "Cam A/NOTES.WAV": ("left out", "not audio or video"),
            "Cam A/NOSOUND.MP4": ("left out", "no audio track"),
            "Cam C/C001.MOV": ("left out", "not found"),
        }
        for clip_id, (placed, reason) in expect.items():
            with self.subTest(clip=clip_id):
                row = self.rows[clip_id]
                self.assertEqual(re.split(r"\s{2,}", row)[2], placed)
                if reason:
                    self.assertIn(reason, row)
                if placed == "unsynced":  # on no time axis
                    self.assertEqual(re.split(r"\s{2,}", row)[3:6], ["-", "-", "-"])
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

    def test_json_adds_the_files_left_out(self):
        code, out, _ = align([self.root, "--json", "--out", self.root + "-json-out"])
        self.assertEqual(code, 3)
        doc = json.loads(out)
        self.assertEqual(list(doc)[-1], "leftOut")
        self.assertEqual(len(doc["clips"]), 6)
        self.assertEqual(sorted(c["id"] for c in doc["leftOut"]),
                         ["Cam A/A003.MP4", "Cam A/EMPTY.MP4", "Cam A/NOSOUND.MP4", "Cam A/NOTES.WAV"])
        self.assertTrue(all(c["reason"] for c in doc["leftOut"]))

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
        measure = ReportMeasure(chromium, page, os.path.join(PATHS.work, "align", "measure-all-synced"), shot)
        with open(os.path.join(self.root + "-out", "result.json"), encoding="utf-8") as f:
            doc = json.load(f)
        placed = [c for c in doc["clips"] if c["status"] != "unsynced"]
        devices = []
        for c in placed:
            if c["device"] not in devices:
                devices.append(c["device"])
        self.assertEqual(measure.lanes, devices)
        # Unsynced clips are off the time axis, listed with their reasons.
        self.assertEqual(sorted(b["id"] for b in measure.boxes), sorted(c["id"] for c in placed))
        unsynced = [c["id"] for c in doc["clips"] if c["status"] == "unsynced"]
        self.assertEqual(len(measure.not_placed), len(unsynced))
        for clip_id, row in zip(unsynced, measure.not_placed):
            self.assertTrue(row.startswith(clip_id), row)
        self.assertIn("below minScore", " ".join(measure.not_placed))
        # The timeline fits the window.
        self.assertLessEqual(measure.timeline_width, 1600)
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
        self.assertEqual(len(measure.left_out), 5)
        self.assertIn("not found", " ".join(measure.left_out))
        # A click shows the clip's details, with units.
        self.assertIn("Path", measure.details)
        self.assertIn(measure.boxes[0]["id"], measure.details)
        self.assertRegex(measure.details, r"Start\d+\.\d{3} s")
        self.assertRegex(measure.details, r"drift -?\d+\.\d\d ppm")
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

    def test_nothing_readable_writes_nothing(self):
        root = make_tree("nothing", {"a.wav": b"", "b.wav": b"not sound"})
        out_dir = os.path.join(os.path.dirname(root), "velmo-out")
        shutil.rmtree(out_dir, ignore_errors=True)
        code, out, err = align([root])
        self.assertEqual(code, 1)
        rows = table_rows(out)
        self.assertIn("empty file", rows["nothing/a.wav"])
        self.assertIn("not audio or video", rows["nothing/b.wav"])
        self.assertIn("Nothing was written", out)
        self.assertFalse(os.path.exists(out_dir))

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
        shoot = Shoot.make(PATHS, "small")
        root = make_tree("small-tty", by_device(shoot))
        leader, follower = pty.openpty()
        try:
            code, out, _ = align([root], stderr=follower)
            os.close(follower)
            follower = None
            shown = read_all(leader)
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


class WeakMatch(unittest.TestCase):
    """Three recorders of noise: X shares a faint stretch with Y, which shares
    a loud one with Z. X's one match scores under twice minScore and no
    other backs it: it is synced, and marked weak in the table and the page."""

    @classmethod
    def setUpClass(cls):
        import numpy as np
        rate = 8000
        rng = np.random.default_rng(7)
        x, y, z = (rng.standard_normal(rate * 20) for _ in range(3))
        y[rate * 5:rate * 15] += 0.12 * x[rate * 3:rate * 13]
        z[rate * 2:rate * 12] += 0.5 * y[rate * 8:rate * 18]
        cls.root = os.path.join(PATHS.work, "align", "weak")
        shutil.rmtree(cls.root, ignore_errors=True)
        for device, signal in (("X", x), ("Y", y), ("Z", z)):
            os.makedirs(os.path.join(cls.root, device))
            with wave.open(os.path.join(cls.root, device, "take.wav"), "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(rate)
                w.writeframes(np.clip(signal * 3000, -32767, 32767).astype("<i2").tobytes())
        # The default mode joins on any match that reaches minScore.
        cls.code, cls.out, cls.err = align([cls.root, "--no-refine", "--out", cls.root + "-out"])
        cls.rows = table_rows(cls.out)

    def test_table_marks_the_weak_match(self):
        self.assertEqual(self.code, 0, self.out + self.err)
        placed = {clip_id: re.split(r"\s{2,}", row)[2] for clip_id, row in self.rows.items()}
        self.assertEqual(placed, {"X/take.wav": "weak sound", "Y/take.wav": "sound", "Z/take.wav": "sound"})
        self.assertIn("weak match: best score", self.rows["X/take.wav"])

    def test_page_colours_the_weak_match(self):
        chromium = find_chromium()
        if not chromium:
            self.skipTest("chromium is not installed")
        page = ReportMeasure(chromium, os.path.join(self.root + "-out", "report.html"),
                             os.path.join(PATHS.work, "align", "measure-weak"),
                             os.path.join(PATHS.work, "artifacts", "align-report-weak.png"))
        paint = {b["id"]: b["paint"] for b in page.boxes}
        self.assertEqual(paint["X/take.wav"], page.legend["weak"])
        self.assertEqual(paint["Y/take.wav"], page.legend["by-sound"])
        self.assertNotEqual(page.legend["weak"], page.legend["by-sound"])


class CardTrees(unittest.TestCase):
    """Cards as they come out of the cameras, each with DCIM/100CANON/MVI_0001.MP4
    or PRIVATE/M4ROOT/CLIP/C0001.MP4, among the junk cards carry: named as card
    roots, or below a shoot folder. Each card is a device named after itself,
    so that the two cameras' clips are matched with each other."""

    @classmethod
    def setUpClass(cls):
        cls.shoot = Shoot.make(PATHS, "by-clock")
        files = by_device(cls.shoot)
        cls.cards = {
            "CANON_A/DCIM/100CANON/MVI_0001.MP4": files["Cam A/A001.MP4"],
            "CANON_A/DCIM/100CANON/MVI_0002.MP4": files["Cam A/A002.MP4"],
            "CANON_A/DCIM/100CANON/MVI_0001.THM": b"\xff\xd8\xff thumbnail",
            "CANON_A/.DS_Store": b"\0\0\0\1Bud1",
            "CANON_A/DCIM/100CANON/._MVI_0001.MP4": b"\0\5\x16\7 resource fork",
            "CANON_B/DCIM/100CANON/MVI_0001.MP4": files["Cam B/B001.MOV"],
            "SONY/PRIVATE/M4ROOT/CLIP/C0001.MP4": files["Recorder/ZOOM0001.WAV"],
            "SONY/PRIVATE/M4ROOT/CLIP/C0001M01.XML": b"<NonRealTimeMeta/>",
        }
        cls.root = make_tree("cards", cls.cards)
        cls.shoot_root = make_tree("card-shoot", {"day1/" + k: v for k, v in cls.cards.items()})

    def request_of(self, out_dir):
        with open(os.path.join(out_dir, "request.json"), encoding="utf-8") as f:
            return {c["id"]: c["device"] for c in json.load(f)["clips"]}

    def test_card_roots_named_on_the_command_line(self):
        out_dir = self.root + "-out"
        code, out, err = align([os.path.join(self.root, "CANON_A"), os.path.join(self.root, "CANON_B"),
                                os.path.join(self.root, "SONY"), "--out", out_dir])
        self.assertIn(code, (0, 3), out + err)
        self.assertEqual(self.request_of(out_dir), {
            "CANON_A/DCIM/100CANON/MVI_0001.MP4": "CANON_A",
            "CANON_A/DCIM/100CANON/MVI_0002.MP4": "CANON_A",
            "CANON_B/DCIM/100CANON/MVI_0001.MP4": "CANON_B",
            "SONY/PRIVATE/M4ROOT/CLIP/C0001.MP4": "SONY"})
        rows = table_rows(out)
        # The two cameras' first clips match each other, through the sound they share.
        for clip_id in ("CANON_A/DCIM/100CANON/MVI_0001.MP4", "CANON_B/DCIM/100CANON/MVI_0001.MP4"):
            self.assertEqual(re.split(r"\s{2,}", rows[clip_id])[2], "sound", out)
        self.assertNotIn("overlaps another clip", out)

    def test_cards_below_a_shoot_folder(self):
        out_dir = self.shoot_root + "-out"
        code, out, err = align([self.shoot_root, "--out", out_dir, "--export", "none"])
        self.assertIn(code, (0, 3), out + err)
        self.assertEqual(set(self.request_of(out_dir).values()), {"CANON_A", "CANON_B", "SONY"})

    def test_a_file_alone_writes_beside_its_card(self):
        clip = os.path.join(self.root, "CANON_B", "DCIM", "100CANON", "MVI_0001.MP4")
        out_dir = os.path.join(self.root, "velmo-out")
        shutil.rmtree(out_dir, ignore_errors=True)
        code, out, _ = align([clip, "--export", "none"])
        self.assertEqual(code, 1, out)  # one clip: nothing to match
        self.assertTrue(os.path.exists(os.path.join(out_dir, "result.json")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "CANON_B", "DCIM", "100CANON", "velmo-out")))

    def test_table_fits_the_terminal(self):
        args = [os.path.join(self.root, "CANON_A"), os.path.join(self.root, "CANON_B"),
                os.path.join(self.root, "SONY"), "--out", self.root + "-tty-out", "--export", "none"]
        _, piped, _ = align(args)
        self.assertGreater(max(len(line) for line in piped.split("\n")), 100)
        for columns in (80, 100):
            with self.subTest(columns=columns):
                code, shown = align_on_terminal(args, columns)
                self.assertIn(code, (0, 3), shown)
                lines = shown.split("\n")
                self.assertLessEqual(max(len(line) for line in lines), columns, shown)
                table = shown.split("\n\n")[0].split("\n")[1:]
                self.assertEqual(len([line for line in table if not line.startswith(" ")]), 4, shown)


class OutputFolder(unittest.TestCase):
    """A run replaces what an earlier run wrote, as one set, and nothing else;
    a run that has no result leaves it as it was."""

    def test_typo_after_a_good_run_changes_nothing(self):
        shoot = Shoot.make(PATHS, "small")
        root = make_tree("outputs", by_device(shoot))
        out_dir = root + "-out"
        code, _, err = align([root, "--out", out_dir])
        self.assertEqual(code, 0, err)
        before = {n: open(os.path.join(out_dir, n), "rb").read() for n in os.listdir(out_dir)}
        self.assertIn("timeline.mlt", before)
        code, out, _ = align([root + "-nope", "--out", out_dir])
        self.assertEqual(code, 1)
        self.assertIn("not found", out)
        after = {n: open(os.path.join(out_dir, n), "rb").read() for n in os.listdir(out_dir)}
        self.assertEqual(after, before)

    def test_second_run_replaces_only_what_velmo_wrote(self):
        two = Shoot.make(PATHS, "two-sessions")
        small = Shoot.make(PATHS, "small")
        first = make_tree("outputs-first", by_device(two))
        second = make_tree("outputs-second", by_device(small))
        # in a parent of its own, where no other test leaves its half-written sets
        out_dir = os.path.join(PATHS.work, "align", "outputs-shared", "out")
        shutil.rmtree(os.path.dirname(out_dir), ignore_errors=True)
        code, _, err = align([first, "--out", out_dir, "--export", "otio"])
        self.assertIn(code, (0, 3), err)
        self.assertIn("timeline-session-2.otio", os.listdir(out_dir))
        with open(os.path.join(out_dir, "notes.txt"), "w") as f:
            f.write("a person's own file")
        code, _, err = align([second, "--out", out_dir, "--export", "mlt"])
        self.assertEqual(code, 0, err)
        self.assertEqual(sorted(n for n in os.listdir(out_dir) if not n.startswith(".")),
                         ["notes.txt", "report.html", "request.json", "result.json", "timeline.mlt"])
        with open(os.path.join(out_dir, "request.json"), encoding="utf-8") as f:
            self.assertEqual(len(json.load(f)["clips"]), len(small.request["clips"]))
        self.assertFalse([n for n in os.listdir(os.path.dirname(out_dir)) if ".velmo-" in n])


class TooLarge(unittest.TestCase):
    """A request whose pairs cannot fit in memory is refused with one ERROR
    line before they are allocated; memory that runs out anyway ends the
    engine with an ERROR line too, never an abort."""

    def setUp(self):
        if os.environ.get("ASAN_OPTIONS") is not None or os.environ.get("TSAN_OPTIONS") is not None:
            self.skipTest("a sanitizer's shadow memory does not fit under an address-space limit")

    def test_out_of_memory_is_an_error_line(self):
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))

        request = b'{"clips":[]}' + b" " * (600 << 20)
        p = subprocess.run([PATHS.velmo, "sync", "--stdin"], input=request, capture_output=True,
                           preexec_fn=limited, timeout=600)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (1, b"", b"ERROR Not enough memory for this run.\r\n"))

    def test_refused_with_an_error_line(self):
        folder = os.path.join(PATHS.work, "align", "too-large")
        os.makedirs(folder, exist_ok=True)
        tone = os.path.join(folder, "tone.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=2.1:sample_rate=8000", "-ac", "1", tone], check=True)
        # Two devices of 20,000 clips of 2 s: 4e8 pairs, some 22 GB of pairs
        # and scores, against an address space of 3 GB.
        limit = 3 << 30
        count = 40000
        clips = [{"id": f"c{i}", "path": tone, "device": "A" if i % 2 else "B"} for i in range(count)]
        request = json.dumps({"clips": clips}).encode()

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        p = subprocess.run([PATHS.velmo, "sync", "--stdin"], input=request, capture_output=True,
                           preexec_fn=limited, timeout=600)
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 1, err[-500:])
        self.assertEqual(p.stdout, b"")
        last = err.rstrip("\r\n").split("\r\n")[-1]
        self.assertTrue(last.startswith("ERROR Too many clips to compare: 40000 clips make 400000000 pairs"),
                        last)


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
