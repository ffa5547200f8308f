"""Writes one clip's recording in its device's container and codec.

WAVE and RF64 files are written here byte by byte (wave_writer); every other
format goes through the ffmpeg command, fed raw float samples on a pipe so
long clips stream through. Cameras get a small video track at their frame
rate; a portrait phone gets the quarter-turn matrix in its video track header,
as phones store portrait video.

    write_clip("A001.mov", FORMATS["mov-twos"], mic, chunks, duration=30.0,
               video=(160, 90, "25"), creation_time=1716040980.4)
"""

import datetime
import os
import struct
import subprocess
import tempfile

from shoot.wave_writer import WaveWriter

# kind -> how the file is written. "wave" entries name the sample format;
# the others give the ffmpeg muxer and audio codec arguments.
FORMATS = {
    "wav16": {"wave": "pcm16"},
    "wav24": {"wave": "pcm24"},
    "wavf32": {"wave": "float32"},
    "rf64-24": {"wave": "pcm24", "rf64": True},
    "rf64-f32": {"wave": "float32", "rf64": True},
    "mov-twos": {"muxer": "mov", "audio": ["-c:a", "pcm_s16be"], "tag": "twos"},
    "mov-sowt": {"muxer": "mov", "audio": ["-c:a", "pcm_s16le"], "tag": "sowt"},
    # QuickTime keeps 16-bit rate fields in its older sound descriptions; above
    # 65535 Hz the muxer must write a version 2 description, tagged lpcm.
    "mov-lpcm": {"muxer": "mov", "audio": ["-c:a", "pcm_s24le"], "tag": "lpcm"},
    "mp4-aac": {"muxer": "mp4", "audio": ["-c:a", "aac", "-b:a", "128k"], "tag": "mp4a"},
    "m4a-aac": {"muxer": "ipod", "audio": ["-c:a", "aac", "-b:a", "96k"], "tag": "mp4a"},
    "mp3": {"muxer": "mp3", "audio": ["-c:a", "libmp3lame", "-b:a", "160k"]},
    # No Info frame: nothing tells a decoder how many samples are priming.
    "mp3-plain": {"muxer": "mp3", "audio": ["-c:a", "libmp3lame", "-b:a", "160k", "-write_xing", "0"]},
    "opus": {"muxer": "ogg", "audio": ["-c:a", "libopus", "-b:a", "64k"]},
    "flac": {"muxer": "flac", "audio": ["-c:a", "flac", "-sample_fmt", "s16"]},
}

CONTAINER_CLOCK = {"mov", "mp4", "ipod"}
# Samples a decoder hands over ahead of an MP3 clip's first one: LAME's
# encoder delay (576) and the layer III decoder's (529). Without an Info
# frame nothing in the file says to drop them.
MP3_LEAD_SAMPLES = 576 + 529


def iso_time(seconds):
    t = datetime.datetime.fromtimestamp(seconds, tz=datetime.timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def extension(kind):
    """The file name extension a device writing this kind gives its files."""
    muxer = FORMATS[kind].get("muxer", "wav")
    return {"ipod": "m4a", "ogg": "opus"}.get(muxer, muxer).upper()


def has_container_clock(kind):
    return FORMATS[kind].get("muxer") in CONTAINER_CLOCK


def _ffmpeg(path, fmt, mic, chunks, duration, video, creation_time):
    cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y",
           "-f", "f32le", "-ar", str(mic.rate), "-ac", str(mic.channels), "-i", "pipe:0"]
    maps = ["-map", "0:a"]
    if video is not None:
        width, height, fps = video
        cmd += ["-f", "lavfi", "-i", f"color=c=0x3a5f7d:s={width}x{height}:r={fps}:d={duration:.6f}"]
        maps = ["-map", "1:v", "-map", "0:a"]
    cmd += maps
    if video is not None:
        cmd += ["-c:v", "mpeg4", "-q:v", "20"]
    cmd += fmt["audio"]
    if creation_time is not None:
        cmd += ["-metadata", "creation_time=" + iso_time(creation_time)]
    cmd += ["-f", fmt["muxer"], path]
    with tempfile.TemporaryFile() as log:
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=log)
        try:
            for frames in chunks:
                proc.stdin.write(frames.astype("<f4").tobytes())
        finally:
            proc.stdin.close()
            code = proc.wait()
        if code != 0:
            log.seek(0)
            raise RuntimeError(f"ffmpeg failed for {path}: {log.read().decode(errors='replace')}")


def write_clip(path, kind, mic, chunks, duration, video=None, creation_time=None,
               portrait=False, bext=None):
    fmt = FORMATS[kind]
    if "wave" in fmt:
        with WaveWriter(path, mic.rate, mic.channels, fmt["wave"], fmt.get("rf64", False),
                        bext) as w:
            for frames in chunks:
                w.write(frames)
        return
    _ffmpeg(path, fmt, mic, chunks, duration, video, creation_time)
    if portrait:
        turn_video_quarter(path)


def _boxes(f, start, end):
    """(type, payload start, box end) of the boxes lying in [start, end)."""
    pos = start
    while pos + 8 <= end:
        f.seek(pos)
        size, kind = struct.unpack(">I4s", f.read(8))
        header = 8
        if size == 1:
            size = struct.unpack(">Q", f.read(8))[0]
            header = 16
        elif size == 0:
            size = end - pos
        if size < header:
            return
        yield kind, pos + header, pos + size
        pos += size


def _child(f, start, end, kind):
    for k, a, b in _boxes(f, start, end):
        if k == kind:
            return a, b
    return None


def turn_video_quarter(path):
    """Puts a 90-degree rotation into the first video track's tkhd matrix, the
    way a phone held upright records: the frame stays landscape, the matrix
    turns it for display."""
    with open(path, "r+b") as f:
        track = _first_track(f, b"vide")
        if track is None:
            raise RuntimeError(f"no video track in {path}")
        tkhd = _child(f, *track[0], b"tkhd")
        f.seek(tkhd[0])
        version = f.read(1)[0]
        o = 12 if version == 1 else 0
        f.seek(tkhd[0] + 80 + o)
        height = struct.unpack(">I", f.read(4))[0]
        # matrix a b u / c d v / x y w: a = d = 0, b = 1, c = -1, x = height
        matrix = struct.pack(">9i", 0, 0x10000, 0, -0x10000, 0, 0, height, 0, 0x40000000)
        f.seek(tkhd[0] + 40 + o)
        f.write(matrix)


def _first_track(f, handler):
    """((trak start, end), (mdia start, end)) of the first track whose handler
    is the given four bytes, or None."""
    f.seek(0, os.SEEK_END)
    moov = _child(f, 0, f.tell(), b"moov")
    for kind, a, b in _boxes(f, *moov):
        if kind != b"trak":
            continue
        mdia = _child(f, a, b, b"mdia")
        hdlr = mdia and _child(f, *mdia, b"hdlr")
        if not hdlr:
            continue
        f.seek(hdlr[0] + 8)
        if f.read(4) == handler:
            return (a, b), mdia
    return None
