"""How a room colours the sound on its way to one microphone: the direct
sound, a few early reflections off walls and furniture (2 to 30 ms later),
then a diffuse tail of many reflections that dies away exponentially, 60 dB
in the room's reverberation time (RT60).

The response is a list of taps at the scene's rate whose first tap is the
direct sound, so the direct sound keeps the clip's true start; reflections
may be stronger than it (a microphone facing a wall, the talker turned away).

    ir = impulse_response(rng, rt60=0.6, direct=1.0,
                          early=((0.004, 0.7), (0.013, 0.5)), tail_db=-6.0)
"""

import numpy as np

from shoot.scene import SCENE_RATE

TAIL_ONSET = 0.005  # seconds after the direct sound where the diffuse tail starts to build


def impulse_response(rng, rt60, direct, early, tail_db):
    """Taps at SCENE_RATE: `direct` at tap 0, each early reflection (delay s,
    gain), and a noise tail whose energy is `tail_db` against the direct
    sound's and which falls 60 dB over rt60 seconds (cut off there)."""
    n = int(round(rt60 * SCENE_RATE)) + 1
    n = max(n, int(round(max([d for d, _ in early], default=0.0) * SCENE_RATE)) + 2)
    taps = np.zeros(n)
    t = np.arange(n) / SCENE_RATE
    # the tail: 60 dB over rt60 is a factor 10^-3 in amplitude
    tail = rng.standard_normal(n) * 10.0 ** (-3.0 * t / rt60)
    onset = int(TAIL_ONSET * SCENE_RATE)
    tail[:onset] *= np.linspace(0.0, 1.0, onset)
    tail *= abs(direct) * 10.0 ** (tail_db / 20.0) / np.sqrt(np.sum(tail ** 2))
    taps += tail
    taps[0] += direct
    for delay, gain in early:
        taps[int(round(delay * SCENE_RATE))] += gain
    return taps


def direct_to_reverberant_db(taps):
    """Energy of the direct tap against everything after it, in dB: how the
    response really came out, for the truth file."""
    rest = np.sum(taps[1:] ** 2)
    return float(10.0 * np.log10(taps[0] ** 2 / rest)) if rest > 0 else float("inf")
