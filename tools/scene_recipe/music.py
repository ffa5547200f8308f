"""Sound made here: notes from band-limited wavetables with ADSR, chords, a
drum kit of shaped noise, exactly repeating loops, free-running music that
never repeats, footsteps and claps."""

import numpy as np

from .dsp import FS

TABLE = 4096
_tables = {}


def _table(wave, midi):
    """One period of a saw or square with harmonics up to 11 kHz."""
    key = (wave, midi)
    if key not in _tables:
        f0 = 440.0 * 2 ** ((midi - 69) / 12)
        ph = np.arange(TABLE) / TABLE * 2 * np.pi
        y = np.zeros(TABLE)
        for k in range(1, max(2, int(11000 / f0)) + 1):
            if wave == "square" and k % 2 == 0:
                continue
            y += np.sin(k * ph) / k
        _tables[key] = y / np.max(np.abs(y))
    return _tables[key]


def note(wave, midi, seconds, vel=1.0, attack=0.01, decay=0.12, sustain=0.6, release=0.15, phase=0.0):
    f0 = 440.0 * 2 ** ((midi - 69) / 12)
    n = int((seconds + release) * FS)
    t = np.arange(n) / FS
    pos = (phase + f0 * t) % 1.0 * TABLE
    i = pos.astype(int)
    frac = pos - i
    tab = _table(wave, midi)
    y = tab[i] * (1 - frac) + tab[(i + 1) % TABLE] * frac
    env = np.where(t < attack, t / attack,
                   np.where(t < attack + decay, 1 - (1 - sustain) * (t - attack) / decay, sustain))
    env = np.where(t > seconds, env * np.maximum(0.0, 1 - (t - seconds) / release), env)
    return vel * y * env


def _band(rng, n, low, high):
    x = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / FS)
    x[(f < low) | (f > high)] = 0
    y = np.fft.irfft(x, n)
    return y / (np.max(np.abs(y)) + 1e-12)


def kick(rng):
    t = np.arange(int(0.35 * FS)) / FS
    f = 48 + 95 * np.exp(-t / 0.035)
    y = np.sin(2 * np.pi * np.cumsum(f) / FS) * np.exp(-t / 0.16)
    return y + 0.3 * _band(rng, len(t), 1000, 5000) * np.exp(-t / 0.004)


def snare(rng):
    t = np.arange(int(0.25 * FS)) / FS
    return (0.8 * _band(rng, len(t), 900, 7000) * np.exp(-t / 0.06)
            + 0.5 * np.sin(2 * np.pi * 185 * t) * np.exp(-t / 0.04))


def hat(rng):
    t = np.arange(int(0.07 * FS)) / FS
    return 0.4 * _band(rng, len(t), 6500, 15000) * np.exp(-t / 0.018)


def clap(rng):
    """A slate clap: a few micro-bursts then a short bright decay."""
    n = int(0.2 * FS)
    t = np.arange(n) / FS
    y = np.zeros(n)
    for k, d in enumerate(np.cumsum(rng.uniform(0.004, 0.009, 3))):
        m = t >= d
        y[m] += (0.6 if k < 2 else 1.0) * np.exp(-(t[m] - d) / (0.004 if k < 2 else 0.03))
    return y * _band(rng, n, 700, 9000) * 3.0


def step(rng):
    t = np.arange(int(0.18 * FS)) / FS
    return (_band(rng, len(t), 60, 900) * np.exp(-t / 0.03)
            + 0.25 * _band(rng, len(t), 1500, 6000) * np.exp(-t / 0.008)) * rng.uniform(0.6, 1.0)


def add(track, y, at):
    i = int(round(at * FS))
    if i >= len(track) or i + len(y) <= 0:
        return
    lo = max(0, -i)
    hi = min(len(y), len(track) - i)
    track[i + lo:i + hi] += y[lo:hi]


def add_wrapped(bar, y, at):
    """Adds into a bar that will be tiled: what rings past its end goes on
    at its start, so the tiling repeats sample for sample."""
    i = int(round(at * FS)) % len(bar)
    idx = (i + np.arange(len(y))) % len(bar)
    np.add.at(bar, idx, y)


SCALES = {"major": [0, 2, 4, 5, 7, 9, 11], "minor": [0, 2, 3, 5, 7, 8, 10], "dorian": [0, 2, 3, 5, 7, 9, 10]}


