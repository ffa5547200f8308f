"""The shoots the generator knows: devices, clips and what a sync must find.

A preset lists devices (how each one hears and stores sound, how wrong its
clock is) and clips (which device, where on the shoot's timeline, how long).
Clips default to their device's format; a clip may override it, be digital
silence, or state the status it must end with when the rule of thumb (a clip
that shares at least MIN_SHARED seconds of sound with another device's clip
is synced) does not decide it. A preset also says what the room plays
besides the scene (scene.RoomSound: looped music, quiet spans).

    devices, clips, options, sound = PRESETS["demo"](seed=1)
"""

from dataclasses import dataclass, field

import numpy as np

from shoot.media_files import FORMATS, extension
from shoot.room_acoustics import impulse_response
from shoot.scene import Loop, RoomSound

MIN_SHARED = 10.0  # seconds of common sound that make a match certain


@dataclass
class Device:
    name: str
    kind: str
    rate: int
    channels: int
    gain: float
    band: tuple
    noise_db: float
    clock_error: float  # seconds the device's clock runs ahead of true time
    video: tuple = None  # (width, height, frame rate text) for cameras
    portrait: bool = False
    bext: bool = False
    polarity: float = 1.0  # -1: the device records the sound inverted
    reflections: tuple = ()  # (delay s, gain) of early reflections, for a far microphone
    file_time_step: float = 0.0  # seconds the file system rounds modification times down to (FAT: 2)
    drift: float = 0.0  # ppm the device's clock runs slow: its second lasts 1 + drift * 1e-6 s
    room: int = 0  # 0: the shoot's room; another number: a room of its own that no one else hears
    response: object = None  # the room's impulse response to this microphone (room_acoustics)
    noise_colour: str = None  # device_noise.COLOURS; None: white hiss as the plain presets have
    agc: tuple = None  # automatic gain control (device_noise.agc_gain)
    hum_db: float = -70.0  # the mains hum every plain device picks up


@dataclass
class Clip:
    file: str
    device: str
    start: float  # seconds on the shoot's timeline
    duration: float
    kind: str = None  # overrides the device's format
    rate: int = None  # overrides the device's sample rate
    silent: bool = False
    broken: str = None  # "missing": never written; "empty": a file of no bytes
    expect: str = None  # "synced", "placedByTime", "unsynced" or "either"
    mix: tuple = (1.0, 1.0)  # gains of the room and of the loudspeaker's loops
    extra: dict = field(default_factory=dict)


def _cam(name, kind, fps, clock, gain=0.7, rate=48000, channels=2, noise=-56.0,
         band=(110.0, 9000.0), **kw):
    return Device(name, kind, rate, channels, gain, band, noise, clock,
                  video=(160, 90, fps), **kw)


def _audio(name, kind, rate, channels, clock, gain=0.8, noise=-60.0, band=(60.0, 14000.0),
           **kw):
    return Device(name, kind, rate, channels, gain, band, noise, clock, **kw)


