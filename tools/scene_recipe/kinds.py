"""The kinds of scene. Each draws, from the seed's generator, its devices,
rooms, people and sounds, where everything stands, and when each device
rolls; render.py then makes the sound."""

import datetime
import types

import numpy as np

from . import music, speech
from .dsp import FS
from .plan import Device, Path, Placement, Roll, Room, Scene, Session, Source


def signed(rng, lo, hi):
    return float(rng.choice([-1.0, 1.0]) * rng.uniform(lo, hi))


def pick(rng, options, p=None):
    return options[int(rng.choice(len(options), p=p))]


def camera(rng, name, **kw):
    # PCM in MOV makes big files: it is drawn less often, and mostly 16-bit
    d = Device(name, "camera", pick(rng, ["mp4", "mov"], [0.6, 0.4]), rate=48000, channels=2,
               bits=pick(rng, [16, 24], [0.7, 0.3]),
               clock_offset=signed(rng, 3, 150),
               noise=pick(rng, ["pink", "white", "brown", "hum50", "hum60"], [0.35, 0.3, 0.2, 0.075, 0.075]),
               snr=rng.uniform(16, 30),
               band=(rng.uniform(70, 150), rng.uniform(11000, 16000), rng.uniform(0, 4), rng.uniform(2500, 5000)),
               agc=bool(rng.random() < 0.3), peak_db=rng.uniform(-14, -3))
    for k, v in kw.items():
        setattr(d, k, v)
    return d


def recorder(rng, name, **kw):
    d = Device(name, "recorder", "wav", rate=pick(rng, [48000, 44100], [0.7, 0.3]),
               channels=pick(rng, [1, 2], [0.6, 0.4]),
               bits=pick(rng, [16, 24]), clock_offset=signed(rng, 5, 200), noise=pick(rng, ["white", "pink"]),
               snr=rng.uniform(32, 45),
               band=(rng.uniform(40, 90), rng.uniform(16000, 19000), rng.uniform(0, 2), rng.uniform(3000, 6000)),
               peak_db=rng.uniform(-12, -4))
    for k, v in kw.items():
        setattr(d, k, v)
    return d


def phone(rng, name, **kw):
    # a phone's clock is kept by the network: nearly right
    d = Device(name, "phone", "m4a", rate=pick(rng, [44100, 48000]), channels=1, clock_offset=signed(rng, 0.2, 2.0),
               noise=pick(rng, ["pink", "white", "babble"]), snr=rng.uniform(14, 24),
               band=(rng.uniform(150, 250), rng.uniform(6500, 8000), rng.uniform(3, 6), rng.uniform(2500, 3500)),
               agc=True, peak_db=rng.uniform(-8, -2))
    for k, v in kw.items():
        setattr(d, k, v)
    return d


def light_room(rng, name="studio"):
    return Room(name, rng.uniform(15, 40), rng.uniform(40, 80), rng.uniform(20, 50), rng.uniform(0.06, 0.15))


def medium_room(rng, name="hall"):
    return Room(name, rng.uniform(35, 60), rng.uniform(30, 60), rng.uniform(40, 70), rng.uniform(0.12, 0.25))


def reverberant_room(rng, name="church"):
    return Room(name, rng.uniform(60, 90), rng.uniform(20, 50), rng.uniform(70, 100), rng.uniform(0.25, 0.45))


# reflections per style: (fewest, most, weakest, strongest gain against the direct)
STYLES = {"lav": (2, 3, 0.02, 0.08), "near": (3, 4, 0.08, 0.3), "normal": (4, 5, 0.15, 0.45),
          "far": (5, 6, 0.25, 0.7)}


def draw_path(rng, style):
    if style == "bounce":
        # something blocks the direct sound; a floor or desk bounce beats it
        bounce = (rng.uniform(0.003, 0.020), rng.uniform(0.9, 1.2), rng.uniform(4000, 9000))
        rest = [(rng.uniform(0.002, 0.030), rng.uniform(0.08, 0.25), rng.uniform(2500, 8000))
                for _ in range(int(rng.integers(2, 4)))]
        return Path(rng.uniform(0.35, 0.6), sorted([bounce] + rest))
    fewest, most, weak, strong = STYLES[style]
    delays = np.sort(rng.uniform(0.002, 0.030, int(rng.integers(fewest, most + 1))))
    # later reflections have travelled further and lost more
    return Path(1.0, [(float(t), float(rng.uniform(weak, strong) * (1 - 0.45 * (t - 0.002) / 0.028)),
                       float(rng.uniform(2500, 9000))) for t in delays])


