"""The sound of the room during a shoot, as every microphone would hear it.

The scene is one mono signal at 48 kHz on the shoot's timeline (seconds from
the shoot's origin). It is made of speech-like syllables, music-like notes and
drum hits, hand claps and pauses, all drawn from a seeded generator block by
block, so any stretch of the timeline can be rendered on its own and always
gives the same samples. Clips hours apart cost nothing in between.

    scene = Scene(seed=7)
    samples = scene.render(120.0 * SCENE_RATE, 150.0 * SCENE_RATE)  # 30 s

A scene may also play looped music from a loudspeaker over a stretch of the
timeline: the same few seconds of music again and again, so a recording of
the loop alone looks alike at every whole number of periods.

    scene = Scene(seed=7, loops=[Loop(start=300.0, end=420.0, period=20.0)])
    room, loop = scene.render(first, last), scene.render_loops(first, last)

The room may fall wholly silent over some stretches (quiet spans, seconds on
the timeline: not even room tone reaches a microphone there), and its events
may come from another source than the syllables, notes, drums and claps
here (a function of seed and block like block_events, see scene_content).
"""

from collections import OrderedDict
from dataclasses import dataclass

import numpy as np

SCENE_RATE = 48000
BLOCK_SECONDS = 8.0
BLOCK = int(BLOCK_SECONDS * SCENE_RATE)
# An event may ring on past its block's end, but never past the next block's,
# so rendering block b needs only the events of blocks b - 1 and b.
MAX_EVENT = BLOCK
CACHE_BLOCKS = 64  # tuning constant: about 8.5 minutes of scene kept rendered


def envelope(n, attack, release):
    env = np.ones(n)
    a = min(n, max(1, attack))
    r = min(n - a, max(1, release))
    env[:a] = np.linspace(0.0, 1.0, a, endpoint=False)
    if r > 0:
        env[n - r:] *= np.linspace(1.0, 0.0, r)
    return env


def syllable(rng):
    """A voiced syllable: a gliding fundamental with formant-shaped harmonics."""
    dur = rng.uniform(0.09, 0.32)
    n = int(dur * SCENE_RATE)
    t = np.arange(n) / SCENE_RATE
    f0 = rng.uniform(95.0, 230.0)
    glide = f0 * (1.0 + rng.uniform(-0.25, 0.25) * t / dur)
    phase = 2.0 * np.pi * np.cumsum(glide) / SCENE_RATE
    formants = rng.uniform([300.0, 900.0, 2200.0], [900.0, 2000.0, 3200.0])
    out = np.zeros(n)
    for h in range(1, int(3500.0 / f0) + 1):
        f = h * f0
        weight = sum(np.exp(-((f - fm) / 180.0) ** 2) for fm in formants) + 0.15 / h
        out += weight * np.sin(h * phase + rng.uniform(0.0, 2.0 * np.pi))
    out *= envelope(n, int(0.015 * SCENE_RATE), int(0.04 * SCENE_RATE))
    if rng.random() < 0.4:  # a consonant: a short burst of breath noise
        m = min(n, int(rng.uniform(0.02, 0.06) * SCENE_RATE))
        out[:m] += rng.normal(0.0, 0.6, m) * np.linspace(1.0, 0.0, m)
    return out / max(1e-9, np.max(np.abs(out))) * rng.uniform(0.12, 0.3)


def note(rng):
    """A plucked or bowed tone with a few harmonics."""
    dur = rng.uniform(0.15, 0.9)
    n = int(dur * SCENE_RATE)
    t = np.arange(n) / SCENE_RATE
    f = 110.0 * 2.0 ** (rng.integers(0, 30) / 12.0)
    out = np.zeros(n)
    for h in range(1, 7):
        out += np.sin(2.0 * np.pi * f * h * t + rng.uniform(0, 2 * np.pi)) / h ** 1.3
    out *= np.exp(-t * rng.uniform(2.0, 8.0)) * envelope(n, 48, int(0.02 * SCENE_RATE))
    return out * rng.uniform(0.05, 0.14)


