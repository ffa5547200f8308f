"""Stress benchmark: a whole sync of a large generated shoot.

Makes the stress shoot (three cameras with twenty AAC clips of one to five
minutes each, a recorder with two 45-minute 24-bit WAVE files; kept between
runs while the generator is unchanged), then measures:

  decode only   ffmpeg decoding the audio of every file, one after another,
                as velmo reads clips that share a volume
  velmo sync    wall time and peak memory of the child process, and the time
                of each stage from the PROGRESS lines as they arrive:
                reading from the first "Reading audio", correlation from the
                first "Matching", the timeline from "Building timeline"

and checks the result against the shoot's truth. The goals: reading within
1.3x of decode only, the whole sync under 2x, peak memory under 1.5 GiB.
With --refine the sync runs in the refined mode (request option refine).

    bench_shoot                    (the wrapper CMake writes into build/bench/shoot)
    bench_shoot.py --velmo build/engine/velmo --source . --work build/bench/shoot/stress
"""

import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from generator_hash import generator_hash  # noqa: E402

GIB = 1 << 30



def make_stress_shoot(source, folder, seed, keep):
    stamp = os.path.join(folder, "generator.stamp")
    if keep and os.path.exists(stamp):
        print(f"stress shoot: keeping {folder} as it is")
        return
    wanted = generator_hash(source) + f" seed {seed}"
    try:
        with open(stamp) as f:
            if f.read() == wanted:
                print(f"stress shoot: reusing {folder}")
                return
    except OSError:
        pass
    print(f"stress shoot: generating into {folder} (several minutes)", flush=True)
    t0 = time.monotonic()
    subprocess.run([sys.executable, os.path.join(source, "tools", "make_shoot.py"),
                    "--preset", "stress", "--seed", str(seed), "--out", folder, "--no-probe",
                    "--quiet"], check=True)
    with open(stamp, "w") as f:
        f.write(wanted)
    print(f"stress shoot: generated in {time.monotonic() - t0:.0f} s")


def kind_of(path):
    return os.path.splitext(path)[1].lower().lstrip(".")


def decode_only(paths):
    """Total seconds, and seconds per file extension."""
    by_kind = {}
    t0 = time.monotonic()
    for p in paths:
        t = time.monotonic()
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", p,
                        "-vn", "-f", "null", "-"], check=True)
        by_kind[kind_of(p)] = by_kind.get(kind_of(p), 0.0) + time.monotonic() - t
    return time.monotonic() - t0, by_kind


def reading_by_kind(marks, end):
    """Seconds spent reading each file extension. All clips of the shoot share
    one volume, so they are read one after another and each clip's read lasts
    from its PROGRESS line to the next one."""
    reads = [(t, line.rsplit(": ", 1)[1]) for t, line in marks
             if line.startswith("PROGRESS Reading audio")]
    by_kind = {}
    for (t, name), following in zip(reads, [t for t, _ in reads[1:]] + [end]):
        by_kind[kind_of(name)] = by_kind.get(kind_of(name), 0.0) + following - t
    return by_kind


def run_sync(velmo, request_path, result_path):
    """Wall time, processor time (user and system), peak resident memory
    (bytes), exit code and the time (from the start) of each PROGRESS line as
    it arrived."""
    marks = []
    with open(request_path, "rb") as request, open(result_path, "wb") as result:
        t0 = time.monotonic()
        proc = subprocess.Popen([velmo, "sync", "--stdin"], stdin=request, stdout=result,
                                stderr=subprocess.PIPE)
        for line in proc.stderr:
            marks.append((time.monotonic() - t0, line.decode(errors="replace").rstrip("\r\n")))
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, proc.returncode, marks


def first_mark(marks, prefix):
    return next((t for t, line in marks if line.startswith(prefix)), None)


def truth_error(result, truth):
    """Largest distance, in seconds, of a synced clip's start from the truth,
    relative to the first synced clip of its session."""
    true_start = {t["id"]: t["trueStart"] for t in truth}
    worst, anchors = 0.0, {}
    for c in result["clips"]:
        if c["status"] != "synced":
            continue
        ref = anchors.setdefault(c["session"], c)
        err = (c["start"] - ref["start"]) - (true_start[c["id"]] - true_start[ref["id"]])
        worst = max(worst, abs(err))
    return worst


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--velmo", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True, help="folder of the stress shoot")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--skip-decode", action="store_true", help="leave out the ffmpeg decode-only run")
    p.add_argument("--keep-shoot", action="store_true",
                   help="measure on the shoot already in --work even if the generator has changed")
    p.add_argument("--refine", action="store_true", help="sync in the refined mode")
    args = p.parse_args()

    make_stress_shoot(args.source, args.work, args.seed, args.keep_shoot)
    request_path = os.path.join(args.work, "request.json")
    with open(request_path) as f:
        paths = [c["path"] for c in json.load(f)["clips"]]
    with open(os.path.join(args.work, "truth.json")) as f:
        truth = json.load(f)["clips"]
    size = sum(os.path.getsize(x) for x in paths)
    audio = sum(t["duration"] for t in truth)
    print(f"stress shoot: {len(paths)} clips, {audio / 3600:.1f} h of audio, {size / GIB:.2f} GiB")

    decode, decode_kinds = None, {}
    if not args.skip_decode:
        decode, decode_kinds = decode_only(paths)
        print(f"decode only (ffmpeg, one file after another): {decode:.2f} s")

    result_path = os.path.join(args.work, "result.json")
    if args.refine:
        with open(request_path) as f:
            request = json.load(f)
        request.setdefault("options", {})["refine"] = True
        request_path = os.path.join(args.work, "request-refine.json")
        result_path = os.path.join(args.work, "result-refine.json")
        with open(request_path, "w") as f:
            json.dump(request, f)
    wall, cpu, peak, code, marks = run_sync(args.velmo, request_path, result_path)
    if code != 0:
        print(f"velmo sync failed with exit code {code}:")
        print("\n".join(line for _, line in marks[-5:]))
        return 1
    reading = first_mark(marks, "PROGRESS Reading audio")
    matching = first_mark(marks, "PROGRESS Matching")
    timeline = first_mark(marks, "PROGRESS Building timeline")
    correlation_start = matching if matching is not None else timeline
    stages = {
        "reading": correlation_start - reading,
        "correlation": timeline - correlation_start,
        "timeline and document": wall - timeline,
    }
    with open(result_path) as f:
        result = json.load(f)

    mode = "refined" if args.refine else "default"
    print(f"velmo sync ({mode} mode): {wall:.2f} s wall, {cpu:.2f} s processor, peak memory {peak / GIB:.3f} GiB")
    for name, seconds in stages.items():
        print(f"  {name:<22} {seconds:8.2f} s")
    for kind, seconds in sorted(reading_by_kind(marks, correlation_start).items()):
        versus = f" (ffmpeg {decode_kinds[kind]:.2f} s)" if kind in decode_kinds else ""
        print(f"    reading .{kind:<13} {seconds:8.2f} s{versus}")
    print(f"result: {result['syncedCount']} of {len(result['clips'])} synced, "
          f"{result['sessionCount']} session(s), worst start error "
          f"{truth_error(result, truth) * 1000:.2f} ms")

    def goal(text, value, limit):
        print(f"  {text:<38} {value:6.2f} (goal {limit}) {'met' if value < limit else 'NOT met'}")

    print("goals:")
    if decode:
        goal("reading / decode only", stages["reading"] / decode, 1.3)
        goal("whole sync / decode only", wall / decode, 2.0)
    goal("peak memory, GiB", peak / GIB, 1.5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
