#!/usr/bin/env python3
"""Small valid inputs for the fuzz programs, one folder per program:
sync requests, export inputs (a result and its request), WAVE files of each layout the direct reader takes, movies with
PCM and video tracks, and (when the ffmpeg command is there) short compressed
files for the decoder route. Usage: make_seeds.py OUT_DIR"""
import math
import os
import shutil
import struct
import subprocess
import sys


def tone(frames, channels, scale=12000):
    return [int(scale * math.sin(2 * math.pi * 440 * i / 8000)) for i in range(frames) for _ in range(channels)]


def chunk(cid, data, size=None):
    out = cid + struct.pack("<I", len(data) if size is None else size) + data
    return out + b"\0" if len(data) % 2 else out


def fmt(code, channels, rate, bits):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", code, channels, rate, rate * align, align, bits)


def extensible(subformat, channels, rate, bits):
    return fmt(0xFFFE, channels, rate, bits) + struct.pack("<HHIH", 22, bits, 3, subformat) + bytes.fromhex("000000001000800000aa00389b71")


def wave(magic, chunks):
    body = b"WAVE" + b"".join(chunks)
    return magic + struct.pack("<I", 0xFFFFFFFF if magic == b"RF64" else len(body)) + body


def waves():
    pcm16 = struct.pack("<%dh" % 1600, *tone(800, 2))
    f32 = struct.pack("<%df" % 400, *[s / 32768 for s in tone(400, 1)])
    pcm24 = b"".join(struct.pack("<i", s * 256)[:3] for s in tone(400, 2))
    return {
        "pcm16.wav": wave(b"RIFF", [chunk(b"LIST", b"INFOx"), chunk(b"fmt ", fmt(1, 2, 8000, 16)), chunk(b"data", pcm16)]),
        "float.wav": wave(b"RIFF", [chunk(b"fmt ", fmt(3, 1, 48000, 32)), chunk(b"data", f32)]),
        "ext24.wav": wave(b"RIFF", [chunk(b"fmt ", extensible(1, 2, 96000, 24)), chunk(b"data", pcm24)]),
        "pcm8.wav": wave(b"RIFF", [chunk(b"fmt ", fmt(1, 1, 11025, 8)), chunk(b"data", bytes(128 + (s >> 8) & 0xFF for s in tone(300, 1)))]),
        "rf64.wav": wave(b"RF64", [chunk(b"ds64", struct.pack("<QQQI", 0, len(pcm16), 800, 0)),
                                   chunk(b"fmt ", fmt(1, 2, 8000, 16)), chunk(b"data", pcm16, 0xFFFFFFFF)]),
    }


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full(kind, version, payload):
    return box(kind, struct.pack(">I", version << 24) + payload)


def mvhd(duration, scale=600):
    return full(b"mvhd", 0, struct.pack(">IIII", 3000000000, 3000000000, scale, duration) + bytes(80))


