"""A shoot drawn at random from wide ranges, for judging the engine on sound
it was not tuned on. Everything comes from one seeded generator, so a seed
always makes the same shoot.

The room's sound is drawn block by block from a wide choice (synthesized
voices in many languages and timbres, dialogue, made-up syllables, several
kinds of music, a drone, lulls; see scene_content). Drawn per shoot: 2 to 7
devices, one to three sessions hours apart, one to three takes per session
(mostly 12 s to two and a half minutes, now and then a long take of 5 to 30
minutes), looped music with bars of 0.5 to 20 s over some takes, stretches
where the room falls silent, and at times a device in another room that
hears a different scene.

Drawn per device: its file format, sample rate and channels (every kind the
generator writes), its clock error and clock drift (none for about half the
devices, else 1 to 200 ppm either way, log-uniform), polarity, gain, band,
the room's response to its microphone (dry, or early reflections 2 to 30 ms
after the direct sound and a reverberant tail of RT60 0.1 to 1.5 s, together
20 dB below the direct sound to 6 dB above it, or at times a reflection
stronger than the direct sound), its noise (-10 to 40 dB SNR, white, pink, brown, hum or
babble) and an automatic gain control.

Drawn per take and device: whether it records, and a clip covering most of
the take, only its first or last seconds (overlaps from 2 s), a moment under
two seconds, or digital silence; during looped music, at times a clip that
hears the loudspeaker over little else (its status is then "either").

The truth each clip carries besides its start: the seconds of audible sound
(the scene or a loop) it shares with every other device's clip ("shares", by
clip file), how its device heard the room, and its decoder lead: a plain MP3
(no Info frame) decodes with MP3_LEAD_SAMPLES ahead of its first sample, so
a sync rightly places it that much earlier than trueStart.

Its expected status, counting only partners at least 2 s long and not
silent: "synced" when it shares at least MIN_SHARED s of the scene (a loop
alone proves nothing) with one of them at 0 dB SNR or better, "notSynced"
when it is silent, under 2 s long or shares nothing with any of them (it may
still be placed by its clock), and "either" in between: a match on a few
seconds, in heavy noise or on the loop is right when it is in place, and so
is no match.

    devices, clips, options, sound = random_shoot(seed=17)
"""

import math

import numpy as np

from shoot.device_noise import COLOURS
from shoot.media_files import FORMATS, MP3_LEAD_SAMPLES, extension
from shoot.presets import MIN_SHARED, Clip, Device
from shoot.room_acoustics import direct_to_reverberant_db, impulse_response
from shoot.scene import Loop, RoomSound
from shoot.scene_content import varied_block_events

SCENE_RMS = 0.057  # the scene's level, measured over minutes of it: SNRs are against this
SHORTEST_JOIN = 2.0  # seconds: shorter clips are never matched
CERTAIN_SNR = 0.0  # dB: below this a clip's matches are a toss-up
NO_HUM = -200.0  # dB: mains hum is one of the noise colours, within the SNR
FRAME_RATES = ("25", "30000/1001", "24000/1001", "50", "60000/1001")
# Most cameras and phones write AAC; the uncompressed kinds are drawn less
# often, which also keeps the shoots of two hundred seeds to about 15 GB.
KIND_WEIGHTS = {"mp4-aac": 3.0, "m4a-aac": 2.0, "wavf32": 0.5, "rf64-24": 0.5, "rf64-f32": 0.5,
                "mov-twos": 0.75, "mov-sowt": 0.75, "mov-lpcm": 0.5}


def _log_uniform(rng, lo, hi):
    return float(math.exp(rng.uniform(math.log(lo), math.log(hi))))


def _sample_rate(rng, kind):
    if kind == "opus":
        return 48000  # the codec's own rate
    if kind in ("mp3", "mp3-plain", "mov-twos", "mov-sowt"):
        # MP3 stops at 48 kHz; the older QuickTime sound descriptions at 65535 Hz
        return int(rng.choice([44100, 48000, 32000], p=[0.45, 0.45, 0.1]))
    if kind == "mov-lpcm":
        return 96000  # below 65536 Hz the muxer writes a version 1 description (in24), not lpcm
    return int(rng.choice([44100, 48000, 96000, 32000, 22050], p=[0.35, 0.45, 0.05, 0.1, 0.05]))


def _snr(rng):
    """Mostly clean, sometimes poor, now and then below the noise."""
    band = rng.choice(3, p=[0.7, 0.2, 0.1])
    return float(rng.uniform(*[(10.0, 40.0), (0.0, 10.0), (-10.0, 0.0)][band]))