def demo(seed):
    """A short shoot with every container and codec the engine reads."""
    devices = [
        _cam("Cam A", "mov-twos", "25", 12.4, gain=0.7),
        _cam("Cam B", "mov-sowt", "30000/1001", -3.7, gain=0.5, band=(90.0, 12000.0)),
        _cam("Cam C", "mov-lpcm", "60000/1001", 0.8, gain=0.9, rate=96000, noise=-62.0),
        _cam("Cam D", "mp4-aac", "24000/1001", 64.2, gain=0.6, band=(150.0, 8000.0), noise=-50.0),
        # a phone's clock drifts most; 40 ppm moves its 43 s clip by under 1 ms
        _cam("Phone", "mp4-aac", "30000/1001", -1.3, gain=1.2, rate=44100, channels=1,
             band=(250.0, 7000.0), noise=-48.0, portrait=True, drift=40.0),
        _audio("Recorder", "wav24", 48000, 2, 5.5, bext=True),
        _audio("Lav", "flac", 48000, 1, -20.0, gain=1.4, band=(150.0, 10000.0), noise=-54.0),
        _audio("Ambient", "opus", 48000, 2, 2.0, gain=0.4, noise=-50.0),
        _audio("Memo", "m4a-aac", 44100, 1, 33.3, gain=1.0, band=(200.0, 6000.0), noise=-50.0),
        _audio("Boom", "wav16", 44100, 1, -7.9, gain=0.9, band=(80.0, 12000.0)),
    ]
    clips = [
        Clip("A001.MOV", "Cam A", 4.0137, 30.0),
        Clip("B001.MOV", "Cam B", 0.5291, 44.7),
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 40.0),
        Clip("C001.MOV", "Cam C", 22.3049, 39.7),
        Clip("LAV_01.flac", "Lav", 2.0113, 28.0),
        Clip("D001.MP4", "Cam D", 8.1234, 43.9),
        Clip("IMG_0001.MP4", "Phone", 15.7381, 42.6),
        Clip("A002.MOV", "Cam A", 37.5402, 32.5),
        Clip("ZOOM0002.WAV", "Recorder", 42.0077, 28.0, kind="rf64-f32"),
        Clip("LAV_02.mp3", "Lav", 33.0151, 27.0, kind="mp3", rate=44100),
        Clip("AMBIENT.opus", "Ambient", 10.0033, 40.0),
        Clip("MEMO.m4a", "Memo", 25.0919, 38.0),
        Clip("BOOM_01.wav", "Boom", 5.0066, 30.0),
        Clip("Boom take 2 – café.wav", "Boom", 40.0271, 28.0, kind="wavf32", rate=48000),
    ]
    return devices, clips, {}, RoomSound()


def two_sessions(seed):
    """The same three devices in the morning and, four and a half hours later,
    in the afternoon; the afternoon is listed first."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 3.2),
        _cam("Cam B", "mov-sowt", "30000/1001", -8.6, gain=0.5),
        _audio("Recorder", "wav24", 48000, 2, 1.7),
    ]
    pm = 16200.0
    clips = [
        Clip("A010.MP4", "Cam A", pm + 2.0418, 30.0),
        Clip("B010.MOV", "Cam B", pm + 0.0, 28.0),
        Clip("ZOOM0010.WAV", "Recorder", pm + 1.0, 35.0),
        Clip("A001.MP4", "Cam A", 0.0, 25.0),
        Clip("B001.MOV", "Cam B", 3.0187, 25.0),
        Clip("ZOOM0001.WAV", "Recorder", 0.5, 31.0),
    ]
    return devices, clips, {}, RoomSound()


def by_clock(seed):
    """A synced take, then a camera clip and a recorder file that nobody else
    heard (placed by their devices' clocks), then a memo from a device that has
    no clock in the session (left unsynced)."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 21.6),
        _cam("Cam B", "mov-twos", "24000/1001", -4.3),
        _audio("Recorder", "wav16", 48000, 2, 7.2),
        _audio("Memo", "m4a-aac", 44100, 1, -2.0),
    ]
    clips = [
        Clip("A001.MP4", "Cam A", 0.0, 30.0),
        Clip("B001.MOV", "Cam B", 2.0773, 33.0),
        Clip("ZOOM0001.WAV", "Recorder", 1.0, 39.0),
        Clip("A002.MP4", "Cam A", 75.0, 20.0, expect="placedByTime"),
        Clip("ZOOM0002.WAV", "Recorder", 110.0, 15.0, expect="placedByTime"),
        Clip("MEMO.m4a", "Memo", 200.0, 20.0, expect="unsynced"),
    ]
    return devices, clips, {}, RoomSound()


def same_device(seed):
    """Two cards labelled with one camera's name whose clips overlap in time:
    the recorder hears both, but only one of them may join it."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 0.0),
        _audio("Recorder", "wav24", 48000, 2, 0.0),
    ]
    clips = [
        Clip("A001.MP4", "Cam A", 0.0, 40.0, expect="either"),
        Clip("A002.MP4", "Cam A", 15.0309, 40.0, expect="either"),
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 60.0),
    ]
    return devices, clips, {}, RoomSound()


def small(seed):
    """One camera clip and one recorder file."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 0.0),
        _audio("Recorder", "wav16", 48000, 1, 0.0),
    ]
    clips = [
        Clip("A001.MP4", "Cam A", 0.0, 20.0),
        Clip("ZOOM0001.WAV", "Recorder", 1.0, 22.0),
    ]
    return devices, clips, {}, RoomSound()


