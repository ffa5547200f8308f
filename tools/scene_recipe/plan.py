"""What a scene is made of: devices, rooms with their sources, where each
device stands, and when it rolls. Times are seconds; a session's times are
from its own start, its origin places it on the shoot's true timeline."""

from dataclasses import dataclass, field

import numpy as np

SPEED_OF_SOUND = 343.0


@dataclass
class Device:
    name: str
    role: str  # camera, recorder, phone
    container: str  # mp4, mov, wav, m4a
    rate: int = 48000
    channels: int = 2
    bits: int = 16  # PCM sample size
    drift: float = 0.0  # ppm: each of its file's seconds lasts 1 + drift * 1e-6 true seconds
    clock_offset: float = 0.0  # seconds its clock is ahead of true time
    noise: str = "pink"
    snr: float = 25.0  # dB, its sound against its own noise while the room sounds
    band: tuple = (90.0, 14000.0, 0.0, 4000.0)  # high-pass, low-pass, presence dB, presence Hz
    polarity: int = 1
    agc: bool = False
    peak_db: float = -6.0
    clips: int = 0  # files named so far

    def next_file(self):
        self.clips += 1
        k = self.clips
        if self.container == "mp4":
            return f"C{k:04d}.MP4"
        if self.container == "mov":
            return f"M{k:04d}.MOV"
        if self.container == "wav":
            return f"T{k:03d}.WAV"
        return f"Memo {k:03d}.m4a"


@dataclass
class Source:
    name: str
    kind: str  # speech, music, clap, steps
    signal: np.ndarray
    pos: np.ndarray
    periodic: bool = False  # repeats exactly: hears the same every period, so places nothing


@dataclass
class Room:
    name: str
    reverberance: float  # sox reverb's three settings, 0..100
    hf_damping: float
    scale: float
    diffuse: float  # reverb level against the direct sound at 1 m
    main: str = "talker"  # the source a clip's acousticDelay is measured from
    sources: list = field(default_factory=list)

    def fresh(self):
        """The same room for another session, without its sources."""
        return Room(self.name, self.reverberance, self.hf_damping, self.scale, self.diffuse, self.main)


@dataclass
class Path:
    direct: float = 1.0  # direct sound's gain beyond 1/distance (below 1 when blocked)
    reflections: list = field(default_factory=list)  # (extra delay s, gain against 1/distance, cutoff Hz)


@dataclass
class Placement:
    room: str
    pos: np.ndarray
    style: str = "normal"  # how its reflections are drawn: lav, near, normal, far
    wet: float = 1.0  # its share of the room's reverb
    paths: dict = field(default_factory=dict)  # source name -> Path

    def distance(self, source):
        return max(0.3, float(np.linalg.norm(self.pos - source.pos)))


@dataclass
class Roll:
    start: float
    stop: float
    muted: bool = False  # mic off: the file holds its own hiss only


@dataclass
class Session:
    length: float
    rooms: dict = field(default_factory=dict)  # name -> Room
    places: dict = field(default_factory=dict)  # device -> Placement
    rolls: dict = field(default_factory=dict)  # device -> [Roll]
    origin: float = 0.0
    index: int = 0
    note: str = ""


@dataclass
class Scene:
    kind: str
    seed: int
    devices: dict = field(default_factory=dict)
    sessions: list = field(default_factory=list)
    wall_origin: float = 0.0  # Unix time of true time 0
