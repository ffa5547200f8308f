"""What one device records of the scene during one clip.

A device hears the scene through its own microphone: its own gain, a band
(low cut and high roll-off, a linear-phase filter, so no delay is added to the
truth), its own room noise and mains hum, at its own sample rate and channel
count, and by its own clock: a device whose clock runs `drift` ppm slow
spreads each of its seconds over 1 + drift * 1e-6 seconds of the scene. A
clip is rendered in chunks of frames, so a 45-minute recording never
sits in memory whole.

A far microphone also hears the room's early reflections (each a delay after
the direct sound and a gain, which may exceed the direct sound's); a device
wired the wrong way round records the sound inverted (polarity -1). A clip's
mix weighs the room against the loudspeaker's loops (a camera next to the
loudspeaker hears little else). The direct sound always lands at the clip's
true start.

A microphone may instead be given the room's whole impulse response (direct
sound, early reflections and reverberant tail, see room_acoustics), noise of
another colour than white hiss, and an automatic gain control that rides the
level of everything it records (see device_noise).

    mic = Microphone(rate=44100, channels=2, gain=0.8, band=(90, 7000),
                     noise_db=-52, seed=3)
    for frames in mic.record(scene, start=12.5, duration=30.0):
        ...  # float32 array, frames x channels, full scale 1.0
"""

import numpy as np

from shoot.device_noise import DeviceNoise, agc_gain
from shoot.scene import SCENE_RATE

HALF_TAPS = 96
CHUNK_FRAMES = 1 << 16


def _band_taps(low_hz, high_hz):
    """Windowed-sinc band-pass, symmetric, so its delay is exactly HALF_TAPS."""
    n = np.arange(-HALF_TAPS, HALF_TAPS + 1)
    window = np.blackman(len(n))

    def lowpass(fc):
        return 2.0 * fc / SCENE_RATE * np.sinc(2.0 * fc / SCENE_RATE * n) * window

    taps = lowpass(high_hz) - lowpass(low_hz)
    return taps


def _filter_valid(x, taps, spectra):
    """The samples of x * taps where the filter lies wholly inside x (the
    "valid" part of the convolution), by FFT: long clips pass in chunks.
    `spectra` keeps the filter's transform per transform size."""
    size = 1 << int(np.ceil(np.log2(len(x) + len(taps) - 1)))
    if size not in spectra:
        spectra[size] = np.fft.rfft(taps, size)
    y = np.fft.irfft(np.fft.rfft(x, size) * spectra[size], size)
    return y[len(taps) - 1:len(x)]


class Microphone:
    def __init__(self, rate, channels, gain, band, noise_db, seed, hum_db=-70.0, silent=False,
                 polarity=1.0, reflections=(), mix=(1.0, 1.0), drift=0.0, response=None,
                 noise_colour=None, agc=None):
        self.rate = rate
        self.speed = 1.0 + drift * 1e-6
        self.polarity = polarity
        self.reflections = [(int(round(d * SCENE_RATE)), g) for d, g in reflections]
        self.mix = mix
        self.channels = channels
        self.gain = gain
        self.taps = _band_taps(*band)
        self._spectra = {}
        self.noise = 10.0 ** (noise_db / 20.0)
        self.hum = 10.0 ** (hum_db / 20.0)
        self.seed = seed
        self.silent = silent
        self.response = response
        self._response_spectra = {}
        self.noise_colour = noise_colour
        self.agc = agc

    def frame_count(self, duration):
        return int(round(duration * self.rate))

    def _sound(self, scene, first, last):
        """What reaches the capsule for scene samples [first, last): the mix of
        room and loops, plus its delayed reflections or its room's response."""
        if self.response is not None:
            return self._reverberant_sound(scene, first, last)
        reach = max([d for d, _ in self.reflections], default=0)
        room, loop = self.mix
        x = np.zeros(last - first + reach)
        if room:
            x += room * scene.render(first - reach, last)
        if loop:
            x += loop * scene.render_loops(first - reach, last)
        out = x[reach:].copy()
        for d, g in self.reflections:
            out += g * x[reach - d:len(x) - d]
        return self.polarity * out

    def _reverberant_sound(self, scene, first, last):
        reach = len(self.response) - 1
        room, loop = self.mix
        x = np.zeros(last - first + reach)
        if room:
            x += room * scene.render(first - reach, last)
        if loop:
            x += loop * scene.render_loops(first - reach, last)
        return self.polarity * _filter_valid(x, self.response, self._response_spectra)

    def record(self, scene, start, duration, clip_key=0):
        """Yields float32 chunks (frames x channels) of the clip starting at
        `start` seconds on the scene's timeline and lasting `duration` s of
        the device's clock."""
        total = self.frame_count(duration)
        rng = np.random.default_rng([self.seed, 0x3A1C, clip_key])
        hum_phase = rng.uniform(0.0, 2.0 * np.pi)
        pan = rng.uniform(-0.15, 0.15)
        coloured = None
        if self.noise_colour is not None:
            coloured = DeviceNoise(self.noise_colour, self.rate, self.channels, [*self.seed, clip_key])
        for k0 in range(0, total, CHUNK_FRAMES):
            k1 = min(total, k0 + CHUNK_FRAMES)
            if self.silent:
                yield np.zeros((k1 - k0, self.channels), dtype=np.float32)
                continue
            n = np.arange(k0, k1, dtype=np.float64)
            pos = (start + n / self.rate * self.speed) * SCENE_RATE
            first = int(np.floor(pos[0])) - HALF_TAPS - 1
            last = int(np.floor(pos[-1])) + HALF_TAPS + 3
            heard = _filter_valid(self._sound(scene, first, last), self.taps, self._spectra)
            # heard[j] is the filtered scene at sample first + HALF_TAPS + j
            x = np.interp(pos - (first + HALF_TAPS), np.arange(len(heard)), heard) * self.gain
            x += self.hum * np.sin(2.0 * np.pi * 50.0 * n / self.rate + hum_phase)
            out = np.empty((k1 - k0, self.channels))
            noise = coloured.chunk(k0, k1) if coloured is not None else None
            for c in range(self.channels):
                side = 1.0 + pan * (1 if c % 2 == 0 else -1) if self.channels > 1 else 1.0
                hiss = noise[:, c] if noise is not None else rng.standard_normal(k1 - k0, dtype=np.float32)
                out[:, c] = x * side + self.noise * hiss
            if self.agc is not None:
                out *= agc_gain(self.agc, n / self.rate)[:, None]
            yield np.clip(out, -1.0, 1.0).astype(np.float32)
