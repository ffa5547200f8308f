"""A session's sound at each device: every source through the device's
direct path and early reflections and the room's diffuse reverb, the
device's colour, then its clock (drift), its own noise, gain riding,
polarity and level; and the clips cut from it."""

import concurrent.futures
from dataclasses import dataclass, field

import numpy as np

from . import dsp, speech
from .dsp import FS
from .plan import SPEED_OF_SOUND

ACOUSTIC_LEAD = 40  # index of time zero in a path's response (room for an impulse's left half)
COLOUR_TAPS = 2047
LEAD = ACOUSTIC_LEAD + COLOUR_TAPS // 2  # index of time zero in a device's full kernel


def path_response(placement, source, path):
    """The acoustic response from a source to a microphone, time zero at
    ACOUSTIC_LEAD; and the direct path's delay in seconds."""
    d = placement.distance(source)
    tau = d / SPEED_OF_SOUND
    a = np.zeros(ACOUSTIC_LEAD + int((tau + 0.032) * FS) + 2 * ACOUSTIC_LEAD)
    dsp.impulse(a, ACOUSTIC_LEAD + tau * FS, path.direct / d)
    for extra, gain, cutoff in path.reflections:
        dsp.impulse(a, ACOUSTIC_LEAD + (tau + extra) * FS, gain / d, cutoff)
    return a, tau


@dataclass
class Stream:
    """One device's recording through a session: sample k lies at field
    index i0 + k / ratio of the session (ratio: device samples per field sample)."""
    device: str
    room: str
    i0: int
    ratio: float
    samples: np.ndarray  # (length, channels), full scale 1
    delays: dict  # source -> direct path delay, s
    strongest: dict  # source -> delay of its strongest path, s
    info: dict = field(default_factory=dict)


def room_masks(room):
    """Where the room clearly sounds, per 10 ms frame: all of it, and the
    sound that is not exactly repeating music."""
    full = distinct = None
    for src in room.sources:
        m = dsp.activity(src.signal)
        full = m if full is None else full | m
        if not src.periodic:
            distinct = m if distinct is None else distinct | m
    if full is None:
        return None, None
    return full, distinct if distinct is not None else np.zeros_like(full)


