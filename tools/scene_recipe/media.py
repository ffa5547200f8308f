"""Files as devices write them: WAVE from recorders, MP4 or MOV with a tiny
picture from cameras, M4A from a phone; their clocks in the movie header's
creation time and in the file's modification time; and ffprobe's view."""

import datetime
import json
import os
import struct
import subprocess
import tempfile

import numpy as np


def iso(unix):
    t = datetime.datetime.fromtimestamp(unix, datetime.timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def write_wav(path, data, rate, bits, rng):
    """PCM WAVE with TPDF dither from the device's own generator (sox would
    dither every device with the same sequence)."""
    full = 2 ** (bits - 1)
    lsb = rng.random(data.shape) - rng.random(data.shape)
    q = np.clip(np.round(data.astype(np.float64) * (full - 1) + lsb), -full, full - 1).astype("<i4")
    if bits == 16:
        raw = q.astype("<i2").tobytes()
    else:
        raw = q.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()
    ch = data.shape[1]
    block = ch * bits // 8
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(raw)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, ch, rate, rate * block, block, bits))
        f.write(b"data" + struct.pack("<I", len(raw)) + raw)


def write_movie(path, data, rate, container, bits, created):
    """A camera's MP4 (H.264, AAC) or MOV (H.264, PCM), or a phone's M4A (AAC)."""
    n, ch = data.shape
    seconds = n / rate
    with tempfile.TemporaryDirectory(prefix="scene-enc-") as tmp:
        raw = os.path.join(tmp, "a.f32")
        data.astype("<f4").tofile(raw)
        cmd = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error"]
        if container != "m4a":
            # the picture lasts as long as the sound; the sound is never trimmed
            cmd += ["-f", "lavfi", "-t", "%.6f" % seconds, "-i", "color=c=gray:s=160x90:r=25"]
        cmd += ["-f", "f32le", "-ar", str(rate), "-ac", str(ch), "-i", raw]
        if container == "m4a":
            cmd += ["-map", "0:a", "-c:a", "aac", "-b:a", "96k", "-f", "ipod"]
        else:
            cmd += ["-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-tune", "stillimage",
                    "-pix_fmt", "yuv420p", "-threads", "1"]
            if container == "mp4":
                cmd += ["-c:a", "aac", "-b:a", "160k", "-f", "mp4"]
            else:
                cmd += ["-c:a", "pcm_s24le" if bits == 24 else "pcm_s16le", "-f", "mov"]
        # the edit list in the sound's own time scale keeps its exact length
        cmd += ["-movie_timescale", str(rate), "-metadata", "creation_time=" + iso(created), path]
        subprocess.run(cmd, check=True)


def write(path, dev, data, created, ended, rng):
    """Writes one clip and sets its clocks: whole seconds, as devices keep them."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if dev.container == "wav":
        write_wav(path, data, dev.rate, dev.bits, rng)
    else:
        write_movie(path, data, dev.rate, dev.container, dev.bits, created)
    os.utime(path, (ended, ended))


def probe(path):
    """What ffprobe sees: the audio stream's rate, channels and duration, the
    creation time, the container."""
    out = subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    doc = json.loads(out)
    audio = [s for s in doc["streams"] if s["codec_type"] == "audio"]
    a = audio[0]
    dur = float(a.get("duration", doc["format"].get("duration", "nan")))
    if "duration_ts" in a and "time_base" in a:
        num, den = a["time_base"].split("/")
        dur = int(a["duration_ts"]) * int(num) / int(den)
    return {"rate": int(a["sample_rate"]), "channels": int(a["channels"]), "codec": a["codec_name"],
            "duration": dur, "created": doc["format"].get("tags", {}).get("creation_time"),
            "streams": [s["codec_type"] for s in doc["streams"]], "format": doc["format"]["format_name"]}