def tkhd(width, height, matrix_b=0):
    matrix = struct.pack(">9I", 0x10000, matrix_b, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    return full(b"tkhd", 0, bytes(20) + bytes(16) + matrix + struct.pack(">II", width << 16, height << 16))


def mdhd(scale, duration):
    return full(b"mdhd", 0, struct.pack(">IIIIHH", 0, 0, scale, duration, 0, 0))


def hdlr(kind):
    return full(b"hdlr", 0, b"\0\0\0\0" + kind + bytes(12) + b"\0")


def sound_entry(fmt4, channels, bits, rate):
    entry = bytes(6) + struct.pack(">H", 1) + bytes(8) + struct.pack(">HHHHI", channels, bits, 0, 0, rate << 16)
    return full(b"stsd", 0, struct.pack(">I", 1) + box(fmt4, entry))


def lpcm_entry(rate, channels, bits, flags):
    entry = bytes(6) + struct.pack(">H", 1) + struct.pack(">HHI", 2, 0, 0) + struct.pack(">HHHHI", 3, 16, 0xFFFE, 0, 0x10000)
    entry += struct.pack(">I", 72) + struct.pack(">d", rate) + struct.pack(">IIIIII", channels, 0x7F000000, bits, flags, channels * bits // 8, 1)
    return full(b"stsd", 0, struct.pack(">I", 1) + box(b"lpcm", entry))


def table(kind, entries, fmt4):
    return full(kind, 0, struct.pack(">I", len(entries)) + b"".join(struct.pack(fmt4, *e) for e in entries))


def track(handler, stbl, header=b"", media=b""):
    minf = box(b"minf", box(b"stbl", stbl))
    return box(b"trak", header + box(b"mdia", media + hdlr(handler) + minf))


def movie(sample_entry, pcm, chunks, unit, offsets64=False, video=True):
    ftyp = box(b"ftyp", b"qt  \0\0\0\0")
    first = len(ftyp) + 8
    offsets, at = [], first
    for size in chunks:
        offsets.append(at)
        at += size
    stsc = table(b"stsc", [(i + 1, size // unit, 1) for i, size in enumerate(chunks)], ">III")
    stsz = full(b"stsz", 0, struct.pack(">II", 1, sum(size // unit for size in chunks)))
    stco = table(b"co64", [(o,) for o in offsets], ">Q") if offsets64 else table(b"stco", [(o,) for o in offsets], ">I")
    tracks = [track(b"soun", sample_entry + table(b"stts", [(sum(chunks) // unit, 1)], ">II") + stsc + stsz + stco)]
    if video:
        tracks.insert(0, track(b"vide", table(b"stts", [(30, 1001)], ">II"), tkhd(64, 48, 0x10000), mdhd(30000, 30030)))
    return ftyp + box(b"mdat", pcm) + box(b"moov", mvhd(600) + b"".join(tracks))


def movies():
    big = struct.pack(">%dh" % 1600, *tone(800, 2))
    little = struct.pack("<%dh" % 800, *tone(800, 1))
    return {
        "twos.mov": movie(sound_entry(b"twos", 2, 16, 8000), big, [1200, 1200, 800], 4),
        "sowt.mov": movie(sound_entry(b"sowt", 1, 16, 8000), little, [1000, 600], 2, video=False),
        "lpcm.mov": movie(lpcm_entry(8000.0, 1, 16, 2 | 4), struct.pack(">%dh" % 800, *tone(800, 1)), [1600], 2, offsets64=True),
    }


REQUESTS = {
    "request.json": b'{"clips":[{"id":"A001.MOV","path":"D:\\\\shoot\\\\A001.MOV","device":"cam A"},'
                    b'{"id":"Z.WAV","path":"E:/audio/Z.WAV","device":"recorder"}],'
                    b'"options":{"minScore":15,"overlapTolerance":1.0,"placeUnsyncedByTime":true,"joinRatio":0.35,"sessionGap":30}}',
    "escapes.json": b'{"clips":[{"id":"\\u00e9\\ud83d\\ude00","path":"a\\tb\\"c","device":null,"x":[1,-2.5e-3,{}]}],"options":[]}',
}

# velmo export's two documents, the result and then the request after a NUL:
# two sessions, a drifting clip of the refined mode and an unsynced one.
EXPORTS = {
    "two-sessions.bin":
        b'{"clips":['
        b'{"id":"A001.MOV","path":"D:\\\\shoot\\\\A001.MOV","device":"cam A","start":0,"session":1,"sessionStart":0,'
        b'"duration":12.5,"status":"synced","score":40,"hasVideo":true,'
        b'"media":{"fps":29.97,"width":1920,"height":1080,"audioChannels":2,"audioRate":48000},"envelope":[],'
        b'"group":1,"residual":0.2,"drift":12.5},'
        b'{"id":"Z.WAV","path":"E:/audio/Z.WAV","device":"recorder","start":1.25,"session":1,"sessionStart":0,'
        b'"duration":30,"status":"placedByTime","score":9,"hasVideo":false,'
        b'"media":{"fps":0,"width":0,"height":0,"audioChannels":1,"audioRate":44100},"envelope":[]},'
        b'{"id":"B.MP4","path":"b c.mp4","device":"cam B","start":90,"session":2,"sessionStart":60,'
        b'"duration":5,"status":"synced","score":30,"hasVideo":true,'
        b'"media":{"fps":25,"width":1280,"height":720,"audioChannels":2,"audioRate":48000},"envelope":[]},'
        b'{"id":"M.m4a","path":"M.m4a","device":"memo","start":0,"session":0,"sessionStart":0,'
        b'"duration":3,"status":"unsynced","score":4,"hasVideo":false,'
        b'"media":{"fps":0,"width":0,"height":0,"audioChannels":1,"audioRate":48000},"envelope":[]}],'
        b'"sessionCount":2,"syncedCount":3,"failedCount":1,"seconds":1.5}'
        b'\0'
        b'{"clips":[{"id":"A001.MOV","path":"D:\\\\shoot\\\\A001.MOV","device":"cam A"},'
        b'{"id":"Z.WAV","path":"E:/audio/Z.WAV","device":"recorder"},{"id":"B.MP4","path":"b c.mp4","device":"cam B"},'
        b'{"id":"M.m4a","path":"M.m4a","device":"memo"}],"options":{"refine":true}}',
}

COMPRESSED = [
    ("aac.m4a", ["-c:a", "aac", "-b:a", "32k"]),
    ("mp3.mp3", ["-c:a", "libmp3lame", "-b:a", "32k"]),
    ("flac.flac", ["-c:a", "flac"]),
    ("opus.ogg", ["-c:a", "libopus", "-b:a", "16k"]),
    ("sun.au", ["-c:a", "pcm_s16be"]),
    ("video.mp4", ["-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:duration=0.4", "-c:v", "mpeg4", "-c:a", "aac", "-shortest"]),
]


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    out = sys.argv[1]
    write(os.path.join(out, "request"), REQUESTS)
    write(os.path.join(out, "export"), EXPORTS)
    write(os.path.join(out, "wave"), waves())
    write(os.path.join(out, "movie"), movies())
    write(os.path.join(out, "decoder"), {**waves(), **movies()})
    write(os.path.join(out, "mp3_gapless"), {"id3-only.bin": b"ID3\x04\x00\x00\x00\x00\x00\x00"})
    if shutil.which("ffmpeg") is None:
        return
    for name, args in COMPRESSED:
        target = os.path.join(out, "decoder", name)
        if os.path.exists(target):
            continue
        command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=0.4"]
        subprocess.run(command + args + [target], check=True)
    # The gapless parser reads an MP3's first bytes: the encoded seed, from its start.
    with open(os.path.join(out, "decoder", "mp3.mp3"), "rb") as f:
        write(os.path.join(out, "mp3_gapless"), {"mp3.mp3": f.read(4096)})


if __name__ == "__main__":
    main()
