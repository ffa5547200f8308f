"""Signal helpers: sox runs, many-to-many block convolution, band-limited
impulses, zero-phase colour filters, coloured noise, gain riding, activity."""

import os
import subprocess
import tempfile

import numpy as np

FS = 48000  # rate of the true sound field
FRAME = FS // 100  # activity is judged in 10 ms frames


def sox(x, effects, rate=FS):
    """x through sox effects. sox clips at full scale and works in integers,
    so x goes in at a fixed safe peak and comes back at its own level."""
    peak = float(np.max(np.abs(x))) if x.size else 0.0
    scale = 0.2 / peak if peak > 0 else 1.0
    with tempfile.TemporaryDirectory(prefix="scene-sox-") as tmp:
        src, dst = os.path.join(tmp, "in.f32"), os.path.join(tmp, "out.f32")
        (x * scale).astype("<f4").tofile(src)
        subprocess.run(["sox", "-V1", "-t", "f32", "-r", str(rate), "-c", "1", src, "-t", "f32", dst] + effects,
                       check=True)
        y = np.fromfile(dst, "<f4").astype(np.float64)
    return y / scale


def resample(x, ratio_out):
    """y[k] = x(k / ratio_out): band-limited, time zero kept (sox's linear-phase
    rate, checked against exact sinc interpolation to 1e-6)."""
    if ratio_out == 1.0:
        return x.copy()
    # sox takes the rates as numbers; the input's nominal rate only sets the scale
    return sox(x, ["rate", "-v", "-L", "%.9f" % (FS * ratio_out)])


def impulse(kernel, pos, gain, cutoff=None, half=40):
    """Adds gain times a band-limited impulse at fractional index pos,
    low-passed at cutoff Hz when given (a lightly dulled reflection)."""
    b = 1.0 if cutoff is None else min(1.0, 2.0 * cutoff / FS)
    i0 = int(np.floor(pos))
    idx = np.arange(i0 - half + 1, i0 + half + 1)
    t = idx - pos
    window = 0.5 + 0.5 * np.cos(np.pi * np.clip(t / half, -1, 1))
    kernel[idx] += gain * b * np.sinc(b * t) * window


