"""The exports as their consumers see them.

A tiny shoot is built with ffmpeg: clips with one steady tone each, under
file names with spaces and accents, and a result document that places them
at known times (one of them drifting). `velmo export` writes the four
formats; then
  - melt renders the Shotcut and the Kdenlive project, and in each render
    every tone must start and stop at the frame its clip was placed on;
  - both projects have the structure their editor looks for;
  - xmllint finds the XML files well-formed;
  - the xmeml holds the elements the editors' importers look for.

    consumer_test.py --velmo build/engine/velmo --work build/tests/exports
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
FPS = 25
RATE = 48000
SAMPLES_PER_FRAME = RATE // FPS

# id, device, tone Hz, seconds long, start on the timeline, video?, drift ppm
CLIPS = [
    ("Kamera 1 – café.mov", "Cam A", 500, 4.0, 1.013, True, 0.0),
    ("Recorder Ü take.wav", "Recorder", 1300, 6.0, 0.0, False, 0.0),
    ("B 002.mov", "Cam B", 2100, 3.0, 2.5271, True, 0.0),
    # 2 % slow: four seconds of media cover 4.08 s of the timeline
    ("drift clip.wav", "Lav", 3000, 4.0, 4.7502, False, 20000.0),
    ("lost.wav", "Lav", 700, 2.0, 20.0, False, 0.0),
]


def make_media(folder):
    for name, _device, tone, seconds, _start, video, _drift in CLIPS:
        path = os.path.join(folder, name)
        cmd = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               f"sine=frequency={tone}:sample_rate={RATE}:duration={seconds}"]
        if video:
            cmd += ["-f", "lavfi", "-i", f"color=c=gray:s=160x90:r={FPS}:d={seconds}",
                    "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest"]
        cmd.append(path)
        subprocess.run(cmd, check=True)


def documents(folder):
    clips, request = [], []
    for name, device, _tone, seconds, start, video, drift in CLIPS:
        path = os.path.join(folder, name)
        request.append({"id": name, "path": path, "device": device})
        entry = {"id": name, "path": path, "device": device, "start": start, "session": 1,
                 "sessionStart": start, "duration": seconds,
                 "status": "unsynced" if name == "lost.wav" else "synced", "score": 30,
                 "hasVideo": video,
                 "media": {"fps": FPS if video else 0, "width": 160 if video else 0,
                           "height": 90 if video else 0, "audioChannels": 1, "audioRate": RATE},
                 "envelope": []}
        if drift:
            entry["drift"] = drift
        clips.append(entry)
    result = {"clips": clips, "sessionCount": 1, "syncedCount": 4, "failedCount": 1, "seconds": 1}
    return result, {"clips": request}


def tone_levels(samples, tone):
    """The tone's amplitude around every sample: a 10 ms box after mixing
    down to 0 Hz, which rejects the other tones (all at multiples of 100 Hz)."""
    t = np.arange(len(samples)) / RATE
    base = samples * np.exp(-2j * np.pi * tone * t)
    box = np.ones(RATE // 100) / (RATE // 100)
    return 2 * np.abs(np.convolve(base, box, mode="same"))


class Exports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(WORK, "shoot")
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.makedirs(cls.folder)
        make_media(cls.folder)
        result, request = documents(cls.folder)
        for name, doc in (("result.json", result), ("request.json", request)):
            with open(os.path.join(cls.folder, name), "w", encoding="utf-8") as f:
                json.dump(doc, f, ensure_ascii=False)
        out = subprocess.run([VELMO, "export", os.path.join(cls.folder, "result.json"),
                              os.path.join(cls.folder, "request.json")],
                             capture_output=True, timeout=120)
        assert out.returncode == 0, out.stderr.decode(errors="replace")
        cls.written = out.stdout.decode().split()

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_files_written(self):
        self.assertEqual([os.path.basename(p) for p in self.written],
                         ["timeline.xml", "timeline.otio", "unsynced.otio", "timeline.mlt",
                          "timeline.kdenlive"])

    def test_melt_sounds_every_clip_at_its_frames(self):
        for project in ("timeline.mlt", "timeline.kdenlive"):
            with self.subTest(project=project):
                self.check_render(project)

    def check_render(self, project):
        rendered = self.path(project + ".wav")
        # melt takes a .kdenlive for what it is, MLT XML, when told so
        p = melt_render.render("xml:" + self.path(project), rendered, RATE, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace")[-2000:])
        with wave.open(rendered) as w:
            samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2") / 32768.0
        for name, _device, tone, seconds, start, _video, drift in CLIPS:
            if name == "lost.wav":
                continue
            with self.subTest(clip=name):
                # the time remap plays the tone lower by the clip's speed
                heard = tone / (1 + drift * 1e-6)
                level = tone_levels(samples, heard)
                on = np.flatnonzero(level > 0.5 * level.max())
                first = round(start * FPS)
                last = first + round(seconds * (1 + drift * 1e-6) * FPS)
                # the tone fills exactly the frames [first, last)
                self.assertLessEqual(abs(on[0] - first * SAMPLES_PER_FRAME), RATE // 1000)
                self.assertLessEqual(abs(on[-1] + 1 - last * SAMPLES_PER_FRAME), RATE // 1000)

    def test_xml_files_are_well_formed(self):
        for name in ("timeline.xml", "timeline.mlt", "timeline.kdenlive"):
            with self.subTest(file=name):
                p = subprocess.run(["xmllint", "--noout", self.path(name)], capture_output=True)
                self.assertEqual(p.returncode, 0, p.stderr.decode(errors="replace"))

    def test_xmeml_structure_the_importers_require(self):
        root = ET.parse(self.path("timeline.xml")).getroot()
        self.assertEqual((root.tag, root.get("version")), ("xmeml", "5"))
        [sequence] = root.findall("./project/children/sequence")
        self.assertEqual(sequence.findtext("rate/timebase"), "25")
        self.assertEqual(sequence.findtext("rate/ntsc"), "FALSE")
        self.assertIsNotNone(sequence.find("media/video/format/samplecharacteristics/width"))
        files = {}
        for f in root.iter("file"):
            if f.find("pathurl") is not None:
                files[f.get("id")] = f
        items = {}
        for kind in ("video", "audio"):
            for track in sequence.findall(f"media/{kind}/track"):
                for item in track.findall("clipitem"):
                    for field in ("start", "end", "in", "out", "duration"):
                        self.assertIsNotNone(item.find(field), field)
                    self.assertIn(item.find("file").get("id"), files)
                    items.setdefault(item.findtext("name"), []).append((kind, item))
        for name, _device, _tone, seconds, start, video, drift in CLIPS:
            with self.subTest(clip=name):
                if name == "lost.wav":
                    self.assertNotIn(name, items)
                    continue
                kinds = sorted(kind for kind, _ in items[name])
                self.assertEqual(kinds, ["audio", "video"] if video else ["audio"])
                for _, item in items[name]:
                    s, e = int(item.findtext("start")), int(item.findtext("end"))
                    self.assertEqual(s, round(start * FPS))
                    self.assertEqual(e - s, round(seconds * (1 + drift * 1e-6) * FPS))
                    self.assertEqual(int(item.findtext("out")) - int(item.findtext("in")), e - s)
                    speed = item.find("filter/effect[effectid='timeremap']")
                    self.assertEqual(speed is not None, drift != 0)
                    if drift:
                        value = float(speed.findtext("parameter[parameterid='speed']/value"))
                        self.assertAlmostEqual(value, 100 / (1 + drift * 1e-6), places=6)
        # a file's URL survives spaces and accents, and names the file written
        url = files[items["Kamera 1 – café.mov"][0][1].find("file").get("id")].findtext("pathurl")
        self.assertTrue(url.startswith("file://localhost/"), url)
        self.assertIn("Kamera%201%20%E2%80%93%20caf%C3%A9.mov", url)
        [bin_] = root.findall("./project/children/bin")
        self.assertEqual(bin_.findtext("name"), "Unsynced")
        self.assertEqual([c.findtext("name") for c in bin_.findall("children/clip")], ["lost.wav"])

    def test_mlt_names_the_files_as_they_are(self):
        root = ET.parse(self.path("timeline.mlt")).getroot()
        resources = {p.text for p in root.iter("property") if p.get("name") == "resource"}
        self.assertIn(self.path("Kamera 1 – café.mov"), resources)
        self.assertIn(self.path("drift clip.wav"), resources)
        self.assertEqual(root.find("profile").get("frame_rate_num"), "25")

    def test_shotcut_finds_its_timeline(self):
        root = ET.parse(self.path("timeline.mlt")).getroot()
        self.assertEqual(root.get("producer"), "main_bin")
        self.assertEqual(root.find("playlist").get("id"), "main_bin")
        tractor = root.findall("tractor")[-1]
        self.assertEqual(tractor.findtext("property[@name='shotcut']"), "1")
        playlists = {p.get("id"): p for p in root.findall("playlist")}
        tracks = [playlists[t.get("producer")] for t in tractor.findall("track")]
        self.assertEqual(tracks[0].get("id"), "background")
        named = [(p.findtext("property[@name='shotcut:name']"),
                  "video" if p.find("property[@name='shotcut:video']") is not None else "audio")
                 for p in tracks[1:]]
        # video tracks first, then sound; one of each kind per device
        self.assertEqual(named, [("Cam A", "video"), ("Cam B", "video"), ("Cam A", "audio"),
                                 ("Recorder", "audio"), ("Cam B", "audio"), ("Lav", "audio")])

    def test_the_drifting_clip_is_remapped_in_time(self):
        for project in ("timeline.mlt", "timeline.kdenlive"):
            with self.subTest(project=project):
                root = ET.parse(self.path(project)).getroot()
                # only a warped clip is a chain: Kdenlive takes every chain for a remapped clip
                chains = root.findall("chain")
                self.assertEqual({c.findtext("property[@name='velmo:clip']") for c in chains},
                                 {"drift clip.wav"})
                [link] = [link for c in chains for link in c.findall("link")]
                self.assertEqual(link.findtext("property[@name='mlt_service']"), "timeremap")
                # from its first frame to one past its last: four seconds of media
                (f0, t0), (f1, t1) = [(int(f), float(t)) for f, t in
                                      (k.split("=") for k in
                                       link.findtext("property[@name='map']").split(";"))]
                self.assertEqual((f0, f1), (0, round(4.0 * 1.02 * FPS)))
                self.assertAlmostEqual((t1 - t0) * 1.02, f1 / FPS, places=9)

    def test_kdenlive_finds_its_bin_and_tracks(self):
        root = ET.parse(self.path("timeline.kdenlive")).getroot()
        self.assertEqual(root.get("producer"), "main_bin")
        # a clip is a producer, or a chain when a link changes its speed
        clips = {c.get("id"): c for c in root.findall("producer") + root.findall("chain")}
        [bin_] = [p for p in root.findall("playlist") if p.get("id") == "main_bin"]
        self.assertIsNotNone(bin_.find("property[@name='kdenlive:docproperties.version']"))
        bin_clips = {clips[e.get("producer")].findtext("property[@name='kdenlive:id']"):
                     clips[e.get("producer")] for e in bin_.findall("entry")}
        self.assertEqual(len(bin_clips), 4)  # every clip on the timeline, once
        playlists = {p.get("id"): p for p in root.findall("playlist")}
        timeline = root.findall("tractor")[-1]
        names = []
        for track in timeline.findall("track")[1:]:
            [tractor] = [t for t in root.findall("tractor") if t.get("id") == track.get("producer")]
            audio = tractor.findtext("property[@name='kdenlive:audio_track']") == "1"
            names.append((tractor.findtext("property[@name='kdenlive:track_name']"), audio))
            for entry in playlists[tractor.find("track").get("producer")].findall("entry"):
                # each clip on a track names its bin clip, which holds the same file
                clip = clips[entry.get("producer")]
                bin_id = entry.findtext("property[@name='kdenlive:id']")
                self.assertEqual(clip.findtext("property[@name='kdenlive:id']"), bin_id)
                self.assertEqual(clip.findtext("property[@name='resource']"),
                                 bin_clips[bin_id].findtext("property[@name='resource']"))
        # bottom to top: sound (the first device's lowest), then pictures
        self.assertEqual(names, [("Lav", True), ("Cam B", True), ("Recorder", True), ("Cam A", True),
                                 ("Cam A", False), ("Cam B", False)])


def main():
    global VELMO, WORK
    p = argparse.ArgumentParser()
    p.add_argument("--velmo", required=True)
    p.add_argument("--work", required=True)
    args, rest = p.parse_known_args()
    VELMO, WORK = os.path.abspath(args.velmo), os.path.abspath(args.work)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