def attach_paths(rng, session):
    """Draws the path from every source to every device in its room, once
    per device and source name, so a room sounds the same take after take."""
    for name in sorted(session.places):
        pl = session.places[name]
        sources = session.rooms[pl.room].sources
        for src in sources:
            if src.name not in pl.paths:
                # sources in one spot (a voice over the music's speaker) share a path
                twin = next((o.name for o in sources if o.name in pl.paths and np.allclose(o.pos, src.pos)), None)
                pl.paths[src.name] = pl.paths[twin] if twin else draw_path(rng, pl.style)


def around(rng, centre, dist, azimuth=(-180, 180), rise=(0.1, 0.4)):
    az = np.radians(rng.uniform(*azimuth))
    r = rng.uniform(*dist)
    return np.asarray(centre, float) + [r * np.cos(az), r * np.sin(az), rng.uniform(*rise)]


def track(n):
    return np.zeros(n)


def level(x, rms):
    """x scaled to rms over where it sounds."""
    loud = x[np.abs(x) > 1e-4 * (np.max(np.abs(x)) + 1e-30)]
    return x * (rms / (np.sqrt(np.mean(loud ** 2)) + 1e-30)) if loud.size else x


class Builder:
    def __init__(self, kind, seed, rng):
        self.rng = rng
        self.scene = Scene(kind, seed)
        self.lines = speech.Lines(rng)
        self.voices = [str(v) for v in rng.permutation(speech.VOICES)]
        self.order = []  # (session, gap before it)

    def device(self, d):
        self.scene.devices[d.name] = d
        return d

    def person(self, name, pos, level_db=0.0):
        # no two people of a scene share a voice
        return speech.Talker(name, self.voices.pop(), int(self.rng.uniform(140, 185)), int(self.rng.uniform(30, 70)),
                             pos, level_db)

    def add(self, session, gap=(180, 600), at=None):
        entry = (session, gap)
        self.order.insert(len(self.order) if at is None else at, entry)

    def finish(self):
        t = 0.0
        for k, (session, gap) in enumerate(self.order):
            if k:
                t += self.rng.uniform(*gap)
            session.origin = t
            session.index = k + 1
            t += session.length
        self.scene.sessions = [s for s, _ in self.order]
        rng = self.rng
        day = datetime.datetime(2024, int(rng.integers(3, 11)), int(rng.integers(1, 29)), int(rng.integers(8, 17)),
                                int(rng.integers(0, 60)), int(rng.integers(0, 60)), tzinfo=datetime.timezone.utc)
        self.scene.wall_origin = day.timestamp() + rng.uniform(0, 1)
        return self.scene


def rolls_like_a_take(rng, t0, take_len):
    """Each device starts and stops on its own, a second or a few apart."""
    return [Roll(t0 + rng.uniform(-3.0, 1.5), t0 + take_len + rng.uniform(-1.5, 3.0))]


def interview_take(b, room_like, cast, places, take_len, clap_chance=0.5, steps_chance=0.35):
    rng = b.rng
    t0 = 4.0
    s = Session(t0 + take_len + 5.0)
    n = int(round(s.length * FS))
    room = room_like.fresh()
    host, talker = cast
    tracks, _ = speech.conversation(rng, b.lines, cast, n, t0 + rng.uniform(0.5, 2.0),
                                    t0 + take_len - rng.uniform(0.3, 1.5),
                                    turn={host.name: (1, 1), talker.name: (2, 4)})
    room.sources += [Source(p.name, "speech", tracks[p.name], p.pos) for p in cast]
    if rng.random() < clap_chance:
        x = track(n)
        music.add(x, music.clap(rng) * rng.uniform(1.5, 3.0), t0 + rng.uniform(0.1, 0.4))
        room.sources.append(Source("clap", "clap", x, talker.pos + [0.4, 0.0, 0.1]))
    if rng.random() < steps_chance and take_len > 12:
        x = music.footsteps(rng, n, t0 + rng.uniform(1, take_len - 10), int(rng.integers(4, 12)))
        room.sources.append(Source("steps", "steps", level(x, rng.uniform(0.3, 0.8)),
                                   around(rng, talker.pos, (1.5, 3.5), rise=(-1.2, -1.1))))
    s.rooms[room.name] = room
    for name in places:
        s.places[name] = places[name]
        s.rolls[name] = rolls_like_a_take(rng, t0, take_len)
    attach_paths(rng, s)
    return s


