#!/usr/bin/env python3
"""Makes a multi-camera shoot by the scene recipe, with its truth: rooms
rendered from voices, music and steps, heard by each device through its own
path, colour, clock and noise.

    make_scene.py --kind drift --seed 3 --out /tmp/scene [--quiet] [--probe]
    make_scene.py --list-kinds

Writes the clips, request.json (what velmo reads) and truth.json into the
folder; the same kind and seed always make the same scene. Kinds:

    interview          2-3 cameras and a lavalier recorder, 2-5 takes
    far-camera         plus a camera 6-8.5 m off at -10..-5 dB SNR, reverberant room
    short-clips        plus 0.5-2 s clips, and now and then a muted one
    loops              music of exactly repeating bars, sparse speech over the PA
    polarity           the lavalier recorder inverted
    clock-takes        takes one camera shoots alone elsewhere: only its clock places them
    other-room         plus a camera next door hearing other people at the same time
    drift              a 10-15 min recorder, a camera and a phone with drifting clocks
    early-reflections  a camera whose desk or floor bounce beats its direct sound"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene_recipe import build, kinds  # noqa: E402


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--list-kinds", action="store_true", help="print the kinds, one a line, and stop")
    p.add_argument("--kind", choices=sorted(kinds.KINDS))
    p.add_argument("--seed", type=int)
    p.add_argument("--out", help="folder for the scene (an earlier scene in it is replaced)")
    p.add_argument("--quiet", action="store_true", help="no progress on standard error")
    p.add_argument("--probe", action="store_true", help="then check every file with ffprobe against the truth")
    args = p.parse_args()
    if args.list_kinds:
        print("\n".join(kinds.KINDS))
        return 0
    if args.kind is None or args.seed is None or args.out is None:
        p.error("--kind, --seed and --out are needed")
    build.build(args.kind, args.seed, args.out, args.quiet)
    if args.probe:
        problems = build.check(args.out)
        for line in problems:
            print(line, file=sys.stderr)
        if problems:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
