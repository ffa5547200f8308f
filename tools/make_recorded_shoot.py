#!/usr/bin/python3
"""Makes a multi-device shoot from real recordings, with known truth.

A third recipe, sharing no sound with make_shoot.py or make_scene.py: a
programme of real voice prompts, game music, a sung phrase, instrument
samples and drum loops tiled exactly (each drawn with replacement, so a
sound may come back minutes later), heard by 3 to 5 devices, each through
its own room (sox's reverb, or dry), gain, polarity, noise (-5 to 30 dB SNR,
white, pink or brown), clock rate (none for half the devices, else 1 to
100 ppm) and clock (whole-second error up to 2 s), written as WAVE, FLAC,
M4A or Opus. The recordings are read in place from the shared corpus of
public files (--corpus); nothing of them is copied into the shoot's truth.

Writes request.json and truth.json as tools/make_shoot.py does: each clip's
true start and drift (its moment t lies at trueStart + t * (1 + drift *
1e-6)), what it shares with every other device's clips (sound, and sound
that is not a tiled loop), and whether a sync must place it: "synced"
where it shares 3 s of such sound with another clip; "either" where it
shares only a loop's sound or a few seconds (a loop's period away it sounds
the same, so it is right in place and right left out); "notSynced" where
it is under 2.5 s long or shares nothing.

    tools/make_recorded_shoot.py --seed 7 --out build/recorded-7
"""

import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

RATE = 48000
EPOCH = 1716040980.0  # the shoot's origin on the wall clock
MIN_SHARE = 3.0  # seconds of sound that is not a loop, to place a clip
FRAME = RATE // 100
FORMATS = {"wav": (["-c:a", "pcm_s16le", "-ar", "48000"], "WAV"),
           "flac": (["-c:a", "flac", "-ar", "44100"], "FLAC"),
           "m4a": (["-c:a", "aac", "-b:a", "128k", "-ar", "48000"], "M4A"),
           "opus": (["-c:a", "libopus", "-b:a", "64k"], "OPUS")}


def sources(corpus):
    """The corpus's voices, music and loops (paths), or exits when absent."""
    files = os.path.join(corpus, "files")
    voices = sorted(glob.glob(os.path.join(files, "debian+asterisk-core-sounds-en-wav", "*.wav")))
    music = sorted(glob.glob(os.path.join(files, "debian+drascula-music", "*.ogg")))
    music.append(os.path.join(files, "npm+audio-lena", "lena.wav"))
    samples = os.path.join(files, "debian+sonic-pi-samples")
    music += [os.path.join(samples, n + ".flac") for n in ("perc_bell", "ambi_drone", "guit_harmonics", "ambi_piano")]
    loops = [os.path.join(samples, n + ".flac") for n in ("loop_breakbeat", "loop_amen")]
    missing = [p for p in music + loops if not os.path.exists(p)]
    if not voices or missing:
        sys.exit(f"make_recorded_shoot: the corpus at {corpus} lacks {missing[:1] or ['its voice prompts']}")
    return voices, music, loops


def decode(path):
    """A file's sound, mono at RATE."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-ac", "1", "-ar", str(RATE), "-f", "f32le", "-"],
                         capture_output=True, check=True).stdout
    return np.frombuffer(out, np.float32).astype(np.float64)


def at_level(y, level):
    return y * (level / (np.sqrt(np.mean(y ** 2)) + 1e-12))


def programme(rng, seconds, voices, music, loops):
    """The room's sound and where a tiled loop plays."""
    n = int(seconds * RATE)
    x, looped = np.zeros(n), np.zeros(n, bool)
    cache = {}

    def sound(path):
        if path not in cache:
            cache[path] = decode(path)
        return cache[path]

    t = rng.uniform(0.5, 3.0)
    while t < seconds - 2:
        kind = rng.choice(["voice", "voice", "voice", "music", "loop", "gap"])
        if kind == "gap":
            t += rng.uniform(2, 15)
            continue
        if kind == "voice":
            y = at_level(sound(voices[rng.integers(len(voices))]), 0.1 * rng.uniform(0.5, 1.5))
        elif kind == "music":
            y = at_level(sound(music[rng.integers(len(music))]), 0.1 * rng.uniform(0.3, 1.0))
        else:
            bar = at_level(sound(loops[rng.integers(len(loops))]), 0.1 * rng.uniform(0.3, 1.0))
            y = np.tile(bar, int(rng.integers(4, 16)))
        i = int(t * RATE)
        j = min(n, i + len(y))
        x[i:j] += y[:j - i]
        looped[i:j] |= kind == "loop"
        t += len(y) / RATE + rng.uniform(0.2, 4.0)
    return x, looped


def audible_frames(x, looped):
    """Per 10 ms frame: whether the room sounds, and whether with more than a loop."""
    k = len(x) // FRAME
    rms = np.sqrt(np.mean(x[:k * FRAME].reshape(k, FRAME) ** 2, axis=1))
    active = rms > 0.003
    return active, active & ~looped[:k * FRAME].reshape(k, FRAME).any(axis=1)


def write_float(path, y):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "f64le", "-ar", str(RATE), "-ac", "1", "-i", "-",
                    "-c:a", "pcm_f32le", path], input=y.astype("<f8").tobytes(), check=True)


