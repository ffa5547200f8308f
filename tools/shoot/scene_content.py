"""A wider choice of what happens in the room, for the random shoots: besides
the syllables, plucked notes and drums of scene.block_events, voices of a
speech synthesizer (espeak-ng, many languages and voice variants, at their
own pitch and pace, reading made-up words; a dialogue passes between two of
them), held chords, fast arpeggios, bowed lines and a low drone. The engine
is judged on sound it was never tuned on.

varied_block_events is a drop-in for scene.block_events: the events that
start in one block, drawn from a generator seeded by seed and block, so any
block renders alike on its own. The synthesizer's output is the same for the
same text and settings.

    scene = Scene(seed, events=varied_block_events)
"""

import functools
import math
import subprocess

import numpy as np

from shoot.scene import BLOCK, BLOCK_SECONDS, MAX_EVENT, SCENE_RATE, clap, drum, envelope, note, syllable

LANGUAGES = ("en", "en-us", "de", "fr", "es", "it", "nl", "pl", "pt", "sv", "fi", "cs")
VARIANTS = ("m1", "m2", "m3", "m4", "m5", "m6", "m7", "f1", "f2", "f3", "f4", "f5", "croak", "klatt",
            "klatt3", "whisperf", "iven", "linda", "Andy", "belinda", "grandpa", "steph")
CONSONANTS = "ptkbdgmnlrsfvhjwz"
VOWELS = "aeiouy"
KINDS = ("speech", "voices", "dialogue", "music", "chords", "arpeggio", "bowed", "drone", "voices and chords",
         "quiet")
KIND_WEIGHTS = (0.12, 0.2, 0.12, 0.1, 0.08, 0.08, 0.07, 0.06, 0.09, 0.08)


def _words(rng, count):
    def word():
        return "".join(rng.choice(list(CONSONANTS)) + rng.choice(list(VOWELS))
                       for _ in range(int(rng.integers(1, 5))))
    return " ".join(word() for _ in range(count))


def _resample_to_scene(x, rate):
    """x at `rate` to SCENE_RATE by zero-padding its spectrum (band-limited).
    The input is padded to `down` times a power of two samples, so that both
    transforms have quick sizes."""
    g = math.gcd(rate, SCENE_RATE)
    up, down = SCENE_RATE // g, rate // g
    n_in = down << max(0, math.ceil(math.log2(len(x) / down)))
    n_out = n_in * up // down
    spectrum = np.fft.rfft(x, n_in)
    out = np.zeros(n_out // 2 + 1, dtype=complex)
    m = min(len(spectrum), len(out))
    out[:m] = spectrum[:m]
    return np.fft.irfft(out, n_out)[:len(x) * up // down] * (n_out / n_in)


def _synthesize(text, voice, speed, pitch):
    """The synthesizer's mono samples at SCENE_RATE, peak 1."""
    wav = subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "--stdout", text],
                         check=True, capture_output=True).stdout
    rate = int.from_bytes(wav[24:28], "little")
    data = wav.find(b"data")
    x = np.frombuffer(wav[data + 8:len(wav) - (len(wav) - data - 8) % 2], dtype="<i2") / 32768.0
    x = _resample_to_scene(x, rate)
    return x / max(1e-9, np.max(np.abs(x)))


def _voice(rng):
    return (f"{rng.choice(LANGUAGES)}+{rng.choice(VARIANTS)}", int(rng.integers(110, 220)),
            int(rng.integers(15, 85)))


def _phrase(rng, voice):
    name, speed, pitch = voice
    x = _synthesize(_words(rng, int(rng.integers(3, 12))), name, speed, pitch)
    return x * rng.uniform(0.12, 0.3)


def _chord(rng):
    """Three or four notes held for seconds, swelling in slowly."""
    n = int(rng.uniform(1.5, 4.0) * SCENE_RATE)
    t = np.arange(n) / SCENE_RATE
    root = 110.0 * 2.0 ** (rng.integers(0, 24) / 12.0)
    out = np.zeros(n)
    for step in rng.choice([0, 3, 4, 7, 10, 12], size=int(rng.integers(3, 5)), replace=False):
        f = root * 2.0 ** (step / 12.0) * (1.0 + rng.uniform(-0.002, 0.002))
        vibrato = 0.003 * np.sin(2.0 * np.pi * rng.uniform(4.0, 6.0) * t)
        phase = 2.0 * np.pi * np.cumsum(f * (1.0 + vibrato)) / SCENE_RATE
        for h in range(1, 5):
            out += np.sin(h * phase + rng.uniform(0, 2 * np.pi)) / h ** 2
    out *= envelope(n, int(rng.uniform(0.2, 0.8) * SCENE_RATE), int(0.5 * SCENE_RATE))
    return out / max(1e-9, np.max(np.abs(out))) * rng.uniform(0.05, 0.12)


