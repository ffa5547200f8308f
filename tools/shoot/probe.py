"""Checks a written clip with ffprobe: that the file really is what the shoot
says it is (codec, codec tag, rate, channels, frame rate, rotation, creation
time), and returns the media facts a sync should report for it.

    facts = check_clip("A001.MOV", kind="mov-twos", rate=48000, channels=2,
                       video=(160, 90, "25"), portrait=False, creation_time=1716040980.4)
"""

import json
import subprocess
from fractions import Fraction

from shoot.media_files import FORMATS, iso_time

WAVE_CODECS = {"pcm16": "pcm_s16le", "pcm24": "pcm_s24le", "float32": "pcm_f32le"}
OTHER_CODECS = {"mp3": "mp3", "mp3-plain": "mp3", "opus": "opus", "flac": "flac"}


def ffprobe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def _rotation(stream):
    for side in stream.get("side_data_list", []):
        if "rotation" in side:
            return int(side["rotation"])
    return 0


def check_clip(path, kind, rate, channels, video, portrait, creation_time):
    info = ffprobe(path)
    fmt = FORMATS[kind]
    streams = info["streams"]
    audio = [s for s in streams if s["codec_type"] == "audio"]
    picture = [s for s in streams if s["codec_type"] == "video"]
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append(f"{what}: {got!r}, expected {want!r}")

    expect("audio streams", len(audio), 1)
    if not audio:
        raise RuntimeError(f"{path}: no audio stream")
    a = audio[0]
    if "wave" in fmt:
        expect("codec", a["codec_name"], WAVE_CODECS[fmt["wave"]])
    elif "tag" in fmt:
        expect("codec tag", a["codec_tag_string"], fmt["tag"])
    else:
        expect("codec", a["codec_name"], OTHER_CODECS[kind])
    expect("channels", a["channels"], channels)
    # Opus always decodes at 48 kHz whatever the input rate was
    expect("sample rate", int(a["sample_rate"]), 48000 if kind == "opus" else rate)

    facts = {"hasVideo": bool(picture), "fps": 0.0, "width": 0, "height": 0,
             "audioChannels": a["channels"], "audioRate": float(a["sample_rate"])}
    if video is not None:
        expect("video streams", len(picture), 1)
        v = picture[0]
        expect("frame rate", Fraction(v["avg_frame_rate"]), Fraction(video[2]))
        expect("rotation", abs(_rotation(v)), 90 if portrait else 0)
        width, height = v["width"], v["height"]
        if portrait:
            width, height = height, width
        facts.update(fps=float(Fraction(video[2])), width=width, height=height)
    if creation_time is not None:
        tag = info["format"].get("tags", {}).get("creation_time", "")
        expect("creation time", tag[:19], iso_time(creation_time)[:19])
    if problems:
        raise RuntimeError(f"{path}: " + "; ".join(problems))
    return facts