def room(rng, x, tmp):
    """The programme as one device's room gives it, and how."""
    if rng.random() < 0.25:
        return x, "dry"
    dry, wet = os.path.join(tmp, "dry.wav"), os.path.join(tmp, "wet.wav")
    peak = np.max(np.abs(x)) + 1e-12
    write_float(dry, x * (0.25 / peak))  # headroom for the reverb's tail
    reverberance, scale, predelay, gain = rng.uniform(20, 95), rng.uniform(20, 100), rng.uniform(0, 40), \
        rng.uniform(-8, 4)
    subprocess.run(["sox", "-V1", dry, wet, "reverb", f"{reverberance:.0f}", "50", f"{scale:.0f}", "100",
                    f"{predelay:.1f}", f"{gain:.1f}"], check=True)
    y = decode(wet)[:len(x)] * (peak / 0.25)
    return np.concatenate([y, np.zeros(len(x) - len(y))]), \
        f"reverb {reverberance:.0f}, room {scale:.0f}, pre-delay {predelay:.0f} ms, wet {gain:+.1f} dB"


def noise(rng, n, colour):
    w = rng.standard_normal(n)
    if colour == "white":
        return w
    spectrum = np.fft.rfft(w)
    f = np.arange(len(spectrum)) + 1.0
    y = np.fft.irfft(spectrum / (np.sqrt(f) if colour == "pink" else f), n)
    return y / (np.std(y) + 1e-12)


def record(rng, heard, start, seconds, drift, snr, colour):
    """A clip: the device's moment t is the room's start + t (1 + drift)."""
    m = int(seconds * RATE)
    times = (start + np.arange(m) / RATE * (1 + drift * 1e-6)) * RATE
    y = np.interp(times, np.arange(len(heard)), heard, left=0, right=0)
    y += noise(rng, m, colour) * (np.sqrt(np.mean(heard ** 2)) * 10 ** (-snr / 20))
    return np.clip(y, -1, 1)


def fill_shares(clips, active, distinct):
    fps = RATE / FRAME
    counts = [np.concatenate([[0], np.cumsum(m)]) for m in (active, distinct)]
    for c in clips:
        c["shares"], c["distinctShares"] = {}, {}
    for i, a in enumerate(clips):
        for b in clips[i + 1:]:
            if a["device"] == b["device"]:
                continue
            lo = max(a["trueStart"], b["trueStart"])
            hi = min(a["trueStart"] + a["duration"], b["trueStart"] + b["duration"])
            if hi <= lo:
                continue
            l, h = int(np.ceil(lo * fps)), min(int(hi * fps), len(active))
            full, unlooped = (max(0, int(c[h] - c[l])) / fps for c in counts)
            for x, y in ((a, b), (b, a)):
                x["shares"][y["id"]] = round(full, 2)
                x["distinctShares"][y["id"]] = round(unlooped, 2)
    for c in clips:
        if c["duration"] < 2.5 or max(c["shares"].values(), default=0.0) == 0.0:
            c["expectedStatus"] = "notSynced"
        elif max(c["distinctShares"].values(), default=0.0) >= MIN_SHARE:
            c["expectedStatus"] = "synced"
        else:
            c["expectedStatus"] = "either"
        c["expectedSession"] = 1


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--corpus", default=os.path.join(root, "..", "shared", "corpus"))
    args = p.parse_args()
    voices, music, loops = sources(args.corpus)
    rng = np.random.default_rng([args.seed, 7])
    seconds = rng.uniform(120, 300)
    x, looped = programme(rng, seconds, voices, music, loops)
    clips = []
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for d in range(int(rng.integers(3, 6))):
            device = f"DEV{d + 1}"
            heard, how = room(rng, x, tmp)
            heard = heard * rng.uniform(0.3, 3.0) * (-1 if rng.random() < 0.1 else 1)
            drift = 0.0 if rng.random() < 0.5 else float(rng.choice([-1, 1]) * rng.uniform(1, 100))
            snr, colour = rng.uniform(-5, 30), str(rng.choice(["white", "pink", "brown"]))
            fmt, clock_error = str(rng.choice(list(FORMATS))), rng.uniform(-2.0, 2.0)
            t = rng.uniform(0, 20)
            while t < seconds - 8 and len([c for c in clips if c["device"] == device]) < 3:
                length = min(rng.uniform(8, 150), seconds - t - 0.5)
                n = len([c for c in clips if c["device"] == device]) + 1
                clip_id = f"{device}/C{n:03d}.{FORMATS[fmt][1]}"
                path = os.path.abspath(os.path.join(args.out, clip_id))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                # movie-like files stamp their first sample, the rest are dated at their last
                stamp = ["-metadata", "creation_time=" + time.strftime(
                    "%Y-%m-%dT%H:%M:%SZ", time.gmtime(EPOCH + t + clock_error))] if fmt == "m4a" else []
                y = record(rng, heard, t, length, drift, snr, colour)
                subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "f64le", "-ar", str(RATE), "-ac", "1", "-i",
                                "-"] + FORMATS[fmt][0] + stamp + [path], input=y.astype("<f8").tobytes(), check=True)
                end = EPOCH + t + length + clock_error
                os.utime(path, (end, end))
                clips.append({"id": clip_id, "path": path, "device": device, "trueStart": float(t),
                              "duration": float(length), "drift": drift, "room": how, "snr": round(float(snr), 1),
                              "noiseColour": colour, "format": fmt})
                t += length + rng.uniform(3, 60)
    fill_shares(clips, *audible_frames(x, looped))
    with open(os.path.join(args.out, "truth.json"), "w") as f:
        json.dump({"recipe": "recorded", "seed": args.seed, "epoch": EPOCH, "clips": clips}, f, indent=1)
    with open(os.path.join(args.out, "request.json"), "w") as f:
        json.dump({"clips": [{"id": c["id"], "path": c["path"], "device": c["device"]} for c in clips]}, f)


if __name__ == "__main__":
    main()
