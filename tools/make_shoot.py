#!/usr/bin/python3
"""Makes a sample multi-device shoot with known truth.

Renders one room's sound (speech, music, claps, pauses) and records it with
every device of a preset: each with its own microphone, noise, sample rate,
container and codec, its own slightly wrong clock (the container's
creation time for movie files, the file's modification time for the rest)
and its own clock rate. Writes into the output folder:

  media files      one per clip, checked with ffprobe after writing (with
                   --folders, in one folder per device, as cards are copied)
  request.json     the sync request: clips (id, path, device) and options
  truth.json       each clip's true start on the shoot's timeline (where its
                   first sample lies), its clock's drift in ppm (its moment t
                   lies at trueStart + t * (1 + drift * 1e-6)), its device,
                   media facts and the status and session a sync must give it
                   ("either" when both ways are right; the random preset's
                   "notSynced" allows placement by clock too, and it adds
                   what each clip shares with every other and how its
                   device heard the room)

    tools/make_shoot.py --preset demo --out build/demo-shoot
    tools/make_shoot.py --preset random --seed 17 --out build/random-17
    velmo sync --stdin < build/demo-shoot/request.json
"""

import argparse
import calendar
import glob
import hashlib
import json
import math
import os
import sys
import time

from shoot.media_files import FORMATS, has_container_clock, write_clip
from shoot.microphone import Microphone
from shoot.presets import MIN_SHARED, PRESETS
from shoot.probe import check_clip
from shoot.random_shoot import random_shoot
from shoot.scene import Scene

# the shoot's origin on the wall clock: 2024-05-18 14:03:00 UTC
DEFAULT_EPOCH = calendar.timegm((2024, 5, 18, 14, 3, 0))
SESSION_SPLIT = 3600.0  # clips further apart than this are different sessions
SHOOTS = {**PRESETS, "random": random_shoot}
OTHER_ROOM_SEED = 1_000_000  # room k plays the scene of seed + k * this


