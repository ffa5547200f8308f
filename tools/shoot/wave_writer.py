"""Writes RIFF and RF64 WAVE files byte by byte, streaming the sample data.

Handles integer PCM (16 and 24 bit) and 32-bit IEEE float, an optional
broadcast-extension ("bext") chunk as field recorders write before "fmt ",
and RF64 with its "ds64" chunk and the 0xFFFFFFFF markers in the RIFF and
"data" sizes. Sizes are patched in once the data is complete.

    with WaveWriter("ZOOM0001.WAV", rate=48000, channels=2, sample="pcm24") as w:
        for frames in chunks:          # float32, frames x channels
            w.write(frames)
"""

import struct

import numpy as np

FORMATS = {"pcm16": (1, 16), "pcm24": (1, 24), "float32": (3, 32)}


def _bext(description):
    # bext: description (256), originator (32), reference (32), date (10),
    # time (8), time reference (8), version (2), UMID (64), reserved (190),
    # then an empty coding history.
    body = description.encode("ascii")[:256].ljust(256, b"\0")
    body += b"shoot".ljust(32, b"\0") + b"".ljust(32, b"\0")
    body += b"2024-05-18" + b"14-03-00" + struct.pack("<Q", 0) + struct.pack("<H", 1)
    body += bytes(64 + 190)
    return body


def encode_samples(frames, sample):
    """Interleaved little-endian bytes of float frames in the given sample format."""
    x = np.clip(np.asarray(frames, dtype=np.float64), -1.0, 1.0).reshape(-1)
    if sample == "float32":
        return x.astype("<f4").tobytes()
    if sample == "pcm16":
        return np.round(x * 32767.0).astype("<i2").tobytes()
    if sample == "pcm24":
        v = np.round(x * 8388607.0).astype("<i4").view(np.uint8).reshape(-1, 4)
        return v[:, :3].tobytes()
    raise ValueError(sample)


class WaveWriter:
    def __init__(self, path, rate, channels, sample="pcm16", rf64=False, bext=None):
        self.code, self.bits = FORMATS[sample]
        self.sample = sample
        self.rate, self.channels, self.rf64 = rate, channels, rf64
        self.frames = 0
        self.f = open(path, "wb")
        f = self.f
        f.write(b"RF64" if rf64 else b"RIFF")
        f.write(b"\xff\xff\xff\xff" if rf64 else b"\0\0\0\0")
        f.write(b"WAVE")
        if rf64:
            # ds64: RIFF size, data size, sample count (64-bit), table length
            f.write(b"ds64" + struct.pack("<I", 28))
            self.ds64_at = f.tell()
            f.write(bytes(28))
        if bext is not None:
            body = _bext(bext)
            f.write(b"bext" + struct.pack("<I", len(body)) + body)
        block = channels * self.bits // 8
        fmt = struct.pack("<HHIIHH", self.code, channels, rate, rate * block, block, self.bits)
        if self.code == 3:
            fmt += struct.pack("<H", 0)  # cbSize: a non-PCM format carries it
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        if self.code == 3:
            f.write(b"fact" + struct.pack("<I", 4))
            self.fact_at = f.tell()
            f.write(bytes(4))
        f.write(b"data")
        self.data_size_at = f.tell()
        f.write(b"\xff\xff\xff\xff" if rf64 else b"\0\0\0\0")
        self.data_start = f.tell()

    def write(self, frames):
        self.f.write(encode_samples(frames, self.sample))
        self.frames += len(frames)

    def close(self):
        f = self.f
        data = f.tell() - self.data_start
        if data % 2:
            f.write(b"\0")  # chunks are padded to an even length
        riff = f.tell() - 8
        if self.code == 3:
            f.seek(self.fact_at)
            f.write(struct.pack("<I", min(self.frames, 0xFFFFFFFF)))
        if self.rf64:
            f.seek(self.ds64_at)
            f.write(struct.pack("<QQQI", riff, data, self.frames, 0))
        else:
            f.seek(4)
            f.write(struct.pack("<I", riff))
            f.seek(self.data_size_at)
            f.write(struct.pack("<I", data))
        f.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