def drum(rng):
    """A kick (falling sine) or a snare-like noise hit."""
    n = int(rng.uniform(0.08, 0.25) * SCENE_RATE)
    t = np.arange(n) / SCENE_RATE
    # Every hit is drawn afresh: identical hits would make unrelated stretches
    # of the shoot look alike to a correlation.
    if rng.random() < 0.5:
        low = rng.uniform(40.0, 60.0)
        freq = low + rng.uniform(50.0, 110.0) * np.exp(-t * rng.uniform(20.0, 45.0))
        out = np.sin(2.0 * np.pi * np.cumsum(freq) / SCENE_RATE + rng.uniform(0, 2 * np.pi))
        out += rng.normal(0.0, 0.2, n) * np.exp(-t * 200.0)
    else:
        out = rng.normal(0.0, 0.5, n)
        out += 0.5 * np.sin(2.0 * np.pi * rng.uniform(150.0, 250.0) * t + rng.uniform(0, 2 * np.pi))
    return out * np.exp(-t * rng.uniform(15.0, 35.0)) * rng.uniform(0.15, 0.3)


def clap(rng):
    """A hand clap: a few very short noise bursts, then a quick decay."""
    n = int(0.06 * SCENE_RATE)
    t = np.arange(n) / SCENE_RATE
    out = rng.normal(0.0, 1.0, n) * np.exp(-t * 90.0)
    return out * rng.uniform(0.3, 0.5)


def block_events(seed, block):
    """The events that start in one block: (start sample on the scene, samples)."""
    if block < 0:  # before the shoot's origin the room is silent
        return []
    rng = np.random.default_rng([seed, 0x5CE4E, block])
    base = block * BLOCK
    kind = rng.choice(["speech", "speech", "music", "mixed", "quiet"],
                      p=[0.3, 0.15, 0.3, 0.17, 0.08])
    events = []

    def add(pos, samples):
        events.append((base + pos, samples[:MAX_EVENT]))

    if kind in ("speech", "mixed"):
        pos = int(rng.uniform(0.0, 0.6) * SCENE_RATE)
        while pos < BLOCK:
            for _ in range(rng.integers(1, 4)):  # a word of one to three syllables
                s = syllable(rng)
                add(pos, s)
                pos += len(s) + int(rng.uniform(0.0, 0.05) * SCENE_RATE)
            # a gap between words, now and then a pause between sentences
            pos += int(rng.uniform(0.08, 0.25) * SCENE_RATE)
            if rng.random() < 0.12:
                pos += int(rng.uniform(0.6, 1.6) * SCENE_RATE)
    if kind in ("music", "mixed"):
        beat = rng.uniform(0.35, 0.6)
        pos = int(rng.uniform(0.0, beat) * SCENE_RATE)
        while pos < BLOCK:
            if rng.random() < 0.8:
                add(pos, note(rng))
            if rng.random() < 0.5:
                add(pos, drum(rng))
            pos += int(beat * SCENE_RATE * rng.choice([0.5, 1.0, 1.0, 2.0]))
    if kind == "quiet":
        for _ in range(rng.integers(0, 3)):  # the odd footstep or door in a lull
            add(int(rng.uniform(0.0, BLOCK_SECONDS) * SCENE_RATE), drum(rng) * 0.5)
    if rng.random() < 0.35:
        add(int(rng.uniform(0.0, BLOCK_SECONDS) * SCENE_RATE), clap(rng))
    return events


AMBIENCE_FADE = 4800  # samples over which one block's room tone hands over to the next
AMBIENCE_RMS = 0.03


def _ambience(seed, block):
    """The room tone of one block, with a fade-out tail that runs into the next
    block: air handling and traffic, a rumble-heavy noise that every microphone
    in the room hears. It differs all along the timeline, so stretches of the
    shoot that were not recorded together never look alike."""
    if block < 0:
        return np.zeros(BLOCK + AMBIENCE_FADE)
    rng = np.random.default_rng([seed, 0xA3B1, block])
    n = BLOCK + AMBIENCE_FADE
    size = 1 << int(np.ceil(np.log2(n)))  # a power of two keeps the transform quick
    spectrum = np.fft.rfft(rng.standard_normal(size))
    f = np.fft.rfftfreq(size, 1.0 / SCENE_RATE)
    spectrum /= np.sqrt(np.maximum(f, 40.0) / 40.0)  # pink above 40 Hz
    noise = np.fft.irfft(spectrum, size)[:n]
    noise *= AMBIENCE_RMS * rng.uniform(0.6, 1.4) / np.sqrt(np.mean(noise ** 2))
    fade = np.linspace(0.0, 1.0, AMBIENCE_FADE)
    noise[:AMBIENCE_FADE] *= np.sqrt(fade)
    noise[BLOCK:] *= np.sqrt(1.0 - fade)
    return noise


