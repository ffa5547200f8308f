"""Makes a scene into a folder: plans it, renders each session, writes the
clips while the next ones render, then the request and the truth."""

import concurrent.futures
import json
import math
import os
import shutil
import sys
import threading
import time
import zlib

import numpy as np

from . import kinds, media, render, truth
from .dsp import FS


def seeds(kind, seed, *more):
    return np.random.SeedSequence([int(seed), zlib.crc32(kind.encode())] + [int(m) for m in more])


def name_key(name):
    return zlib.crc32(name.encode())


def clear(out):
    """An earlier scene in the folder goes; anything else stays untouched."""
    if not os.path.isdir(out) or not os.listdir(out):
        return
    try:
        with open(os.path.join(out, "truth.json")) as f:
            ours = json.load(f).get("recipe") == "scene"
    except (OSError, ValueError):
        ours = False
    if not ours:
        raise SystemExit(f"{out} is not empty and holds no earlier scene: not writing into it")
    shutil.rmtree(out)


def build(kind, seed, out, quiet=False):
    t_start = time.monotonic()
    out = os.path.abspath(out)
    clear(out)
    os.makedirs(out, exist_ok=True)
    scene = kinds.make(kind, seed, np.random.default_rng(seeds(kind, seed)))
    say = (lambda *a: None) if quiet else (lambda *a: print(*a, file=sys.stderr, flush=True))
    clips, masks, pending = [], {}, []
    lock = threading.Lock()
    with concurrent.futures.ThreadPoolExecutor(4) as writer:
        for session in scene.sessions:
            for room in session.rooms.values():
                where = (session.index, room.name)
                masks[where] = render.room_masks(room)
                rngs = {d: np.random.default_rng(seeds(kind, seed, session.index, name_key(d)))
                        for d in session.places}
                rngs["room:" + room.name] = np.random.default_rng(seeds(kind, seed, session.index, name_key(room.name)))

                def deliver(stream, session=session, room=room, rngs=rngs):
                    # each device names its files in its own roll order, so
                    # devices finishing in any order make the same scene
                    dev = scene.devices[stream.device]
                    for roll in sorted(session.rolls[dev.name], key=lambda r: r.start):
                        data, local = render.cut(stream, dev, roll, rngs[dev.name])
                        c = describe(scene, session, room, dev, stream, roll, data, local, out)
                        job = writer.submit(media.write, c["path"], dev, data, c["_created"], c["_ended"],
                                            np.random.default_rng(seeds(kind, seed, 7, name_key(c["id"]))))
                        with lock:
                            clips.append(c)
                            pending.append(job)

                render.render_room(session, room, scene.devices, rngs, masks[where][0], deliver)
            say(f"session {session.index}: {session.length:.0f} s rendered ({time.monotonic() - t_start:.1f} s)")
        for job in pending:
            job.result()
    clips.sort(key=lambda c: c["id"])
    truth.fill_shares(clips, masks)
    with open(os.path.join(out, "request.json"), "w") as f:
        json.dump(truth.request(clips), f, indent=1)
    doc = {"recipe": "scene", "kind": kind, "seed": seed, "wallClockOrigin": media.iso(scene.wall_origin),
           "sessions": [{"index": s.index, "origin": round(s.origin, 6), "length": round(s.length, 3),
                         "rooms": sorted(s.rooms), "note": s.note} for s in scene.sessions],
           "devices": {d.name: {"role": d.role, "container": d.container, "rate": d.rate, "channels": d.channels,
                                "drift": d.drift, "clockOffset": round(d.clock_offset, 3), "noise": d.noise,
                                "snr": round(d.snr, 1), "polarity": d.polarity, "agc": d.agc,
                                "band": [round(v, 1) for v in d.band]} for d in scene.devices.values()},
           "clips": truth.public(clips)}
    with open(os.path.join(out, "truth.json"), "w") as f:
        json.dump(doc, f, indent=1)
    synced = sum(c["expectedStatus"] == "synced" for c in clips)
    say(f"{kind} seed {seed}: {len(clips)} clips from {len(scene.devices)} devices, {synced} expected synced, "
        f"{len(scene.sessions)} sessions, {time.monotonic() - t_start:.1f} s")
    return doc


def describe(scene, session, room, dev, stream, roll, data, local, out):
    """One clip's truth, with its working fields (leading underscore)."""
    rel = f"{dev.name}/{dev.next_file()}"
    n = len(data)
    true_len = n / stream.ratio / FS
    start = session.origin + local

    def clock(t):
        # the device's clock: off by its offset, and slow by its drift
        return scene.wall_origin + dev.clock_offset + t / (1.0 + dev.drift * 1e-6)

    created, ended = math.floor(clock(start)), math.floor(clock(start + true_len))
    pl = session.places[dev.name]
    main = room.main if room.main in stream.delays else min(stream.delays, key=stream.delays.get)
    path = pl.paths[main]
    return {
        "id": rel, "path": os.path.join(out, rel), "device": dev.name,
        "trueStart": round(start, 9), "duration": round(n / dev.rate, 9), "trueDuration": round(true_len, 9),
        "drift": dev.drift, "decoderLead": 0.0, "expectedSession": session.index,
        "room": room.name, "muted": roll.muted,
        "acousticDelay": round(stream.delays[main], 7), "mainSource": main,
        "acousticDelays": {k: round(v, 7) for k, v in stream.delays.items()},
        "strongestPathDelay": round(stream.strongest[main], 7),
        "directGain": round(path.direct, 3),
        "reflections": [[round(1000 * t, 2), round(g, 3), round(fc)] for t, g, fc in path.reflections],
        "distance": round(pl.distance(next(s for s in room.sources if s.name == main)), 3),
        "reverb": stream.info["reverb"], "snr": round(dev.snr, 1), "noise": dev.noise, "polarity": dev.polarity,
        "agc": dev.agc, "format": {"container": dev.container, "rate": dev.rate, "channels": dev.channels,
                                   "bits": dev.bits if dev.container in ("wav", "mov") else None,
                                   "samples": n},
        "clockOffset": round(dev.clock_offset, 3), "clockStart": media.iso(created), "mtime": ended,
        "_a": local, "_b": local + true_len, "_where": (session.index, room.name),
        "_created": created, "_ended": ended,
    }


def check(out):
    """ffprobe every clip against its truth: rate, channels, length, clock.
    Returns the problems found."""
    with open(os.path.join(out, "truth.json")) as f:
        doc = json.load(f)
    problems = []
    for c in doc["clips"]:
        p = media.probe(c["path"])
        fmt = c["format"]
        if p["rate"] != fmt["rate"] or p["channels"] != fmt["channels"]:
            problems.append(f"{c['id']}: {p['rate']} Hz {p['channels']} ch, "
                            f"truth {fmt['rate']} Hz {fmt['channels']} ch")
        if abs(p["duration"] - c["duration"]) > 1.5 / fmt["rate"]:
            problems.append(f"{c['id']}: lasts {p['duration']:.6f} s, truth {c['duration']:.6f} s")
        if fmt["container"] != "wav":
            if not p["created"] or p["created"][:19] != c["clockStart"][:19]:
                problems.append(f"{c['id']}: created {p['created']}, truth {c['clockStart']}")
            if "video" not in p["streams"] and fmt["container"] != "m4a":
                problems.append(f"{c['id']}: no picture")
        if int(os.stat(c["path"]).st_mtime) != c["mtime"]:
            problems.append(f"{c['id']}: modified {os.stat(c['path']).st_mtime}, truth {c['mtime']}")
    return problems