def generator_hash():
    """A hash of the generator's sources: a shoot kept under it is the one the
    generator makes today."""
    here = os.path.dirname(os.path.abspath(__file__))
    h = hashlib.sha256()
    sources = sorted(glob.glob(os.path.join(here, "shoot", "*.py"))) + [os.path.join(here, "make_shoot.py")]
    for name in sources:
        with open(name, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def shared_sound(clip, others):
    """Seconds during which the clip and another device's clip both hear the room."""
    best = 0.0
    for o in others:
        if o.device == clip.device or o.silent or o.broken or o.duration < 2.0:
            continue
        lo = max(clip.start, o.start)
        hi = min(clip.start + clip.duration, o.start + o.duration)
        best = max(best, hi - lo)
    return best


def expected_status(clip, clips):
    if clip.broken is not None:
        return None  # the run fails: no clip gets a status
    if clip.expect is not None:
        return clip.expect
    if clip.silent or clip.duration < 2.0:
        return "unsynced"
    return "synced" if shared_sound(clip, clips) >= MIN_SHARED else "unsynced"


def expected_sessions(clips):
    """Session number per clip file: clusters of clips in time, numbered in
    order of time, a new one wherever nothing was recorded for an hour."""
    order = sorted(clips, key=lambda c: c.start)
    sessions, number, end = {}, 0, None
    for c in order:
        if end is None or c.start > end + SESSION_SPLIT:
            number += 1
            end = c.start + c.duration
        end = max(end, c.start + c.duration)
        sessions[c.file] = number
    return sessions


def make_shoot(preset, out, seed, epoch, probe=True, log=print, folders=False):
    devices, clips, options, sound = SHOOTS[preset](seed)
    by_name = {d.name: (i, d) for i, d in enumerate(devices)}
    scenes = {0: Scene(seed, sound.loops, sound.quiet, sound.events)}
    for d in devices:
        if d.room not in scenes:
            scenes[d.room] = Scene(seed + OTHER_ROOM_SEED * d.room, events=sound.events)
    os.makedirs(out, exist_ok=True)
    out = os.path.abspath(out)
    sessions = expected_sessions(clips)
    truth = []
    # Recording in order of time lets neighbouring clips share the rendered scene.
    order = sorted(range(len(clips)), key=lambda k: clips[k].start)
    records = {}
    for k in order:
        clip = clips[k]
        index, dev = by_name[clip.device]
        kind = clip.kind or dev.kind
        rate = clip.rate or dev.rate
        path = os.path.join(out, clip.device, clip.file) if folders else os.path.join(out, clip.file)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        mic = Microphone(rate, dev.channels, dev.gain, dev.band, dev.noise_db,
                         seed=[seed, index], hum_db=dev.hum_db, silent=clip.silent,
                         polarity=dev.polarity, reflections=dev.reflections, mix=clip.mix,
                         drift=dev.drift, response=dev.response, noise_colour=dev.noise_colour,
                         agc=dev.agc)
        clock_start = epoch + clip.start + dev.clock_error
        clock_end = clock_start + clip.duration
        creation = clock_start if has_container_clock(kind) else None
        t0 = time.monotonic()
        facts = None
        if clip.broken == "missing":
            if os.path.exists(path):
                os.remove(path)
        elif clip.broken == "empty":
            open(path, "wb").close()
        else:
            write_clip(path, kind, mic, mic.record(scenes[dev.room], clip.start, clip.duration, clip_key=k),
                       clip.duration, video=dev.video, creation_time=creation,
                       portrait=dev.portrait, bext=clip.file if dev.bext else None)
            # the device closes the file when the take ends
            if dev.file_time_step:
                clock_end = math.floor(clock_end / dev.file_time_step) * dev.file_time_step
            os.utime(path, (clock_end, clock_end))
            if probe:
                facts = check_clip(path, kind, rate, dev.channels, dev.video, dev.portrait,
                                   creation)
        log(f"  {clip.file:<16} {clip.device:<10} {kind:<9} {clip.duration:7.1f} s"
            f"  ({time.monotonic() - t0:.1f} s)")
        records[k] = {
            "id": clip.file,
            "path": path,
            "device": clip.device,
            "format": kind,
            "trueStart": clip.start,
            "duration": clip.duration,
            "drift": dev.drift,
            "silent": clip.silent,
            "clockStart": clock_start,
            "containerClock": creation is not None,
            "media": facts,
            "broken": clip.broken,
            "expectedStatus": expected_status(clip, clips),
            "expectedSession": sessions[clip.file],
            **clip.extra,
        }
    truth = [records[k] for k in range(len(clips))]
    request = {"clips": [{"id": t["id"], "path": t["path"], "device": t["device"]} for t in truth]}
    if options:
        request["options"] = options
    # the panel sends paths and names as they are, in UTF-8
    with open(os.path.join(out, "request.json"), "w", encoding="utf-8") as f:
        json.dump(request, f, indent=1, ensure_ascii=False)
    with open(os.path.join(out, "truth.json"), "w", encoding="utf-8") as f:
        json.dump({"preset": preset, "seed": seed, "epoch": epoch, "clips": truth}, f, indent=1)
    return request, truth


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--preset", default="demo", choices=sorted(SHOOTS),
                   help="a fixed shoot, or random: one drawn from wide ranges by --seed")
    p.add_argument("--out", required=True, help="folder for the media, request.json and truth.json")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--epoch", type=float, default=DEFAULT_EPOCH,
                   help="wall-clock time of the shoot's origin, seconds since 1970")
    p.add_argument("--no-probe", action="store_true", help="skip the ffprobe check of each file")
    p.add_argument("--folders", action="store_true",
                   help="put each device's files in a folder named after the device")
    p.add_argument("--quiet", action="store_true")
    args = p.parse_args(argv)
    log = (lambda *a: None) if args.quiet else (lambda *a: print(*a, file=sys.stderr))
    log(f"making the {args.preset} shoot in {args.out}")
    make_shoot(args.preset, args.out, args.seed, args.epoch, not args.no_probe, log, args.folders)
    return 0


if __name__ == "__main__":
    sys.exit(main())
