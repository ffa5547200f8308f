"""The random shoots: what their truth promises holds for every seed, and a
device's noise lies where the truth says."""

import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))

from shoot.device_noise import COLOURS  # noqa: E402
from shoot.microphone import Microphone  # noqa: E402
from shoot.random_shoot import SCENE_RMS, random_shoot  # noqa: E402
from shoot.scene import SCENE_RATE, Scene  # noqa: E402

SEEDS = range(1, 301)


def extent(clip, device):
    return clip.start, clip.start + clip.duration * (1.0 + device.drift * 1e-6)


def heard_together(a, b, devices, sound, step=0.001):
    """Seconds during which clips a and b both hear their room (the scene or a
    loop), and those during which both hear the scene, counted on a grid."""
    (a0, a1), (b0, b1) = extent(a, devices[a.device]), extent(b, devices[b.device])
    t = np.arange(max(a0, b0), min(a1, b1), step) + step / 2
    if a.silent or b.silent or devices[a.device].room:
        return 0.0, 0.0
    quiet = np.zeros(len(t), dtype=bool)
    for q0, q1 in sound.quiet:
        quiet |= (t >= q0) & (t < q1)
    loop = np.zeros(len(t), dtype=bool)
    for lp in sound.loops:
        loop |= (t >= lp.start) & (t < lp.end)
    return np.sum(~quiet | loop) * step, np.sum(~quiet) * step


class TruthOfEverySeed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shoots = {seed: random_shoot(seed) for seed in SEEDS}

    def test_a_seed_always_makes_the_same_shoot(self):
        for seed in (1, 77):
            again = random_shoot(seed)
            self.assertEqual([vars(c) for c in again[1]], [vars(c) for c in self.shoots[seed][1]])

    def test_devices_and_clocks_within_their_ranges(self):
        for seed, (devices, clips, _, _) in self.shoots.items():
            self.assertTrue(2 <= len(devices) <= 7, seed)
            for d in devices:
                self.assertTrue(d.drift == 0.0 or 1.0 <= abs(d.drift) <= 200.0, (seed, d.drift))
            for c in clips:
                self.assertTrue(-10.0 <= c.extra["snr"] <= 40.0, (seed, c.file))
                self.assertGreaterEqual(c.duration, 1.0, (seed, c.file))

    def test_a_device_records_one_clip_at_a_time(self):
        for seed, (devices, clips, _, _) in self.shoots.items():
            by_name = {d.name: d for d in devices}
            for d in devices:
                spans = sorted(extent(c, by_name[c.device]) for c in clips if c.device == d.name)
                for (_, end), (start, _) in zip(spans, spans[1:]):
                    self.assertLess(end, start, (seed, d.name))

    def test_shared_sound_is_mutual_and_never_crosses_rooms(self):
        for seed, (devices, clips, _, sound) in self.shoots.items():
            by_file = {c.file: c for c in clips}
            by_name = {d.name: d for d in devices}
            for c in clips:
                for other, seconds in c.extra["shares"].items():
                    o = by_file[other]
                    self.assertEqual(o.extra["shares"].get(c.file), seconds, (seed, c.file, other))
                    self.assertEqual(by_name[c.device].room, by_name[o.device].room, (seed, c.file, other))
                    self.assertNotEqual(c.device, o.device)
                    self.assertAlmostEqual(seconds, heard_together(c, o, by_name, sound)[0], delta=0.02,
                                           msg=(seed, c.file, other))

    def test_expected_status_follows_from_what_a_clip_shares(self):
        for seed, (devices, clips, _, sound) in self.shoots.items():
            by_file = {c.file: c for c in clips}
            by_name = {d.name: d for d in devices}
            for c in clips:
                partners = [by_file[o] for o in c.extra["shares"]
                            if not by_file[o].silent and by_file[o].duration >= 2.0]
                certain = any(heard_together(c, o, by_name, sound)[1] >= 10.0
                              and min(c.extra["snr"], o.extra["snr"]) >= 0.0
                              and min(c.mix[0], o.mix[0]) == 1.0 for o in partners)
                if c.silent or c.duration < 2.0 or not partners:
                    self.assertEqual(c.expect, "notSynced", (seed, c.file))
                else:
                    self.assertEqual(c.expect, "synced" if certain else "either", (seed, c.file))

    def test_the_sweep_sees_every_kind_of_hazard(self):
        devices = [d for shoot in self.shoots.values() for d in shoot[0]]
        clips = [c for shoot in self.shoots.values() for c in shoot[1]]
        self.assertTrue(any(d.room for d in devices))
        self.assertTrue(any(c.extra["earlyStrongerThanDirect"] for c in clips))
        self.assertTrue(any(c.extra["polarity"] < 0 for c in clips))
        self.assertTrue(any(c.duration < 2.0 for c in clips))
        self.assertTrue(any(c.silent for c in clips))
        self.assertTrue(any(c.mix[0] < 1.0 for c in clips))
        self.assertTrue(any(c.duration > 300.0 for c in clips))
        self.assertTrue(any(sound.quiet for _, _, _, sound in self.shoots.values()))


class RoomResponses(unittest.TestCase):
    def test_the_direct_sound_leads_and_the_tail_dies_away_in_the_rooms_time(self):
        """The direct sound is tap 0 (so a clip's start is its direct sound),
        the strongest tap unless a reflection is meant to beat it; the tail
        falls 20 dB in a third of RT60 (T20)."""
        for seed in range(1, 41):
            devices, clips, _, _ = random_shoot(seed)
            for d in devices:
                clip = next((c for c in clips if c.device == d.name), None)
                if d.response is None or clip is None:
                    continue
                taps = d.response
                strongest = int(np.argmax(np.abs(taps)))
                self.assertEqual(strongest != 0, clip.extra["earlyStrongerThanDirect"], (seed, d.name))
                tail = taps[int(0.035 * SCENE_RATE):]
                decay = 10.0 * np.log10(np.cumsum(tail[::-1] ** 2)[::-1] / np.sum(tail ** 2))
                t20 = 3.0 * (np.argmax(decay < -25.0) - np.argmax(decay < -5.0)) / SCENE_RATE
                self.assertAlmostEqual(t20, clip.extra["rt60"], delta=0.05 * clip.extra["rt60"],
                                       msg=(seed, d.name))


class NoiseOfEveryColour(unittest.TestCase):
    def test_noise_level_gives_the_truths_signal_to_noise_ratio(self):
        """A device's noise alone, recorded in a room that stays silent, lies
        its SNR below the scene's level at the device's gain."""
        seen = set()
        for seed in SEEDS:
            devices, clips, _, _ = random_shoot(seed)
            for k, d in enumerate(devices):
                clip = next((c for c in clips if c.device == d.name and not c.silent), None)
                if clip is None or d.noise_colour in seen:
                    continue
                seen.add(d.noise_colour)
                mic = Microphone(d.rate, d.channels, d.gain, d.band, d.noise_db, seed=[seed, k],
                                 hum_db=d.hum_db, noise_colour=d.noise_colour)
                silent_room = Scene(seed, quiet=((-1e9, 1e9),))
                x = np.concatenate(list(mic.record(silent_room, clip.start, 20.0))).astype(float)
                snr = 20.0 * np.log10(d.gain * SCENE_RMS / np.sqrt(np.mean(x ** 2)))
                self.assertAlmostEqual(snr, clip.extra["snr"], delta=1.0, msg=(seed, d.noise_colour))
            if len(seen) == len(COLOURS):
                return
        self.fail(f"colours never drawn: {set(COLOURS) - seen}")


if __name__ == "__main__":
    unittest.main()
