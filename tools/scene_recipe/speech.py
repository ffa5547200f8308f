"""Voices: espeak-ng reading plain sentences, resampled to the field's rate,
each utterance with its own speed and pitch so no two are the same wave."""

import concurrent.futures
import io
import os
import subprocess
import wave

import numpy as np

from .dsp import FS

SENTENCES = [
    "We started filming just after the rain stopped this morning.",
    "The old bridge was closed for repairs for almost a year.",
    "I never expected so many people to turn up on a Tuesday.",
    "My grandmother kept bees in the garden behind the house.",
    "Could you tell me a little more about how it all began?",
    "The train was late again, so we walked the last three miles.",
    "Most of the tools in this workshop are older than I am.",
    "It took us four attempts to get the boat into the water.",
    "There is a small bakery on the corner that opens at six.",
    "What surprised you most when you first arrived here?",
    "The soup needs another hour before it is ready to eat.",
    "We painted the fence green because the shop had no blue left.",
    "Every winter the lake freezes over for at least two weeks.",
    "He counted the chairs twice and still found one missing.",
    "The museum moved the whale skeleton into the main hall.",
    "I think the best moment was watching the sun come up over the hills.",
    "Nobody in the village remembers who planted the orchard.",
    "The map was wrong, but the stars were right where they should be.",
    "She fixed the radio with a paper clip and a bit of patience.",
    "How long did it take before the first customers came back?",
    "A strong wind knocked the ladder over in the middle of the night.",
    "We keep the seeds in glass jars on the top shelf.",
    "The market is busiest just before the church bells ring at noon.",
    "I learned to play the violin from a book and an old record.",
    "The kitchen window faces east, so breakfast is always bright.",
    "They rebuilt the mill using the stones from the original wall.",
    "Do you remember the summer when the river nearly ran dry?",
    "Our neighbour lends us his tractor when the field gets muddy.",
    "The letters were hidden under the floorboards for sixty years.",
    "It is quieter here in the evening, once the ferries have gone.",
    "Please hold the lamp a little higher so I can see the hinge.",
    "The children named the goat after their favourite teacher.",
    "We sold the first batch of cheese within an hour.",
    "After the storm the whole street came out to clear the branches.",
    "The lighthouse keeper wrote down the weather every single day.",
    "Which of these photographs would you like to talk about first?",
    "The printer jams whenever the paper gets even slightly damp.",
    "My brother drove the van while I read the directions aloud.",
    "The festival ends with a parade of lanterns down to the harbour.",
    "That was the last time anyone saw the blue bicycle.",
]

VOICES = ["en+m3", "en-us+f2", "en+f4", "en-gb+m1", "en-us+m7", "en+f3", "de", "fr+m1", "de+f2",
          "es+m2", "it+f3", "nl+m5", "en+m2", "en-us+f5"]


def _read_wav(data):
    with wave.open(io.BytesIO(data)) as w:
        rate = w.getframerate()
        x = np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(np.float64) / 32768.0
    return x, rate


def _to_field_rate(x, rate):
    """FFT resampling (espeak-ng writes 22050 Hz); exact for this ratio since
    the padded length is a multiple of the ratio's denominator."""
    if rate == FS:
        return x
    g = np.gcd(FS, rate)
    up, down = FS // g, rate // g
    m = (-(-len(x) // down) + 4) * down
    fx = np.fft.rfft(x, m)
    mm = m * up // down
    out = np.zeros(mm // 2 + 1, complex)
    out[:len(fx)] = fx
    return np.fft.irfft(out, mm) * (mm / m)


def say(text, voice, speed, pitch):
    """One utterance at the field rate, unit RMS where it sounds."""
    proc = subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-a", "120",
                           "--stdout", text], check=True, capture_output=True)
    x, rate = _read_wav(proc.stdout)
    y = _to_field_rate(x, rate)
    loud = y[np.abs(y) > 0.01 * np.max(np.abs(y))]
    return y / (np.sqrt(np.mean(loud ** 2)) + 1e-12)


def say_all(lines):
    """Renders (text, voice, speed, pitch) tuples in parallel, in order."""
    workers = min(8, os.cpu_count() or 2)
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        return list(pool.map(lambda a: say(*a), lines))


class Talker:
    """A person: a voice with a usual speed and pitch, and a position."""

    def __init__(self, name, voice, speed, pitch, pos, level_db=0.0):
        self.name, self.voice, self.speed, self.pitch = name, voice, speed, pitch
        self.pos = np.asarray(pos, float)
        self.level = 10.0 ** (level_db / 20.0)


class Lines:
    """Hands out utterances nobody else in the scene has spoken: every
    (sentence, voice, speed, pitch) once, so no wave repeats by accident."""

    def __init__(self, rng, sentences=None):
        self.rng = rng
        self.sentences = list(range(len(SENTENCES))) if sentences is None else list(sentences)
        self.used = set()

    def draw(self, talker):
        while True:
            key = (int(self.rng.choice(self.sentences)), talker.voice,
                   int(talker.speed + self.rng.integers(-18, 19)), int(talker.pitch + self.rng.integers(-8, 9)))
            if key not in self.used:
                self.used.add(key)
                return key


def conversation(rng, lines, talkers, n, t0, t1, turn=(1, 4), pause=(0.25, 1.2), turn_gap=(0.6, 2.0),
                 silence=None):
    """Tracks (one per talker, length n) of people taking turns between t0
    and t1 seconds. turn: sentences per turn, (fewest, most) or that by
    talker name. silence: (chance per turn, (shortest, longest)) of a longer
    quiet stretch. Returns the tracks and the utterances' spans."""
    tracks = {t.name: np.zeros(n) for t in talkers}
    spans = []
    t = t0
    who = 0
    while t < t1:
        plan = []
        for _ in range(12):
            talker = talkers[who % len(talkers)]
            lo, hi = turn[talker.name] if isinstance(turn, dict) else turn
            for _ in range(int(rng.integers(lo, hi + 1))):
                plan.append((talker, lines.draw(talker), rng.uniform(*pause), rng.uniform(0.75, 1.25)))
            plan[-1] = plan[-1][:2] + (rng.uniform(*turn_gap), plan[-1][3])
            if silence is not None and rng.random() < silence[0]:
                plan[-1] = plan[-1][:2] + (rng.uniform(*silence[1]), plan[-1][3])
            who += 1
        keys = [(SENTENCES[k[0]],) + k[1:] for _, k, _, _ in plan]
        for (talker, _, gap, gain), y in zip(plan, say_all(keys)):
            i = int(round(t * FS))
            if t + len(y) / FS > t1:
                return tracks, spans
            tracks[talker.name][i:i + len(y)] += y * gain * talker.level
            spans.append((talker.name, t, t + len(y) / FS))
            t += len(y) / FS + gap
    return tracks, spans


def babble(rng, count=5):
    """Voices of a babble noise: time-reversed speech of voices and speeds no
    scene talker uses, so it shares nothing with any sound field."""
    lines = []
    for _ in range(count):
        text = " ".join(SENTENCES[int(i)] for i in rng.choice(len(SENTENCES), 3, replace=False))
        lines.append((text, str(rng.choice(VOICES)), int(rng.integers(200, 260)), int(rng.integers(5, 95))))
    return [y[::-1].copy() for y in say_all(lines)]
