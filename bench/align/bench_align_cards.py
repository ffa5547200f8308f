"""`velmo align` on 200 clips of one size against 200 clips of as many sizes.

Clips of equal size are the case the copy check must handle without
comparing every pair of files: cameras that record fixed-length chunks, or
recorders set to one take length, fill a card with files of one size. Both
sets are four device folders of fifty 10-second WAVE files (48 kHz, 16-bit,
mono, noise that matches nothing), made once under --work. Each set is
aligned --runs times (--no-refine, no exports); the median wall time of each
is printed with their ratio, and the run fails when the equal-size set takes
more than --max-ratio times as long as the other.

    bench_align_cards                 (the wrapper CMake writes into build/bench/align)
    bench_align_cards.py --velmo build/engine/velmo --work build/bench/align/cards
"""

import argparse
import os
import statistics
import struct
import subprocess
import sys
import time

DEVICES = ["Cam A", "Cam B", "Cam C", "Recorder"]
CLIPS_PER_DEVICE = 50
RATE = 48000
SECONDS = 10


def wave_bytes(frames):
    data = os.urandom(frames * 2)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + \
        struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) + b"data" + struct.pack("<I", len(data))
    return header + data


def make_cards(folder, equal_sizes):
    stamp = os.path.join(folder, "made")
    if os.path.exists(stamp):
        return
    for d, device in enumerate(DEVICES):
        os.makedirs(os.path.join(folder, device), exist_ok=True)
        for k in range(CLIPS_PER_DEVICE):
            extra = 0 if equal_sizes else d * CLIPS_PER_DEVICE + k + 1
            with open(os.path.join(folder, device, f"CLIP{k:04d}.WAV"), "wb") as f:
                f.write(wave_bytes(RATE * SECONDS + extra))
    open(stamp, "w").close()


def align_seconds(velmo, folder):
    out = folder + "-out"
    t0 = time.monotonic()
    p = subprocess.run([velmo, "align", folder, "--out", out, "--no-refine", "--export", "none"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.monotonic() - t0
    if p.returncode not in (0, 1, 3):
        sys.exit(f"velmo align failed ({p.returncode}): {p.stderr.decode(errors='replace')}")
    return wall


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--velmo", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--max-ratio", type=float, default=1.5)
    args = p.parse_args()
    medians = {}
    for name, equal in (("distinct sizes", False), ("equal sizes", True)):
        folder = os.path.join(args.work, name.replace(" ", "-"))
        make_cards(folder, equal)
        times = [align_seconds(args.velmo, folder) for _ in range(args.runs)]
        medians[name] = statistics.median(times)
        print(f"{name:15s} median {medians[name]:7.2f} s of " + ", ".join(f"{t:.2f}" for t in times),
              flush=True)
    ratio = medians["equal sizes"] / medians["distinct sizes"]
    print(f"equal / distinct: {ratio:.2f} (bound {args.max_ratio})")
    if ratio > args.max_ratio:
        sys.exit(1)


if __name__ == "__main__":
    main()