def failing(seed):
    """Clips that cannot be read among good ones: a card that left an empty
    file, and a clip whose file is gone. Reads go on to the end, then the run
    fails with the first failure in request order (all clips share a volume)."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 0.0),
        _audio("Recorder", "wav16", 48000, 1, 0.0),
    ]
    clips = [
        Clip("A001.MP4", "Cam A", 0.0, 20.0),
        Clip("A002.MP4", "Cam A", 25.0, 20.0, broken="empty"),
        Clip("ZOOM0001.WAV", "Recorder", 1.0, 22.0),
        Clip("A003.MP4", "Cam A", 50.0, 20.0, broken="missing"),
    ]
    return devices, clips, {}, RoomSound()


def quiet_and_short(seed):
    """A synced take with a digitally silent mixer feed, a camera clip too short
    to correlate (placed by the camera's clock) and a short slate recording of
    a device of its own (left unsynced)."""
    devices = [
        _cam("Cam A", "mov-sowt", "25", 2.5),
        _audio("Recorder", "wav24", 48000, 2, -1.0),
        _audio("Mixer", "wav16", 48000, 2, 0.0),
        _audio("Slate", "wav16", 48000, 1, 0.0),
    ]
    clips = [
        Clip("A001.MOV", "Cam A", 0.0, 30.0),
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 35.0),
        Clip("MIX_01.WAV", "Mixer", 5.0, 20.0, silent=True, expect="unsynced"),
        Clip("A002.MOV", "Cam A", 40.0, 1.5, expect="placedByTime"),
        Clip("SLATE.WAV", "Slate", 10.0, 1.9, expect="unsynced"),
    ]
    return devices, clips, {}, RoomSound()


def drift(seed):
    """Long takes from devices whose clocks drift: a recorder keeps time, two
    cameras run 50 ppm slow and 30 ppm fast, a phone 120 ppm slow; a second
    recorder file continues the take."""
    devices = [
        _audio("Recorder", "wav24", 48000, 2, 0.0),
        _cam("Cam A", "mp4-aac", "25", 2.0, drift=50.0),
        _cam("Cam B", "mov-sowt", "30000/1001", -6.0, gain=0.5, drift=-30.0),
        _cam("Phone", "mp4-aac", "30000/1001", 1.0, gain=1.2, rate=44100, channels=1,
             band=(250.0, 7000.0), noise=-48.0, drift=120.0),
    ]
    clips = [
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 240.0),
        Clip("ZOOM0002.WAV", "Recorder", 242.0, 90.0),
        Clip("A001.MP4", "Cam A", 10.3217, 200.0),
        Clip("B001.MOV", "Cam B", 35.0703, 150.0),
        Clip("IMG_0001.MP4", "Phone", 120.4411, 180.0),
    ]
    return devices, clips, {}, RoomSound()


def stress(seed):
    """Three cameras with twenty clips each of one to five minutes and a
    recorder with two 45-minute files, over one and a half hours."""
    rng = np.random.default_rng([seed, 0x57E55])
    devices = [
        _cam("Cam 1", "mp4-aac", "25", 4.0),
        _cam("Cam 2", "mp4-aac", "30000/1001", -11.0, gain=0.5),
        _cam("Cam 3", "mp4-aac", "24000/1001", 37.0, gain=0.9, band=(150.0, 8000.0)),
        _audio("Recorder", "wav24", 48000, 2, 0.0, bext=True),
    ]
    clips = [
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 2700.0),
        Clip("ZOOM0002.WAV", "Recorder", 2730.0, 2700.0),
    ]
    for cam, prefix in enumerate("ABC"):
        while True:  # draw again until the camera's day ends while the recorder runs
            t = float(rng.uniform(0.0, 60.0))
            takes = []
            for k in range(20):
                duration = float(np.round(rng.uniform(60.0, 300.0), 3))
                takes.append(Clip(f"{prefix}{k + 1:03d}.MP4", devices[cam].name, t, duration))
                t += duration + float(np.round(rng.uniform(5.0, 30.0), 3))
            if takes[-1].start + takes[-1].duration <= 5400.0:
                break
        clips += takes
    return devices, clips, {}, RoomSound()


def brief_overlaps(seed):
    """Three takes whose clips overlap the neighbouring take's only for 8 to
    20 seconds: each take joins strongly inside, the takes only weakly to each
    other, so the brief overlaps must line the takes up to the sample."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 6.3),
        _cam("Cam B", "mov-sowt", "30000/1001", -2.6, gain=0.5),
        _cam("Cam C", "mp4-aac", "24000/1001", 17.8, gain=0.9),
        _audio("Recorder", "wav24", 48000, 2, 0.4, file_time_step=2.0),
    ]
    clips = [
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 100.0),
        Clip("A001.MP4", "Cam A", 1.2174, 90.0),
        Clip("B001.MOV", "Cam B", 3.1033, 85.0),
        # take 2: C001 overlaps take 1 by 20 s (recorder), 11.2 s and 8.1 s
        Clip("C001.MP4", "Cam C", 80.0411, 100.0),
        Clip("B002.MOV", "Cam B", 95.4702, 90.0),
        Clip("ZOOM0002.WAV", "Recorder", 101.0, 90.0),
        # take 3: A002 overlaps take 2 by 9 s, 14.5 s and 20 s
        Clip("A002.MP4", "Cam A", 171.0229, 80.0),
        Clip("ZOOM0003.WAV", "Recorder", 192.0, 70.0),
        Clip("C002.MP4", "Cam C", 185.3318, 75.0),
    ]
    return devices, clips, {}, RoomSound()