def _bowed(rng):
    """A bowed string: a bright sawtooth-like tone with vibrato."""
    n = int(rng.uniform(0.5, 2.0) * SCENE_RATE)
    t = np.arange(n) / SCENE_RATE
    f = 196.0 * 2.0 ** (rng.integers(0, 24) / 12.0)
    glide = f * (1.0 + 0.006 * np.sin(2.0 * np.pi * rng.uniform(5.0, 7.0) * t))
    phase = 2.0 * np.pi * np.cumsum(glide) / SCENE_RATE
    out = sum(np.sin(h * phase) / h for h in range(1, 12))
    out *= envelope(n, int(0.12 * SCENE_RATE), int(0.15 * SCENE_RATE))
    return out / max(1e-9, np.max(np.abs(out))) * rng.uniform(0.06, 0.14)


def _drone(rng):
    """A low tone that holds through the whole block."""
    n = MAX_EVENT
    t = np.arange(n) / SCENE_RATE
    f = rng.uniform(45.0, 110.0)
    out = sum(np.sin(2.0 * np.pi * f * h * t + rng.uniform(0, 2 * np.pi)) / h for h in range(1, 6))
    out *= envelope(n, int(0.5 * SCENE_RATE), int(0.5 * SCENE_RATE))
    return out / max(1e-9, np.max(np.abs(out))) * rng.uniform(0.04, 0.1)


@functools.lru_cache(maxsize=4)
def varied_block_events(seed, block):
    """The events that start in one block: (start sample on the scene, samples)."""
    if block < 0:
        return []
    rng = np.random.default_rng([seed, 0x7A71ED, block])
    base = block * BLOCK
    kind = KINDS[rng.choice(len(KINDS), p=KIND_WEIGHTS)]
    events = []

    def add(pos, samples):
        events.append((base + pos, samples[:MAX_EVENT]))

    def gap():
        return int(rng.uniform(0.15, 0.5) * SCENE_RATE) + \
            (int(rng.uniform(0.6, 2.0) * SCENE_RATE) if rng.random() < 0.2 else 0)

    if kind == "speech":
        pos = int(rng.uniform(0.0, 0.6) * SCENE_RATE)
        while pos < BLOCK:
            s = syllable(rng)
            add(pos, s)
            pos += len(s) + int(rng.uniform(0.02, 0.3) * SCENE_RATE)
    if kind in ("voices", "dialogue", "voices and chords"):
        voices = [_voice(rng) for _ in range(2 if kind == "dialogue" else 1)]
        pos, turn = int(rng.uniform(0.0, 1.0) * SCENE_RATE), 0
        while pos < BLOCK:
            x = _phrase(rng, voices[turn % len(voices)])
            add(pos, x)
            pos += len(x) + gap()
            turn += 1
    if kind in ("chords", "voices and chords"):
        pos = int(rng.uniform(0.0, 1.0) * SCENE_RATE)
        while pos < BLOCK:
            x = _chord(rng)
            add(pos, x)
            pos += int(len(x) * rng.uniform(0.7, 1.0))
    if kind == "arpeggio":
        step = rng.uniform(0.08, 0.18)
        pos = int(rng.uniform(0.0, step) * SCENE_RATE)
        while pos < BLOCK:
            add(pos, note(rng) * 0.8)
            pos += int(step * SCENE_RATE)
    if kind == "bowed":
        pos = int(rng.uniform(0.0, 0.5) * SCENE_RATE)
        while pos < BLOCK:
            x = _bowed(rng)
            add(pos, x)
            pos += len(x) + int(rng.uniform(0.0, 0.3) * SCENE_RATE)
    if kind == "drone":
        add(0, _drone(rng))
        for _ in range(int(rng.integers(0, 4))):
            add(int(rng.uniform(0.0, BLOCK_SECONDS) * SCENE_RATE), drum(rng))
    if kind == "music":
        beat = rng.uniform(0.3, 0.7)
        pos = int(rng.uniform(0.0, beat) * SCENE_RATE)
        while pos < BLOCK:
            if rng.random() < 0.8:
                add(pos, note(rng))
            if rng.random() < 0.5:
                add(pos, drum(rng))
            pos += int(beat * SCENE_RATE * rng.choice([0.5, 1.0, 1.0, 2.0]))
    if kind == "quiet":
        for _ in range(int(rng.integers(0, 3))):
            add(int(rng.uniform(0.0, BLOCK_SECONDS) * SCENE_RATE), drum(rng) * 0.5)
    if rng.random() < 0.2:
        add(int(rng.uniform(0.0, BLOCK_SECONDS) * SCENE_RATE), clap(rng))
    return events