def colour_kernel(low, high, presence_db=0.0, presence_hz=4000.0, taps=2047):
    """Zero-phase FIR of a device's band (2nd-order high-pass, 4th-order
    low-pass magnitudes, a presence bump); zero phase so colour adds no delay
    to the truth. Returns the taps, centred on index taps // 2."""
    nfft = 1 << 16
    f = np.fft.rfftfreq(nfft, 1.0 / FS)
    r = f / low
    mag = r ** 2 / np.sqrt(1.0 + r ** 4)
    mag /= np.sqrt(1.0 + (f / high) ** 8)
    with np.errstate(divide="ignore"):
        octaves = np.log2(np.maximum(f, 1.0) / presence_hz)
    mag *= 10.0 ** (presence_db / 20.0 * np.exp(-0.5 * (octaves / 0.6) ** 2))
    h = np.roll(np.fft.irfft(mag, nfft), taps // 2)[:taps]
    return h * np.hanning(taps + 2)[1:-1]


def convolve_many(sources, kernels, n):
    """out[d] = sum over s of sources[s] convolved with kernels[d][s], first n
    samples (a source shorter than n is silent after its end). Each source's
    blocks are transformed once for all devices; silent batches are skipped."""
    klen = max(len(k) for ks in kernels.values() for k in ks)
    nfft = 1 << int(np.ceil(np.log2(4 * klen)))
    hop = nfft - klen + 1
    kernel_ffts = {d: [np.fft.rfft(k, nfft) for k in ks] for d, ks in kernels.items()}
    nblocks = -(-n // hop)
    out = {d: np.zeros((nblocks + 1) * hop) for d in kernels}
    batch = max(1, (1 << 21) // hop)
    for b0 in range(0, nblocks, batch):
        nb = min(batch, nblocks - b0)
        lo, hi = b0 * hop, min(n, (b0 + nb) * hop)
        blocks = []
        for x in sources:
            seg = np.zeros(nb * hop)
            piece = x[lo:hi]  # a source may end before n
            seg[:len(piece)] = piece
            blocks.append(np.fft.rfft(seg.reshape(nb, hop), nfft, axis=1) if seg.any() else None)
        for d, hs in kernel_ffts.items():
            acc = None
            for fx, h in zip(blocks, hs):
                if fx is not None:
                    acc = fx * h if acc is None else acc + fx * h
            if acc is None:
                continue
            y = np.fft.irfft(acc, nfft, axis=1)
            z = np.zeros((nb + 1, hop))
            z[:nb] = y[:, :hop]
            z[1:, :nfft - hop] += y[:, hop:]
            out[d][lo:lo + z.size] += z.ravel()
    return {d: o[:n] for d, o in out.items()}


def shaped_noise(rng, n, shape_of, rate):
    """Gaussian noise of length n whose level per frequency follows shape_of(f), made
    by overlap-adding sine-windowed blocks (power-complementary at half hop)."""
    block = 1 << 13
    hop = block // 2
    f = np.fft.rfftfreq(block, 1.0 / rate)
    shape = shape_of(f)
    shape[0] = 0.0
    window = np.sin(np.pi * (np.arange(block) + 0.5) / block)
    nb = n // hop + 2
    out = np.zeros((nb + 1) * hop)
    for b0 in range(0, nb, 256):
        m = min(256, nb - b0)
        y = np.fft.irfft(np.fft.rfft(rng.standard_normal((m, block)), axis=1) * shape, block, axis=1) * window
        # halves of neighbouring blocks overlap
        z = np.zeros((m + 1, hop))
        z[:m] = y[:, :hop]
        z[1:] += y[:, hop:]
        out[b0 * hop:(b0 + m + 1) * hop] += z.ravel()
    out = out[hop:hop + n]
    return out / (np.sqrt(np.mean(out ** 2)) + 1e-30)


def hum(rng, n, rate, mains):
    """Mains hum with odd-heavy harmonics, a slightly off nominal frequency,
    over a faint white floor; unit RMS."""
    f0 = mains * (1.0 + rng.uniform(-3e-4, 3e-4))
    size = 4096
    ph = np.arange(size + 1) / size * 2 * np.pi
    period = np.zeros(size + 1)
    for h in range(1, 9):
        amp = (1.0 if h % 2 else 0.45) / h ** 0.8
        period += amp * np.sin(h * ph + rng.uniform(0, 2 * np.pi))
    # one period looked up along the running phase
    pos = (np.arange(n) * (f0 / rate) % 1.0) * size
    i = pos.astype(int)
    y = period[i] + (pos - i) * (period[i + 1] - period[i])
    y /= np.sqrt(np.mean(y ** 2))
    return (y + 0.08 * rng.standard_normal(n)) / np.sqrt(1 + 0.08 ** 2)


def noise(rng, n, rate, colour, babble=None):
    """Unit-RMS noise of a named colour."""
    if colour == "white":
        return rng.standard_normal(n)
    if colour == "pink":
        return shaped_noise(rng, n, lambda f: 1.0 / np.sqrt(np.maximum(f, 15.0)), rate)
    if colour == "brown":
        return shaped_noise(rng, n, lambda f: 1.0 / np.maximum(f, 15.0), rate)
    if colour in ("hum50", "hum60"):
        return hum(rng, n, rate, 50.0 if colour == "hum50" else 60.0)
    if colour == "babble":
        y = np.zeros(n)
        for voice in babble:
            looped = np.tile(voice, -(-n // len(voice)) + 1)
            start = int(rng.integers(0, len(voice)))
            y += looped[start:start + n]
        y /= np.sqrt(np.mean(y ** 2)) + 1e-30
        floor = shaped_noise(rng, n, lambda f: 1.0 / np.sqrt(np.maximum(f, 15.0)), rate)
        return (y + 0.15 * floor) / np.sqrt(1 + 0.15 ** 2)
    raise ValueError(colour)


def ride_gain(x, rate, strength=0.6, seconds=1.5):
    """A slow automatic gain control's gain per sample: pulls the level
    towards its loud-frame median, turning down faster than up."""
    hop = rate // 20
    nf = len(x) // hop
    if nf < 4:
        return np.ones(len(x))
    env = np.sqrt(np.mean(x[:nf * hop].reshape(nf, hop) ** 2, axis=1)) + 1e-9
    target = np.median(env[env > np.percentile(env, 50)])
    want = np.clip((target / env) ** strength, 0.35, 3.0)
    alpha = 1.0 / (seconds * 20)
    gain = np.empty(nf)
    g = want[0]
    for i, w in enumerate(want):
        g += (4 * alpha if w < g else alpha) * (w - g)
        gain[i] = g
    return np.interp(np.arange(len(x)), (np.arange(nf) + 0.5) * hop, gain)


def activity(x, floor_db=-30.0, fill=0.35):
    """Where a dry source is clearly sounding, per 10 ms frame: above floor_db
    under its own loud level, with gaps shorter than fill seconds closed."""
    nf = len(x) // FRAME
    env = np.sqrt(np.mean(x[:nf * FRAME].reshape(nf, FRAME) ** 2, axis=1))
    # 50 ms running max so the dips inside a word do not count
    padded = np.concatenate([np.zeros(2), env, np.zeros(2)])
    env = np.max(np.stack([padded[i:i + nf] for i in range(5)]), axis=0)
    loud = env[env > 0]
    if not loud.size:
        return np.zeros(nf, bool)
    active = env > np.percentile(loud, 95) * 10.0 ** (floor_db / 20.0)
    return close_gaps(active, int(fill * 100))


def close_gaps(mask, longest):
    """Fills runs of False no longer than longest frames between Trues."""
    idx = np.flatnonzero(mask)
    out = mask.copy()
    if idx.size < 2:
        return out
    gaps = np.diff(idx)
    for i in np.flatnonzero((gaps > 1) & (gaps <= longest + 1)):
        out[idx[i]:idx[i + 1]] = True
    return out
