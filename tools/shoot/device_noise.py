"""The noise a device adds to what it hears, in several colours, and the slow
gain riding of an automatic gain control.

Colours: "white" (preamp hiss), "pink" and "brown" (air handling, wind,
traffic: most energy low), "hum" (mains at 50 or 60 Hz with its harmonics
over a little hiss) and "babble" (a crowd far off: speech-band noise that
swells and fades at the pace of syllables). Every device draws its own
noise, so no two devices share any of it. Noise comes in chunks of frames;
shaped colours are made a chunk at a time and cross-faded into the next, so
a clip of any length streams.

    noise = DeviceNoise("pink", rate=48000, channels=2, seed=[7, 1, 0])
    frames = noise.chunk(0, 65536)    # float32, frames x channels, RMS about 1
    gain = agc_gain(agc, np.arange(0, 65536) / 48000)
"""

import numpy as np

COLOURS = ("white", "pink", "brown", "hum", "babble")
FADE = 1024  # frames over which one shaped chunk hands over to the next


def _shape(colour, f):
    """Amplitude weight per frequency (Hz) of a colour, before normalising."""
    f = np.maximum(f, 20.0)
    if colour == "pink":
        return 1.0 / np.sqrt(f)
    if colour == "brown":
        return 1.0 / f
    if colour == "babble":  # the long-term spectrum of speech: 300 Hz to 3 kHz
        return np.exp(-0.5 * (np.log(f / 900.0) / 0.8) ** 2)
    raise ValueError(colour)


class DeviceNoise:
    def __init__(self, colour, rate, channels, seed):
        if colour not in COLOURS:
            raise ValueError(colour)
        self.colour, self.rate, self.channels = colour, rate, channels
        self.rng = np.random.default_rng([*seed, 0xC010])
        self._carry = None  # the last chunk's cross-fade tail, for shaped colours
        r = np.random.default_rng([*seed, 0xC011])
        self.mains = r.choice([50.0, 60.0])
        self.harmonics = r.uniform(0.1, 1.0, 7) / np.arange(1, 8)
        self.phases = r.uniform(0.0, 2.0 * np.pi, 7)
        self.talkers = r.uniform(2.5, 6.0, 8), r.uniform(0.0, 2.0 * np.pi, 8)

    def chunk(self, k0, k1):
        """Frames [k0, k1) of the noise, float32, frames x channels, RMS near 1.
        Chunks must be asked for in order."""
        n = k1 - k0
        if self.colour == "white":
            return self.rng.standard_normal((n, self.channels)).astype(np.float32)
        if self.colour == "hum":
            t = np.arange(k0, k1) / self.rate
            hum = sum(a * np.sin(2.0 * np.pi * self.mains * (h + 1) * t + p)
                      for h, (a, p) in enumerate(zip(self.harmonics, self.phases)))
            hum /= np.sqrt(0.5 * np.sum(self.harmonics ** 2))
            hiss = 0.1 * self.rng.standard_normal((n, self.channels))
            return (hum[:, None] + hiss).astype(np.float32)
        out = self._shaped(n)
        if self.colour == "babble":
            t = np.arange(k0, k1) / self.rate
            freqs, phases = self.talkers
            swell = np.mean((0.5 + 0.5 * np.sin(2.0 * np.pi * freqs[:, None] * t + phases[:, None])) ** 2,
                            axis=0)
            out *= (swell / np.sqrt(np.mean(swell ** 2)))[:, None]
        return out.astype(np.float32)

    def _shaped(self, n):
        size = 1 << int(np.ceil(np.log2(n + FADE)))
        white = self.rng.standard_normal((size, self.channels))
        f = np.fft.rfftfreq(size, 1.0 / self.rate)
        weight = _shape(self.colour, f)
        weight /= np.sqrt(np.mean(weight ** 2))
        x = np.fft.irfft(np.fft.rfft(white, axis=0) * weight[:, None], size, axis=0)[:n + FADE]
        if self._carry is not None:  # equal-power hand-over: the two are independent
            fade = np.sqrt(np.linspace(0.0, 1.0, FADE))[:, None]
            x[:FADE] = x[:FADE] * fade + self._carry * fade[::-1]
        self._carry = x[n:].copy()
        return x[:n]


def agc_gain(agc, t):
    """Gain factor of an automatic gain control at times t (seconds of the
    clip): a slow swing of up to `depth` dB made of a few sines with periods
    of seconds to tens of seconds. agc = (depth dB, periods, phases)."""
    depth, periods, phases = agc
    swing = sum(np.sin(2.0 * np.pi * t / p + f) for p, f in zip(periods, phases)) / len(periods)
    return 10.0 ** (depth * swing / 20.0)
