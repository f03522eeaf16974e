"""The shared audio core: 16-bit WAV writing, envelopes and filters, and sound entries
in the manifest. Used by the sound effects and the music."""

import math
import os
import wave

import numpy as np

from .core import ASSETS, MANIFEST

SR = 44100      # audio sample rate


def write_wav(rel, x):
    """x: float samples, mono (n,) or stereo (n, 2); written as 16-bit PCM."""
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    x = np.clip(np.asarray(x, np.float64), -1.0, 1.0)
    ch = 1 if x.ndim == 1 else x.shape[1]
    data = np.round(x * 32767.0).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(ch)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(data.tobytes())
    return x.shape[0]


def fades(x, fin=0.003, fout=0.02):
    n = x.shape[0]
    a, b = int(fin * SR), int(fout * SR)
    env = np.ones(n)
    if a > 0:
        env[:a] = 0.5 - 0.5 * np.cos(np.pi * np.arange(a) / a)
    if b > 0:
        env[n - b:] *= 0.5 + 0.5 * np.cos(np.pi * (np.arange(b) + 1) / b)
    return x * (env if x.ndim == 1 else env[:, None])


def norm_peak(x, db):
    return x * (10 ** (db / 20.0) / (np.max(np.abs(x)) + 1e-12))


def fft_filter(x, lo=None, hi=None, order=2, circular=False):
    """Zero-phase Butterworth-shaped band filter applied in the frequency domain.
    circular=True treats x as one period of a loop (no padding)."""
    x = np.asarray(x, np.float64)
    if x.ndim == 2:
        return np.stack([fft_filter(x[:, c], lo, hi, order, circular) for c in range(x.shape[1])], 1)
    n = x.shape[0]
    m = n if circular else int(2 ** math.ceil(math.log2(n + SR // 2)))
    X = np.fft.rfft(x, m)
    f = np.fft.rfftfreq(m, 1.0 / SR)
    g = np.ones_like(f)
    if hi is not None:
        g /= np.sqrt(1.0 + (f / hi) ** (2 * order))
    if lo is not None:
        with np.errstate(divide="ignore"):
            g /= np.sqrt(1.0 + (lo / np.maximum(f, 1e-9)) ** (2 * order))
    return np.fft.irfft(X * g, m)[:n]


def sine_sweep(f0, f1, n, curve=30.0):
    t = np.arange(n) / SR
    f = f1 + (f0 - f1) * np.exp(-t * curve)
    return np.sin(2 * np.pi * np.cumsum(f) / SR)


def add_sound(name, x):
    rel = f"sounds/{name}.wav"
    n = write_wav(rel, x)
    MANIFEST["sounds"][name] = {"file": rel, "seconds": round(n / SR, 6)}
