#!/usr/bin/env python3
"""Runs sync requests through the Linux engine and through velmo.exe under
Wine, and checks that Windows gives the same answer.

  - WAVE and QuickTime PCM clips from three devices, cut with ffmpeg from one
    stretch of synthetic room sound and read by the engine's own readers on
    both systems: the two result documents must be equal byte for byte, apart
    from each clip's "path" (a Windows path under Wine) and the run time
    "seconds";
  - the every-format shoot of tools/make_shoot.py, one clip in each format
    the generator writes (MP3 with and without its Info frame among them),
    compressed ones decoded by FFmpeg on Linux and by the platform decoder on
    Windows: every clip must have the same status and media facts, and its
    start and duration must agree within one analysis sample;
  - the compressed clips seen through five drive letters, so that five
    reading threads open their clips with the platform decoder at once (Wine's
    decoder has deadlocked on four or more readers created together): the run
    must finish and agree with the one-drive run.

    compare_sync.py --linux build/engine/velmo --windows build-windows/engine/velmo.exe \
                    --work build-windows/wine-shoot

The shoot generator needs numpy in the interpreter that runs this script.
Wine must be set up by the caller (WINEPREFIX, a display).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_SECONDS = 40
# One analysis sample, and a little for the printed digits.
TOLERANCE = 0.0005 + 1e-9


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args], check=True)


def make_pcm_shoot(work):
    """Writes the PCM clips; returns (id, path, device) for each."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    source = os.path.join(work, "room.wav")
    # Pink noise that swells and fades, so that every stretch of it is unlike the others.
    ffmpeg("-f", "lavfi", "-i", "anoisesrc=color=pink:seed=7:amplitude=0.5:sample_rate=48000:duration=%d"
           % SOURCE_SECONDS, "-af", "tremolo=f=0.7:d=0.8", "-c:a", "pcm_f32le", source)
    video = ["-f", "lavfi", "-i", "testsrc=size=160x90:rate=25"]

    def cut(name, start, length, audio, extra_inputs=(), extra=()):
        path = os.path.join(work, name)
        ffmpeg("-ss", str(start), "-t", str(length), "-i", source, *extra_inputs, *audio, *extra,
               "-t", str(length), path)
        return path

    return [
        ("rec-1", cut("ZOOM0001.WAV", 0, 30, ["-ac", "1", "-c:a", "pcm_s16le"]), "Recorder"),
        ("cam-a", cut("A001.MOV", 4, 16, ["-ac", "2", "-c:a", "pcm_s16le"], video,
                      ["-map", "0:a", "-map", "1:v", "-c:v", "mpeg4"]), "Cam A"),
        ("cam-b", cut("B001.MOV", 11.5, 12, ["-ac", "2", "-ar", "44100", "-c:a", "pcm_s16be"]), "Cam B"),
        ("cam-b-2", cut("B002.WAV", 24, 10, ["-ac", "1", "-c:a", "pcm_s24le"]), "Cam B"),
    ]


def make_format_shoot(work):
    """Writes the every-format shoot; returns (id, path, device, format) for each clip."""
    subprocess.run([sys.executable, os.path.join(HERE, "..", "make_shoot.py"), "--preset", "every-format",
                    "--out", work, "--no-probe", "--quiet"], check=True)
    with open(os.path.join(work, "truth.json"), encoding="utf-8") as f:
        truth = json.load(f)["clips"]
    return [(t["id"], t["path"], t["device"], t["format"]) for t in truth]


def windows_path(path):
    """Wine's Z: drive is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def request(clips, to_path):
    return json.dumps({"clips": [{"id": i, "path": to_path(p), "device": d} for i, p, d in clips]})


def run(command, text, timeout=300):
    done = subprocess.run(command, input=text.encode(), capture_output=True, timeout=timeout)
    out = done.stdout.decode("utf-8", "replace").replace("\r", "")
    if done.returncode != 0:
        err = done.stderr.decode("utf-8", "replace")
        raise RuntimeError("%s exited %d: %s" % (command[0], done.returncode, err.strip()))
    return out


def without_paths_and_time(document):
    document = re.sub(r'"path":"(?:[^"\\]|\\.)*"', '"path":""', document)
    return re.sub(r',"seconds":[^,}]*}$', "}", document.strip())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    pcm = make_pcm_shoot(os.path.join(args.work, "pcm"))
    formats = make_format_shoot(os.path.join(args.work, "formats"))
    linux = [os.path.abspath(args.linux), "sync", "--stdin"]
    windows = ["wine", os.path.abspath(args.windows), "sync", "--stdin"]
    problems = []

    a = run(linux, request(pcm, os.path.abspath))
    b = run(windows, request(pcm, windows_path))
    if without_paths_and_time(a) != without_paths_and_time(b):
        problems.append("PCM shoot: documents differ\nlinux:   %s\nwindows: %s" % (a.strip(), b.strip()))
    elif json.loads(a)["syncedCount"] != len(pcm):
        problems.append("PCM shoot: not every clip synced: %s" % a.strip())

    shoot = [(i, p, d) for i, p, d, _ in formats]
    a = json.loads(run(linux, request(shoot, os.path.abspath)))
    b = json.loads(run(windows, request(shoot, windows_path)))
    for x, y in zip(a["clips"], b["clips"]):
        for key in ("status", "media"):
            if x[key] != y[key]:
                problems.append("%s: %s %s on Linux, %s on Windows" % (x["id"], key, x[key], y[key]))
        for key in ("start", "duration"):
            if abs(x[key] - y[key]) > TOLERANCE:
                problems.append("%s: %s %s on Linux, %s on Windows" % (x["id"], key, x[key], y[key]))
    if a["syncedCount"] != len(shoot):
        problems.append("every-format shoot: not every clip synced on Linux: %s" % a)
    compressed = [(i, p, d) for i, p, d, kind in formats if kind.startswith(("mp3", "m4a", "opus"))]
    # Drives D: to G: of the Wine prefix name the shoot folder too; with Z:
    # that makes five volumes, one reading thread each.
    devices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
    letters = "defg"
    for letter in letters:
        link = os.path.join(devices, letter + ":")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.abspath(os.path.join(args.work, "formats")), link)
    spread = [(i, p, d) for i, p, d in compressed] * 3
    drives = [letter.upper() + ":\\" for letter in letters] + [None]
    clips = [{"id": "%s-%d" % (i, k), "device": "device %d" % k,
              "path": drives[k] + os.path.basename(p) if drives[k] else windows_path(p)}
             for k, (i, p, d) in enumerate(spread[:5])]
    try:
        c = json.loads(run(windows, json.dumps({"clips": clips}), timeout=120))
        one_drive = {x["id"]: x for x in b["clips"]}
        for k, x in enumerate(c["clips"]):
            y = one_drive[spread[k][0]]
            if (x["duration"], x["media"]) != (y["duration"], y["media"]):
                problems.append("%s on drive %s: %s, on one drive: %s" % (x["id"], x["path"][:2],
                                                                       x["media"], y["media"]))
    except subprocess.TimeoutExpired:
        problems.append("five volumes at once: velmo.exe did not finish within 120 s")
    finally:
        for letter in letters:
            os.remove(os.path.join(devices, letter + ":"))
    print("\n".join(problems) if problems else "velmo.exe agrees with the Linux engine", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