def interview(b, room=None, cams=(2, 3), cam_dist=(1.5, 3.5), takes=(2, 5), take_len=(30, 120), extra=None):
    """The common shoot: cameras and a recorder with a lavalier on the one
    who answers, and an interviewer asking. extra: more placements that roll
    with the rest."""
    rng = b.rng
    room = room or light_room(rng)
    ncam = int(rng.integers(cams[0], cams[1] + 1))
    cam_list = [b.device(camera(rng, f"CAM_{c}")) for c in "ABC"[:ncam]]
    rec = b.device(recorder(rng, "REC_1"))
    talker = b.person("talker", [0.0, 0.0, 1.2])
    host = b.person("host", around(rng, [0.0, 0.0, 1.2], (1.2, 1.8), (100, 160), (0.0, 0.05)),
                    level_db=rng.uniform(-4, 0))
    places = {}
    for c in cam_list:
        places[c.name] = Placement(room.name, around(rng, talker.pos, cam_dist, (-70, 70)), "normal",
                                   wet=rng.uniform(0.15, 0.4))
    # light reverb on one camera
    places[cam_list[int(rng.integers(ncam))].name].wet = rng.uniform(1.0, 1.6)
    places[rec.name] = Placement(room.name, talker.pos + [0.12, 0.05, -0.27], "lav", wet=0.05)
    for name, pl in (extra or {}).items():
        places[name] = pl
    sessions = []
    for _ in range(int(rng.integers(takes[0], takes[1] + 1))):
        s = interview_take(b, room, [host, talker], places, rng.uniform(*take_len))
        b.add(s)
        sessions.append(s)
    return types.SimpleNamespace(room=room, cams=cam_list, rec=rec, cast=[host, talker], places=places,
                                 sessions=sessions)


def kind_interview(b):
    interview(b)


def kind_far_camera(b):
    rng = b.rng
    room = reverberant_room(rng)
    far = b.device(camera(rng, "CAM_F", snr=rng.uniform(-10, -5),
                          noise=pick(rng, ["pink", "white", "brown", "babble"])))
    pl = Placement(room.name, around(rng, [0.0, 0.0, 1.2], (6.0, 8.5), (-40, 40)), "far", wet=rng.uniform(0.9, 1.3))
    interview(b, room=room, extra={far.name: pl})


def kind_short_clips(b):
    rng = b.rng
    iv = interview(b)
    pairs = [(s, c.name) for s in iv.sessions for c in iv.cams]
    for k in rng.choice(len(pairs), min(len(pairs), int(rng.integers(2, 5))), replace=False):
        s, name = pairs[int(k)]
        main = s.rolls[name][0]
        # a roll stopped at once, during the talk, before the camera rolls for real
        start = 4.0 + rng.uniform(1.0, 3.0)
        short = Roll(start, start + rng.uniform(0.5, 2.0))
        main.start = max(main.start, short.stop + rng.uniform(0.5, 1.5))
        s.rolls[name].insert(0, short)
    if rng.random() < 0.6:
        # a camera that rolled on with its mic switched off
        s = iv.sessions[int(rng.integers(len(iv.sessions)))]
        name = iv.cams[int(rng.integers(len(iv.cams)))].name
        main = s.rolls[name][-1]
        if main.stop - main.start > 25:
            cut = main.stop - rng.uniform(8, 18)
            s.rolls[name][-1:] = [Roll(main.start, cut - 1.0), Roll(cut, main.stop, muted=True)]


def kind_polarity(b):
    iv = interview(b)
    iv.rec.polarity = -1


def elsewhere(b, name, room, people, length, music_chance=0.5):
    """Sound of another place: its own people talking, maybe music."""
    rng = b.rng
    n = int(round(length * FS))
    room = room.fresh()
    tracks, _ = speech.conversation(rng, b.lines, people, n, rng.uniform(0.5, 4.0), length - 1.0,
                                    turn=(1, 3), turn_gap=(0.5, 4.0))
    room.sources += [Source(p.name, "speech", tracks[p.name], p.pos) for p in people]
    if rng.random() < music_chance:
        x = music.free_music(rng, n, rng.uniform(0, length / 2), length)
        room.sources.append(Source(f"{name}-music", "music", level(x, rng.uniform(0.2, 0.5)),
                                   around(rng, people[0].pos, (2.0, 4.0))))
    room.main = people[0].name
    return room