def render_room(session, room, devices, rngs, full_mask, deliver):
    """Renders every device of the room that rolls in the session, handing
    each one's Stream to deliver as soon as it is done (in a worker thread)."""
    names = sorted(d for d, pl in session.places.items() if pl.room == room.name and session.rolls.get(d))
    if not names:
        return
    n = int(round(session.length * FS))
    kernels, delays, strongest, colour = {}, {}, {}, {}
    for d in names:
        dev, pl = devices[d], session.places[d]
        colour[d] = dsp.colour_kernel(*dev.band, taps=COLOUR_TAPS)
        kernels[d], delays[d], strongest[d] = [], {}, {}
        for src in room.sources:
            path = pl.paths[src.name]
            a, tau = path_response(pl, src, path)
            kernels[d].append(np.convolve(a, colour[d]))
            delays[d][src.name] = tau
            taps = [(path.direct, 0.0)] + [(g, t) for t, g, _ in path.reflections]
            strongest[d][src.name] = tau + max(taps)[1]
    spans = {}
    for d in names:
        rolls = session.rolls[d]
        a = max(0.0, min(r.start for r in rolls) - 0.5)
        b = min(session.length, max(r.stop for r in rolls) + 0.5)
        spans[d] = (int(a * FS), int(np.ceil(b * FS)))
    lo = min(s[0] for s in spans.values())
    hi = max(s[1] for s in spans.values())
    early = dsp.convolve_many([s.signal[lo:hi] for s in room.sources], kernels, hi - lo + LEAD)
    # room tone, heard in the diffuse field only; brown, so made at a low rate
    slow = dsp.noise(rngs["room:" + room.name], n // 24 + 2, FS // 24, "brown")
    dry = 10 ** (-52 / 20) * np.interp(np.arange(n) / 24.0, np.arange(len(slow)), slow)
    for src in room.sources:
        dry += src.signal[:n]

    def one(d):
        deliver(finish_device(d, devices[d], session.places[d], room, rngs[d], spans[d],
                              early.pop(d)[LEAD + spans[d][0] - lo:LEAD + spans[d][1] - lo], dry, delays[d],
                              strongest[d], full_mask))

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for f in [pool.submit(one, d) for d in names]:
            f.result()


def finish_device(name, dev, pl, room, rng, span, early, dry, delays, strongest, full_mask):
    i0, i1 = span
    x = early.copy()
    wet_level = room.diffuse * pl.wet
    reverb = {}
    if wet_level > 0:
        # each device hears the diffuse tail a little differently
        rv = float(np.clip(room.reverberance * rng.uniform(0.9, 1.1), 0, 100))
        hf = float(np.clip(room.hf_damping * rng.uniform(0.85, 1.15), 0, 100))
        pre = 1000 * delays.get(room.main, 0.005) + rng.uniform(4, 9)
        diffuse = dry[i0:i1]
        wet = dsp.sox(diffuse, ["reverb", "-w", "%.1f" % rv, "%.1f" % hf, "%.1f" % room.scale, "100", "%.2f" % pre,
                             "0", "highpass", "-2", "%.0f" % dev.band[0], "lowpass", "-2", "%.0f" % dev.band[1]])
        wet = np.pad(wet, (0, max(0, len(diffuse) - len(wet))))[:len(diffuse)]
        wet *= wet_level * np.sqrt(np.mean(diffuse ** 2)) / (np.sqrt(np.mean(wet ** 2)) + 1e-30)
        x += wet
        reverb = {"reverberance": round(rv, 1), "hfDamping": round(hf, 1), "roomScale": round(room.scale, 1),
                  "wet": round(wet_level, 3), "preDelayMs": round(pre, 2)}
    ratio = dev.rate / (FS * (1.0 + dev.drift * 1e-6))
    y = dsp.resample(x, ratio) * dev.polarity
    # the device's level while the room sounds, for its SNR
    k = np.arange(0, len(y), 7)
    frame = ((i0 + k / ratio) / dsp.FRAME).astype(int)
    on = full_mask[np.clip(frame, 0, len(full_mask) - 1)] if full_mask is not None else np.zeros(len(k), bool)
    p_sig = np.mean(y[k[on]] ** 2) if on.sum() > 100 else np.mean(y ** 2)
    noise_rms = np.sqrt(p_sig / 10 ** (dev.snr / 10))
    voices = speech.babble(rng) if dev.noise == "babble" else None
    if dev.channels == 1:
        gains = [1.0]
    elif dev.role == "recorder":
        gains = [1.0, 0.5]  # a safety track 6 dB down
    else:
        gains = [1.0, rng.uniform(0.8, 1.0)]
    chans = [g * y + noise_rms * dsp.noise(rng, len(y), dev.rate, dev.noise, voices) for g in gains]
    out = np.stack(chans, axis=1)
    if dev.agc:
        out *= dsp.ride_gain(out.mean(axis=1), dev.rate)[:, None]
    out *= 10 ** (dev.peak_db / 20) / (np.max(np.abs(out)) + 1e-30)
    info = {"reverb": reverb, "noiseRms": noise_rms}
    return Stream(name, room.name, i0, ratio, out.astype(np.float32), delays, strongest, info)


def cut(stream, dev, roll, rng):
    """The clip of one roll: its samples, and where its first sample lies in
    the session's true time. A clip starts on the device's own sample grid."""
    k0 = int(np.ceil((roll.start * FS - stream.i0) * stream.ratio - 1e-9))
    n = int(round((roll.stop - roll.start) * dev.rate / (1.0 + dev.drift * 1e-6)))
    if k0 < 0 or k0 + n > len(stream.samples):
        raise RuntimeError(f"{dev.name}: roll {roll} outside its stream")
    data = stream.samples[k0:k0 + n].copy()
    if roll.muted:
        # mic off: only the preamp's hiss
        data = (10 ** (-80 / 20) * rng.standard_normal(data.shape)).astype(np.float32)
    return data, (stream.i0 + k0 / stream.ratio) / FS