@dataclass
class RoomSound:
    """What a preset's room plays besides its scene."""
    loops: tuple = ()  # Loop each
    quiet: tuple = ()  # (start, end) seconds on the timeline where the room is silent
    events: object = None  # the scene's events per block; None: block_events


@dataclass
class Loop:
    start: float  # seconds on the shoot's timeline
    end: float
    period: float  # seconds of music that repeat
    level: float = 1.0


def _loop_music(seed, key, period):
    """One period of a loop: notes and drums on a steady beat."""
    rng = np.random.default_rng([seed, 0x100B, key])
    n = int(round(period * SCENE_RATE))
    out = np.zeros(n + MAX_EVENT)
    beat = rng.uniform(0.35, 0.6)
    pos = 0
    while pos < n:
        for event in (note(rng) if rng.random() < 0.9 else None,
                      drum(rng) if rng.random() < 0.6 else None):
            if event is not None:
                out[pos:pos + len(event)] += event
        pos += int(beat * SCENE_RATE * rng.choice([0.5, 1.0, 1.0]))
    out[:MAX_EVENT] += out[n:]  # what rings on past the end sounds again at the start
    return out[:n]


QUIET_RAMP = 480  # samples over which the room fades into and out of a quiet span


class Scene:
    def __init__(self, seed, loops=(), quiet=(), events=None):
        self.seed = seed
        self.events = events or block_events
        self.loops = list(loops)
        self.quiet = [(int(round(a * SCENE_RATE)), int(round(b * SCENE_RATE))) for a, b in quiet]
        self._loop_music = [_loop_music(seed, k, lp.period) for k, lp in enumerate(self.loops)]
        self._blocks = OrderedDict()
        self._tones = OrderedDict()

    def _ambience(self, b):
        # blocks are mostly rendered in order, and block b needs the room
        # tones of b and b - 1: keeping three serves each from one render
        if b not in self._tones:
            self._tones[b] = _ambience(self.seed, b)
            if len(self._tones) > 3:
                self._tones.popitem(last=False)
        return self._tones[b]

    def _block(self, b):
        if b in self._blocks:
            self._blocks.move_to_end(b)
            return self._blocks[b]
        out = np.zeros(BLOCK)
        base = b * BLOCK
        for src in (b - 1, b):
            for start, samples in self.events(self.seed, src):
                lo = max(start, base)
                hi = min(start + len(samples), base + BLOCK)
                if lo < hi:
                    out[lo - base:hi - base] += samples[lo - start:hi - start]
        out += self._ambience(b)[:BLOCK]
        out[:AMBIENCE_FADE] += self._ambience(b - 1)[BLOCK:]
        out = out.astype(np.float32)
        self._blocks[b] = out
        if len(self._blocks) > CACHE_BLOCKS:
            self._blocks.popitem(last=False)
        return out

    def render(self, first, last):
        """Scene samples [first, last) as float64; indices may be negative."""
        first, last = int(first), int(last)
        out = np.empty(last - first)
        b = first // BLOCK
        while b * BLOCK < last:
            block = self._block(b)
            lo = max(first, b * BLOCK)
            hi = min(last, (b + 1) * BLOCK)
            out[lo - first:hi - first] = block[lo - b * BLOCK:hi - b * BLOCK]
            b += 1
        for a, b in self.quiet:
            if a < last and b > first:
                out *= self._quiet_gain(a, b, first, last)
        return out

    @staticmethod
    def _quiet_gain(a, b, first, last):
        """Gain over samples [first, last) for a quiet span [a, b): 0 inside,
        1 well outside, short linear ramps at its edges."""
        k = np.arange(first, last)
        into = np.clip((a - k) / QUIET_RAMP, 0.0, 1.0)
        out_of = np.clip((k - b) / QUIET_RAMP, 0.0, 1.0)
        return np.maximum(into, out_of)

    def render_loops(self, first, last):
        """The loudspeaker's samples [first, last) as float64: the loops that
        play there, silence elsewhere."""
        first, last = int(first), int(last)
        out = np.zeros(last - first)
        k = np.arange(first, last)
        for lp, music in zip(self.loops, self._loop_music):
            lo, hi = int(round(lp.start * SCENE_RATE)), int(round(lp.end * SCENE_RATE))
            inside = (k >= lo) & (k < hi)
            out[inside] += lp.level * music[(k[inside] - lo) % len(music)]
        return out