def _room_response(rng):
    """None for a dry close microphone, else an impulse response of unit
    energy and what it is like. Most microphones hear the direct sound
    strongest, from 20 dB above all the reflections together (close) to 6 dB
    below them (far across a live room); some hear an early reflection
    stronger than the direct sound."""
    if rng.random() < 0.2:
        return None, {"rt60": 0.0, "earlyStrongerThanDirect": False}
    rt60 = _log_uniform(rng, 0.1, 1.5)
    count = int(rng.integers(2, 7))
    delays = np.sort(rng.uniform(0.002, 0.030, count))
    signs = rng.choice([-1.0, 1.0], count)  # a reflection may come back inverted
    stronger = bool(rng.random() < 0.2)
    if stronger:  # a microphone facing a wall, or the talker turned away
        gains = rng.uniform(0.3, 0.8, count)
        gains[rng.choice(count, size=int(rng.integers(1, min(3, count) + 1)), replace=False)] = \
            rng.uniform(1.05, 1.5)
        tail_db = float(rng.uniform(-10.0, 3.0))
    else:
        reverberant = 10.0 ** (-rng.uniform(-6.0, 20.0) / 10.0)  # energy against the direct sound's
        in_tail = rng.uniform(0.3, 0.9)
        gains = rng.uniform(0.1, 0.7, count)
        gains *= np.sqrt((1.0 - in_tail) * reverberant / np.sum(gains ** 2))
        gains = np.minimum(gains, 0.9)  # each weaker than the direct sound, however many
        tail_db = float(10.0 * np.log10(in_tail * reverberant))
    taps = impulse_response(rng, rt60, 1.0, tuple(zip(delays, gains * signs)), tail_db)
    taps /= np.sqrt(np.sum(taps ** 2))
    return taps, {"rt60": round(rt60, 3), "earlyStrongerThanDirect": stronger,
                  "directToReverberant": round(direct_to_reverberant_db(taps), 2)}


def _device(rng, k):
    kinds = sorted(FORMATS)
    weights = np.array([KIND_WEIGHTS.get(name, 1.0) for name in kinds])
    kind = str(rng.choice(kinds, p=weights / weights.sum()))
    rate = _sample_rate(rng, kind)
    channels = int(rng.integers(1, 3))
    gain = float(rng.uniform(0.3, 1.0))
    band = (float(rng.uniform(40.0, 300.0)), float(min(rng.uniform(5000.0, 16000.0), 0.45 * rate)))
    snr = _snr(rng)
    drift = 0.0
    if rng.random() < 0.5:
        drift = float(rng.choice([-1.0, 1.0])) * round(_log_uniform(rng, 1.0, 200.0), 3)
    response, room = _room_response(rng)
    agc = None
    if rng.random() < 0.3:
        agc = (float(rng.uniform(3.0, 12.0)), tuple(rng.uniform(4.0, 40.0, 3)),
               tuple(rng.uniform(0.0, 2.0 * np.pi, 3)))
    colour = str(rng.choice(COLOURS))
    video = (160, 90, str(rng.choice(FRAME_RATES))) if kind.startswith(("mov", "mp4")) else None
    device = Device(f"Device {k + 1}", kind, rate, channels, gain, band,
                    20.0 * math.log10(gain * SCENE_RMS) - snr,
                    clock_error=round(float(rng.uniform(-90.0, 90.0)), 3), video=video,
                    polarity=-1.0 if rng.random() < 0.1 else 1.0, drift=drift,
                    response=response, noise_colour=colour, agc=agc, hum_db=NO_HUM)
    lead = MP3_LEAD_SAMPLES / rate if kind == "mp3-plain" else 0.0
    facts = {"snr": round(snr, 2), "noiseColour": colour, "agcDepth": round(agc[0], 2) if agc else 0.0,
             "polarity": device.polarity, "decoderLead": lead, **room}
    return device, facts


def _takes(rng):
    """(session, start, end, long) of every take, with the room's loops and
    quiet spans."""
    takes, loops, quiet = [], [], []
    t = 0.0
    for session in range(int(rng.choice([1, 2, 3], p=[0.6, 0.3, 0.1]))):
        if session:
            t += rng.uniform(2.0, 6.0) * 3600.0
        for _ in range(int(rng.choice([1, 2, 3], p=[0.4, 0.4, 0.2]))):
            long = bool(rng.random() < 0.025)
            length = _log_uniform(rng, 300.0, 1800.0) if long else _log_uniform(rng, 12.0, 150.0)
            start, end = round(t, 4), round(t + length, 4)
            takes.append((session, start, end, long))
            if rng.random() < 0.25:
                a = rng.uniform(start - 10.0, end)
                loops.append(Loop(round(a, 4), round(a + rng.uniform(10.0, 2.0 * length), 4),
                                  round(_log_uniform(rng, 0.5, 20.0), 4),
                                  level=float(rng.uniform(0.3, 1.2))))
            if rng.random() < 0.2:
                a = rng.uniform(start, end)
                quiet.append((round(a, 4), round(a + rng.uniform(3.0, 30.0), 4)))
            t = end + rng.uniform(5.0, 120.0)
    return takes, loops, quiet


