"""Thirty-minute pair benchmark: a whole sync of one recorder and one camera.

Makes, once, with the ffmpeg command: a 30-minute 48 kHz stereo 24-bit WAVE
(the recorder: pink and brown noise on its two channels) and a 26-minute
AAC camera file cut from it 100 s in, quieter. Then, alternating in one
sitting:

  ffmpeg    ffmpeg -threads 1 decoding the camera's AAC alone and throwing
            the samples away: the yardstick
  velmo     velmo sync of the pair (each --velmo given, in turn)

and prints, per program, the median wall time, the median processor time
(user + system of the child), the largest peak memory, the load average
around the runs, velmo's time to its first "Matching" line (reading, then the
first pair matched) and velmo's wall / ffmpeg's wall. The goals: velmo's wall
time at most 1.5x ffmpeg's, peak memory at most 300 MB. Every velmo run must
place the camera 100 s after the recorder and give the same document.

--camera-dir puts the camera file on another volume than the recorder (for
example a memory file system against the disk): the two are then read at once.

    bench_pair30 [--runs 5] [--velmo OTHER_BUILD/engine/velmo]
    bench_pair30.py --velmo build/engine/velmo --work build/bench/pair/media
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

MB = 1 << 20


def make_media(work, camera_dir):
    recorder = os.path.join(work, "recorder.wav")
    camera = os.path.join(camera_dir, "camera.m4a")
    os.makedirs(work, exist_ok=True)
    os.makedirs(camera_dir, exist_ok=True)
    quiet = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
    if not os.path.exists(recorder):
        print("making the 30-minute recorder WAVE (once)", flush=True)
        subprocess.run(quiet + [
            "-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.25:sample_rate=48000:duration=1800:seed=7",
            "-f", "lavfi", "-i", "anoisesrc=color=brown:amplitude=0.2:sample_rate=48000:duration=1800:seed=8",
            "-filter_complex", "[0][1]amerge=inputs=2", "-c:a", "pcm_s24le", recorder + ".tmp.wav"], check=True)
        os.rename(recorder + ".tmp.wav", recorder)
    if not os.path.exists(camera):
        print("making the 26-minute camera AAC (once)", flush=True)
        subprocess.run(quiet + ["-ss", "100", "-t", "1560", "-i", recorder, "-af", "volume=0.6",
                                "-c:a", "aac", "-b:a", "160k", camera + ".tmp.m4a"], check=True)
        os.rename(camera + ".tmp.m4a", camera)
    return recorder, camera


def timed(argv, stdin_path=None, stdout_path=os.devnull):
    """Wall seconds, processor seconds (user + system), peak memory in bytes,
    exit code, and the seconds until the first "Matching" progress line, which
    comes once the first pair is matched (None when there is none)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    reading = None
    with open(stdout_path, "wb") as out:
        t0 = time.monotonic()
        proc = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE)
        for line in proc.stderr:
            if reading is None and line.startswith(b"PROGRESS Matching"):
                reading = time.monotonic() - t0
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - t0
    if stdin_path:
        stdin.close()
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, os.waitstatus_to_exitcode(status), reading


def without_run_time(document):
    return re.sub(rb'"seconds":[-+0-9.eE]+', b'', document)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--velmo", action="append", required=True,
                   help="a velmo program; give it twice to compare two builds run by run")
    p.add_argument("--work", required=True, help="folder of the recorder file (and results)")
    p.add_argument("--camera-dir", help="folder of the camera file; default: --work")
    p.add_argument("--runs", type=int, default=5)
    args = p.parse_args()

    camera_dir = args.camera_dir or args.work
    recorder, camera = make_media(args.work, camera_dir)
    request = os.path.join(args.work, "request.json")
    with open(request, "w") as f:
        json.dump({"clips": [{"id": "recorder", "path": recorder, "device": "recorder"},
                             {"id": "camera", "path": camera, "device": "camera"}]}, f)

    programs = [("ffmpeg", None)] + [(f"velmo[{i}]", v) for i, v in enumerate(args.velmo)]
    runs = {name: [] for name, _ in programs}
    documents = set()
    loads = [os.getloadavg()[0]]
    for r in range(args.runs):
        # Alternate the order from run to run, so that neither program always
        # follows the other.
        order = programs if r % 2 == 0 else list(reversed(programs))
        for name, velmo in order:
            if velmo is None:
                result = timed(["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", camera,
                                "-f", "null", "-"])
            else:
                out = os.path.join(args.work, "result.json")
                result = timed([velmo, "sync", "--stdin"], request, out)
                with open(out, "rb") as f:
                    document = f.read()
                documents.add(without_run_time(document))
                clips = {c["id"]: c for c in json.loads(document)["clips"]}
                if abs(clips["camera"]["start"] - clips["recorder"]["start"] - 100.0) > 0.01:
                    print(f"{name}: the camera was not placed 100 s after the recorder")
                    return 1
            if result[3] != 0:
                print(f"{name} failed with exit code {result[3]}")
                return 1
            runs[name].append(result)
        loads.append(os.getloadavg()[0])

    print(f"{args.runs} runs each; load average (1 min) from {min(loads):.1f} to {max(loads):.1f} "
          f"on {os.cpu_count()} processors")
    ffmpeg_wall = statistics.median(r[0] for r in runs["ffmpeg"])
    for name, _ in programs:
        walls = [r[0] for r in runs[name]]
        cpus = [r[1] for r in runs[name]]
        peak = max(r[2] for r in runs[name])
        line = (f"  {name:<9} wall median {statistics.median(walls):6.2f} s (min {min(walls):.2f}), "
                f"processor median {statistics.median(cpus):6.2f} s, peak memory {peak / MB:5.0f} MB")
        if name != "ffmpeg":
            reading = statistics.median(r[4] for r in runs[name])
            line += (f", to the first pair {reading:.2f} s, wall / ffmpeg {statistics.median(walls) / ffmpeg_wall:.2f}"
                     " (goal 1.5)")
        print(line)
    if len(documents) != 1:
        print("the velmo programs gave different documents")
        return 1
    print("every velmo run gave the same document")
    return 0


if __name__ == "__main__":
    sys.exit(main())