def kind_clock_takes(b):
    rng = b.rng
    iv = interview(b, takes=(2, 4))
    street = medium_room(rng, "street")
    walkers = [b.person("passer-1", [20.0, 0.0, 1.6]), b.person("passer-2", [21.0, 1.0, 1.6])]
    for _ in range(int(rng.integers(1, 3))):
        cam = iv.cams[int(rng.integers(len(iv.cams)))]
        length = rng.uniform(25, 70)
        s = Session(length)
        s.note = f"{cam.name} alone"
        s.rooms["street"] = elsewhere(b, "street", street, walkers, length)
        s.places[cam.name] = Placement("street", around(rng, walkers[0].pos, (1.5, 4.0)), "normal", wet=1.0)
        s.rolls[cam.name] = [Roll(1.0, length - 1.0)]
        if length > 50 and rng.random() < 0.5:
            mid = rng.uniform(20, length - 25)
            s.rolls[cam.name] = [Roll(1.0, mid), Roll(mid + rng.uniform(2, 5), length - 1.0)]
        attach_paths(rng, s)
        b.add(s, at=int(rng.integers(1, len(b.order) + 1)))


def kind_other_room(b):
    rng = b.rng
    iv = interview(b)
    office = medium_room(rng, "office")
    people = [b.person("neighbour-1", [30.0, 0.0, 1.2]), b.person("neighbour-2", [31.5, 0.8, 1.2])]
    cam = b.device(camera(rng, "CAM_X"))
    pl = Placement("office", around(rng, people[0].pos, (1.0, 3.0)), "normal", wet=1.0)
    chosen = [s for s in iv.sessions if rng.random() < 0.8] or iv.sessions[:1]
    for s in chosen:
        s.rooms["office"] = elsewhere(b, "office", office, people, s.length)
        start = rng.uniform(1.0, max(1.5, s.length * 0.4))
        stop = min(s.length - 1.0, start + rng.uniform(20, 90))
        s.places[cam.name] = pl
        s.rolls[cam.name] = [Roll(start, stop)]
        attach_paths(rng, s)


def kind_loops(b):
    rng = b.rng
    room = pick(rng, [light_room, medium_room])(rng)
    room.main = "music"
    periods = pick(rng, [(2.0, 3.0), (3.0, 2.0), (1.5, 2.5), (2.0, 2.5), (1.6, 2.4), (2.4, 3.2)])
    devs = [b.device(camera(rng, "CAM_A", agc=False)), b.device(recorder(rng, "REC_1"))]
    for extra in rng.permutation(["CAM_B", "PHONE_1"])[:int(rng.integers(1, 3))]:
        devs.append(b.device(camera(rng, "CAM_B", agc=False) if extra == "CAM_B"
                             else phone(rng, "PHONE_1", agc=False)))
    # the one who talks does so over the PA, so voice and music reach each
    # device by the same path and its acoustic delay is one number
    speaker = np.array([2.5, 1.0, 1.8])
    talker = b.person("talker", speaker)
    places = {d.name: Placement(room.name, around(rng, [1.2, 0.5, 1.2], (1.0, 3.0)), "normal",
                                wet=rng.uniform(0.4, 1.2)) for d in devs}
    music_rms = rng.uniform(0.25, 0.6)
    for _ in range(int(rng.integers(1, 3))):
        s = Session(rng.uniform(180, 330))
        n = int(round(s.length * FS))
        r = room.fresh()
        # the music plays all through the session, so no clip hears it start or stop
        r.sources.append(Source("music", "music", level(music.loops(rng, n, periods), music_rms), speaker,
                                periodic=True))
        tracks, _ = speech.conversation(rng, b.lines, [talker], n, rng.uniform(3, 15), s.length - 3,
                                        turn=(1, 1), turn_gap=(14, 45))
        r.sources.append(Source("talker", "speech", tracks["talker"], talker.pos))
        s.rooms[r.name] = r
        s.note = f"loops of {periods[0]} s and {periods[1]} s"
        for d in devs:
            s.places[d.name] = places[d.name]
            rolls, t = [], rng.uniform(1.0, 20.0)
            while t + 20 < s.length - 1.5:
                stop = min(t + rng.uniform(20, 90), s.length - 1.5)
                rolls.append(Roll(t, stop))
                t = stop + rng.uniform(3, 40)
            s.rolls[d.name] = rolls
        attach_paths(rng, s)
        b.add(s)