def _clip_extent(rng, start, end, before, after):
    """(start, duration, silent) of one device's clip in a take; `before` and
    `after` are how far it may reach past the take's edges."""
    length = end - start
    silent = bool(rng.random() < 0.04)
    shape = rng.choice(["most", "first", "last", "moment"], p=[0.76, 0.06, 0.1, 0.08])
    if shape == "moment":
        d = rng.uniform(1.0, 1.9) if rng.random() < 0.6 else rng.uniform(2.5, 9.0)
        a = rng.uniform(start, max(start, end - d))
    elif shape == "first":  # started late: heard only the take's first seconds
        shared = rng.uniform(2.0, min(25.0, length))
        a = start - rng.uniform(0.0, before)
        d = start + shared - a
    elif shape == "last":  # stopped late: only the take's last seconds, then more
        shared = rng.uniform(2.0, min(25.0, length))
        a = end - shared
        d = shared + rng.uniform(0.0, after)
    else:
        a = start + (rng.uniform(0.0, 0.2 * length) if rng.random() < 0.6 else 0.0)
        b = end - (rng.uniform(0.0, 0.2 * length) if rng.random() < 0.6 else 0.0)
        d = max(1.0, b - a)
    return round(float(a), 4), round(float(max(1.0, d)), 4), silent


def _minus(spans, cuts):
    """The parts of the (start, end) spans outside every cut."""
    for c0, c1 in cuts:
        spans = [piece for a, b in spans
                 for piece in ((a, min(b, c0)), (max(a, c1), b)) if piece[1] > piece[0]]
    return spans


def _hearing(clip, device, sound):
    """The stretches of the timeline during which the clip hears anything of
    its room (the scene or a loop), and those during which it hears the
    scene: a quiet room may still play a loop."""
    if clip.silent:
        return [], []
    span = [(clip.start, clip.start + clip.duration * (1.0 + device.drift * 1e-6))]
    if device.room != 0:
        return span, span
    loops = [(lp.start, lp.end) for lp in sound.loops]
    return _minus(span, [q for quiet in sound.quiet for q in _minus([quiet], loops)]), \
        _minus(span, sound.quiet)


def _overlap(xs, ys):
    return sum(max(0.0, min(b, d) - max(a, c)) for a, b in xs for c, d in ys)


def _expectations(clips, devices, facts, sound):
    """Fills each clip's shares and expected status."""
    by_name = {d.name: d for d in devices}
    hearing = [_hearing(c, by_name[c.device], sound) for c in clips]
    for i, c in enumerate(clips):
        shares, certain, some = {}, False, False
        for j, o in enumerate(clips):
            dc, do = by_name[c.device], by_name[o.device]
            if o.device == c.device or dc.room != do.room:
                continue
            seconds = _overlap(hearing[i][0], hearing[j][0])
            if seconds <= 0.0:
                continue
            shares[o.file] = round(seconds, 3)
            if min(o.duration, c.duration) < SHORTEST_JOIN or o.silent:
                continue
            some = True
            # a loop alone is no proof: a period away it sounds the same
            scene = _overlap(hearing[i][1], hearing[j][1]) if min(c.mix[0], o.mix[0]) == 1.0 else 0.0
            worst_snr = min(facts[c.device]["snr"], facts[o.device]["snr"])
            certain = certain or (scene >= MIN_SHARED and worst_snr >= CERTAIN_SNR)
        if c.silent or c.duration < SHORTEST_JOIN or not some:
            c.expect = "notSynced"
        else:
            c.expect = "synced" if certain else "either"
        c.extra = {"shares": shares, "room": by_name[c.device].room, "roomLevel": c.mix[0],
                   **facts[c.device]}


def random_shoot(seed):
    rng = np.random.default_rng([seed, 0x4A4D0])
    drawn = [_device(rng, k) for k in range(int(rng.integers(2, 8)))]
    devices = [d for d, _ in drawn]
    facts = {d.name: f for d, f in drawn}
    if len(devices) >= 3 and rng.random() < 0.2:
        devices[-1].room = 1
    takes, loops, quiet = _takes(rng)
    clips, counts = [], {d.name: 0 for d in devices}
    for k, (session, start, end, long) in enumerate(takes):
        before = start - takes[k - 1][2] if k and takes[k - 1][0] == session else 600.0
        after = takes[k + 1][1] - end if k + 1 < len(takes) and takes[k + 1][0] == session else 600.0
        # a long take is mostly left to a recorder and a camera or two
        recording = [d for d in devices if rng.random() < (0.5 if long else 0.8)]
        if len(recording) < 2:
            recording = list(rng.choice(devices, size=2, replace=False))
        looped = any(lp.start < end and lp.end > start for lp in loops)
        for d in recording:
            a, duration, silent = _clip_extent(rng, start, end, 0.45 * before, 0.45 * after)
            counts[d.name] += 1
            name = f"{chr(ord('A') + devices.index(d))}{counts[d.name]:03d}.{extension(d.kind)}"
            # a device beside the loudspeaker hears the loop over little else
            mix = (float(rng.uniform(0.0, 0.15)), 1.0) if looped and rng.random() < 0.15 else (1.0, 1.0)
            clips.append(Clip(name, d.name, a, duration, silent=silent, mix=mix))
    sound = RoomSound(loops=tuple(loops), quiet=tuple(quiet), events=varied_block_events)
    _expectations(clips, devices, facts, sound)
    return devices, clips, {}, sound