def far_mic(seed):
    """A microphone across the room whose early reflections arrive stronger
    than the direct sound; it must line up on the direct sound."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 3.0),
        _cam("Cam B", "mov-twos", "25", -5.0, gain=0.5),
        _audio("Recorder", "wav24", 48000, 2, 1.0),
        _audio("Far", "wav16", 48000, 1, -2.0, gain=0.5, noise=-54.0,
               reflections=((0.0061, 0.8), (0.0119, 1.15), (0.0208, 1.4))),
    ]
    clips = [
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 90.0),
        Clip("A001.MP4", "Cam A", 2.1137, 80.0),
        Clip("B001.MOV", "Cam B", 10.5071, 70.0),
        Clip("FAR_01.WAV", "Far", 45.2093, 60.0),
    ]
    return devices, clips, {}, RoomSound()


def looped_music(seed):
    """A loudspeaker plays a 20-second loop for three minutes. Most devices
    hear the room with the loop; one camera take stands next to the
    loudspeaker and hears the loop alone, the same at every period."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", -4.2),
        _cam("Cam B", "mp4-aac", "30000/1001", 9.1, gain=0.6),
        _audio("Recorder", "wav24", 48000, 2, 1.5, file_time_step=2.0),
    ]
    clips = [
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 230.0),
        Clip("A001.MP4", "Cam A", 5.0313, 100.0),
        Clip("B001.MP4", "Cam B", 2.2054, 25.0),
        Clip("B002.MP4", "Cam B", 60.3711, 45.0, mix=(0.0, 1.0)),
        Clip("A002.MP4", "Cam A", 110.6402, 90.0),
    ]
    return devices, clips, {}, RoomSound(loops=(Loop(30.0, 210.0, 20.0, level=0.8),))


def polarity(seed):
    """A lavalier wired the wrong way round records everything inverted; its
    takes overlap the others for 15 to 60 seconds."""
    devices = [
        _cam("Cam A", "mp4-aac", "25", 2.2),
        _cam("Cam B", "mov-sowt", "25", -7.5, gain=0.5),
        _audio("Recorder", "wav24", 48000, 2, 0.3, file_time_step=2.0),
        _audio("Lav", "flac", 48000, 1, -3.3, gain=1.4, band=(150.0, 10000.0), noise=-54.0,
               polarity=-1.0),
    ]
    clips = [
        Clip("ZOOM0001.WAV", "Recorder", 0.0, 120.0),
        Clip("A001.MP4", "Cam A", 3.4418, 100.0),
        Clip("LAV_01.flac", "Lav", 10.0271, 60.0),
        Clip("B001.MOV", "Cam B", 105.1206, 80.0),
        Clip("LAV_02.flac", "Lav", 170.0113, 45.0),
        Clip("A002.MP4", "Cam A", 140.5531, 60.0),
    ]
    return devices, clips, {}, RoomSound()