def kind_drift(b):
    rng = b.rng
    room = pick(rng, [light_room, medium_room])(rng)
    rec = b.device(recorder(rng, "REC_1", drift=0.0, channels=1))  # mono: its one file is long
    cam = b.device(camera(rng, "CAM_A", drift=rng.uniform(-50, 50)))
    ph = b.device(phone(rng, "PHONE_1", drift=signed(rng, 20, 60)))
    a = b.person("talker", [0.0, 0.0, 1.2])
    c = b.person("host", [1.4, 0.6, 1.2], level_db=rng.uniform(-4, 0))
    t0 = 2.0
    rec_len = rng.uniform(600, 900)
    cam_len = rng.uniform(300, 480)
    cam_at = t0 + min(rng.uniform(120, 300), rec_len - cam_len - 10)
    ph_len = rng.uniform(480, 720)
    ph_at = t0 + rng.uniform(10, 180)
    s = Session(max(t0 + rec_len, cam_at + cam_len, ph_at + ph_len) + 3.0)
    n = int(round(s.length * FS))
    r = room.fresh()
    tracks, _ = speech.conversation(rng, b.lines, [c, a], n, t0 + rng.uniform(2, 10), s.length - 4,
                                    turn={c.name: (1, 2), a.name: (1, 4)}, silence=(0.06, (4, 15)))
    r.sources += [Source(p.name, "speech", tracks[p.name], p.pos) for p in (c, a)]
    at = rng.uniform(0.1, 0.6) * s.length
    bed = music.free_music(rng, n, at, min(s.length, at + rng.uniform(90, 240)))
    r.sources.append(Source("radio", "music", level(bed, rng.uniform(0.1, 0.25)), np.array([3.0, -1.5, 1.0])))
    steps = track(n)
    for _ in range(int(rng.integers(2, 6))):
        steps += music.footsteps(rng, n, rng.uniform(5, s.length - 15), int(rng.integers(5, 15)))
    r.sources.append(Source("steps", "steps", level(steps, 0.4), np.array([-1.5, 2.0, 0.1])))
    s.rooms[r.name] = r
    s.places = {rec.name: Placement(r.name, a.pos + [0.12, 0.05, -0.27], "lav", wet=0.05),
                cam.name: Placement(r.name, around(rng, a.pos, (1.5, 3.5), (-70, 70)), "normal",
                                    wet=rng.uniform(0.2, 1.0)),
                ph.name: Placement(r.name, around(rng, [0.7, 0.3, 0.8], (0.5, 1.2), rise=(-0.05, 0.05)), "near",
                                   wet=rng.uniform(0.5, 1.0))}
    s.rolls = {rec.name: [Roll(t0, t0 + rec_len)], cam.name: [Roll(cam_at, cam_at + cam_len)],
               ph.name: [Roll(ph_at, ph_at + ph_len)]}
    attach_paths(rng, s)
    b.add(s)


def kind_early_reflections(b):
    rng = b.rng
    far = b.device(camera(rng, "CAM_F", snr=rng.uniform(12, 22)))
    pl = Placement("studio", around(rng, [0.0, 0.0, 1.2], (4.0, 8.0), (-50, 50)), "bounce", wet=rng.uniform(0.4, 0.9))
    interview(b, room=pick(rng, [light_room, medium_room])(rng, "studio"), cams=(1, 2), cam_dist=(0.8, 1.5),
              takes=(2, 4), take_len=(30, 90), extra={far.name: pl})


KINDS = {
    "interview": kind_interview,
    "far-camera": kind_far_camera,
    "short-clips": kind_short_clips,
    "loops": kind_loops,
    "polarity": kind_polarity,
    "clock-takes": kind_clock_takes,
    "other-room": kind_other_room,
    "drift": kind_drift,
    "early-reflections": kind_early_reflections,
}


def make(kind, seed, rng):
    b = Builder(kind, seed, rng)
    KINDS[kind](b)
    return b.finish()
