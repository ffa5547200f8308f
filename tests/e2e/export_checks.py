"""Where each export puts every clip, read back from the files themselves.

`velmo export` writes xmeml, .otio, .mlt and .kdenlive next to a result; each reader
here returns, per session number, the clips it places as
{(clip id, "video" or "audio"): (position, length, unit)} with position and
length in seconds from the sequence's start and unit the size of the
format's step there (a frame, or a sample).

    placed = read_exports(folder, session_count)
    placed["xml"][1][("A001.MOV", "video")]  # (4.0, 30.0, 0.04)
"""

import json
import os
import xml.etree.ElementTree as ET


def _xmeml_rate(rate):
    base = int(rate.findtext("timebase"))
    return base * 1000 / 1001 if rate.findtext("ntsc") == "TRUE" else float(base)


def read_xmeml(path):
    sessions = {}
    root = ET.parse(path).getroot()
    for sequence in root.findall("./project/children/sequence"):
        number = int(sequence.get("id").rsplit("-", 1)[1])
        fps = _xmeml_rate(sequence.find("rate"))
        placed = sessions.setdefault(number, {})
        for kind in ("video", "audio"):
            for track in sequence.findall(f"media/{kind}/track"):
                for item in track.findall("clipitem"):
                    start, end = int(item.findtext("start")), int(item.findtext("end"))
                    placed[(item.findtext("name"), kind)] = (start / fps, (end - start) / fps, 1 / fps)
    return sessions


def read_otio(path):
    with open(path, encoding="utf-8") as f:
        timeline = json.load(f)
    placed = {}
    for track in timeline["tracks"]["children"]:
        kind = track["kind"].lower()
        at = 0.0
        for item in track["children"]:
            duration = item["source_range"]["duration"]
            length = duration["value"] / duration["rate"]
            if item["OTIO_SCHEMA"].startswith("Clip."):
                placed[(item["name"], kind)] = (at, length, 1 / duration["rate"])
            at += length
    return placed


def read_mlt(path):
    """A Shotcut .mlt or a .kdenlive project: both are MLT XML, whose tracks
    name their playlists and hide the pictures of a sound track."""
    root = ET.parse(path).getroot()
    profile = root.find("profile")
    fps = int(profile.get("frame_rate_num")) / int(profile.get("frame_rate_den"))
    names = {p.get("id"): p.findtext("property[@name='velmo:clip']")
             for p in root.findall("producer") + root.findall("chain")}
    kinds = {t.get("producer"): ("audio" if t.get("hide") == "video" else "video")
             for t in root.iter("track")}
    placed = {}
    for playlist in root.findall("playlist"):
        if playlist.get("id") not in kinds:
            continue
        at = 0
        for child in playlist:
            if child.tag == "blank":
                at += int(child.get("length"))
            elif child.tag == "entry":
                length = int(child.get("out")) - int(child.get("in")) + 1
                if child.get("producer") in names:
                    placed[(names[child.get("producer")], kinds[playlist.get("id")])] = \
                        (at / fps, length / fps, 1 / fps)
                at += length
    return placed


def read_exports(folder, session_count):
    def session_file(number, ext):
        name = "timeline." + ext if session_count == 1 else f"timeline-session-{number}.{ext}"
        return os.path.join(folder, name)

    numbers = range(1, session_count + 1)
    return {
        "xml": read_xmeml(os.path.join(folder, "timeline.xml")),
        "otio": {n: read_otio(session_file(n, "otio")) for n in numbers
                 if os.path.exists(session_file(n, "otio"))},
        "mlt": {n: read_mlt(session_file(n, "mlt")) for n in numbers
                if os.path.exists(session_file(n, "mlt"))},
        "kdenlive": {n: read_mlt(session_file(n, "kdenlive")) for n in numbers
                     if os.path.exists(session_file(n, "kdenlive"))},
    }