def _chord(root, scale, degree):
    s = SCALES[scale]
    return [root + s[(degree + k) % 7] + 12 * ((degree + k) // 7) for k in (0, 2, 4)]


def drum_bar(rng, seconds, beats):
    """A drum pattern bar of exactly seconds, its hits fixed for all repeats."""
    bar = np.zeros(int(round(seconds * FS)))
    k, s, h = kick(rng), snare(rng), hat(rng)
    step_s = seconds / (2 * beats)
    for i in range(2 * beats):
        add_wrapped(bar, h * (1.0 if i % 2 == 0 else 0.6), i * step_s)
        if i % 4 == 0 or rng.random() < 0.15:
            add_wrapped(bar, k, i * step_s)
        if i % 4 == 2:
            add_wrapped(bar, s, i * step_s)
    return bar


def chord_bar(rng, seconds, chords):
    """A bar of exactly seconds: chords on a saw pad, a square bass, a riff."""
    bar = np.zeros(int(round(seconds * FS)))
    root = int(rng.integers(45, 57))
    scale = str(rng.choice(list(SCALES)))
    each = seconds / chords
    for c in range(chords):
        notes = _chord(root + 12, scale, int(rng.integers(0, 7)))
        for m in notes:
            add_wrapped(bar, 0.22 * note("saw", m, each * 0.9, attack=0.03, release=0.12), c * each)
        add_wrapped(bar, 0.35 * note("square", notes[0] - 12, each * 0.45, sustain=0.5), c * each)
        for q in range(2):
            m = int(rng.choice(notes)) + 12
            add_wrapped(bar, 0.16 * note("square", m, each * 0.2, decay=0.05, sustain=0.3, release=0.05),
                        c * each + q * each / 2 + each / 4)
    return bar


def loops(rng, n, periods):
    """Music made of bars that repeat exactly: a drum bar of the first
    period and a chord bar of the second, each started at its own phase."""
    y = np.zeros(n)
    bars = [drum_bar(rng, periods[0], int(rng.choice([2, 4]))),
            chord_bar(rng, periods[1], int(rng.choice([2, 3])))]
    for bar in bars:
        shift = int(rng.integers(0, len(bar)))
        tiled = np.tile(bar, -(-(n + shift) // len(bar)))
        y += tiled[shift:shift + n]
    return y


def free_music(rng, n, start=0.0, stop=None):
    """Music that never repeats: bars of drifting length, new chords, new
    drum hits and a wandering melody in every bar."""
    y = np.zeros(n)
    stop = n / FS if stop is None else stop
    root = int(rng.integers(45, 57))
    scale = str(rng.choice(list(SCALES)))
    t = start
    while t < stop:
        bar = rng.uniform(1.7, 2.6)
        beat = bar / 4
        notes = _chord(root + 12, scale, int(rng.integers(0, 7)))
        for m in notes:
            add(y, 0.16 * note("saw", m, bar * 0.85, attack=0.04, vel=rng.uniform(0.7, 1.0)), t)
        add(y, 0.3 * note("square", notes[0] - 12, beat * 1.6, sustain=0.5), t)
        for b in range(4):
            at = t + b * beat + rng.normal(0, 0.006)
            add(y, hat(rng) * rng.uniform(0.5, 1.0), at)
            add(y, hat(rng) * rng.uniform(0.2, 0.6), at + beat / 2)
            if b % 2 == 0 or rng.random() < 0.2:
                add(y, kick(rng) * rng.uniform(0.7, 1.0), at)
            if b % 2 == 1:
                add(y, snare(rng) * rng.uniform(0.6, 1.0), at)
        for _ in range(int(rng.integers(2, 7))):
            m = root + 24 + SCALES[scale][int(rng.integers(0, 7))]
            add(y, 0.14 * note("square", m, rng.uniform(0.08, 0.35), sustain=0.4, release=0.06),
                t + rng.uniform(0, bar - 0.2))
        t += bar
    return y


def footsteps(rng, n, at, count):
    """A walk: steps about half a second apart, heel and toe, uneven."""
    y = np.zeros(n)
    t = at
    for _ in range(count):
        add(y, step(rng), t)
        add(y, 0.4 * step(rng), t + rng.uniform(0.05, 0.09))
        t += rng.uniform(0.45, 0.65)
    return y