def every_format(seed):
    """One device for each file format the generator writes, each with one
    short clip that a recorder hears in full: every format's clip must be
    placed alike whichever platform decoder reads it."""
    devices = [_audio("Recorder", "wav16", 48000, 1, 0.0)]
    clips = [Clip("REC.WAV", "Recorder", 0.0, 30.0)]
    # 44.1 kHz for every other format, so that both common rates go through
    # each kind of reader; QuickTime's 24-bit sound is written at 96 kHz.
    for k, kind in enumerate(sorted(FORMATS)):
        name = f"Device {k + 1:02d}"
        rate = 96000 if kind == "mov-lpcm" else (44100 if k % 2 else 48000)
        channels = 1 + k % 2
        if kind.startswith(("mov", "mp4")):
            devices.append(_cam(name, kind, "25", 0.0, rate=rate, channels=channels))
        else:
            devices.append(_audio(name, kind, rate, channels, 0.0))
        start = 1.0 + 0.8 * k + 0.0173 * (k + 1)  # fractions of an analysis sample apart
        clips.append(Clip(f"{kind.upper()}.{extension(kind)}", name, start, 14.0))
    return devices, clips, {}, RoomSound()


def cards(seed):
    """Cards as they come out of the devices, named in several languages: two
    cameras (one drifting 60 ppm slow, one writing AAC) with an empty file
    left on a card and a take next to the loudspeaker, a recorder that keeps
    time, and a far microphone in a live room drifting 40 ppm fast, while a
    loudspeaker plays a 20-second loop. Clip names are paths inside the card
    (make_shoot.py --folders puts each device's files in a folder of its
    name)."""
    rng = np.random.default_rng([seed, 0xCA4D5])
    # across a live room: the wall behind the talker is heard stronger than
    # the talker, then a second of reverberation
    far = impulse_response(rng, 1.0, 1.0, ((0.0043, 0.6), (0.0117, 1.2), (0.0231, 0.9)), 0.0)
    devices = [
        _audio("Zoom Ü", "wav24", 48000, 2, 0.6),
        _cam("Kamera Ä", "mov-sowt", "25", 3.1, drift=60.0),
        _cam("Cámara B", "mp4-aac", "30000/1001", -7.4, gain=0.5),
        _audio("Saal Süd", "wav16", 44100, 1, -1.8, gain=0.6, noise=-54.0, drift=-40.0,
               response=far / np.sqrt(np.sum(far ** 2))),
    ]
    clips = [
        Clip("ZOOM0001.WAV", "Zoom Ü", 0.0, 150.0),
        Clip("DCIM/100CANON/MVI_0001.MOV", "Kamera Ä", 8.3217, 120.0),
        Clip("DCIM/100CANON/MVI_0002.MOV", "Kamera Ä", 131.0, 10.0, broken="empty"),
        Clip("DCIM/100MSDCF/C0001.MP4", "Cámara B", 20.5113, 80.0),
        Clip("DCIM/100MSDCF/C0002.MP4", "Cámara B", 104.2711, 25.0, mix=(0.0, 1.0), expect="either"),
        Clip("Aufnahme/Straße_01.WAV", "Saal Süd", 40.7093, 100.0),
    ]
    return devices, clips, {}, RoomSound(loops=(Loop(30.0, 140.0, 20.0, level=0.6),))


PRESETS = {
    "demo": demo,
    "two-sessions": two_sessions,
    "by-clock": by_clock,
    "same-device": same_device,
    "small": small,
    "failing": failing,
    "quiet-and-short": quiet_and_short,
    "drift": drift,
    "stress": stress,
    "brief-overlaps": brief_overlaps,
    "far-mic": far_mic,
    "looped-music": looped_music,
    "polarity": polarity,
    "every-format": every_format,
    "cards": cards,
}
