"""Sound effects: short 16-bit WAVs, each normalised to a peak well below clipping."""

import math

import numpy as np

from .audio import SR, add_sound, fades, fft_filter, norm_peak, sine_sweep


def seconds(s):
    n = int(round(s * SR))
    return n, np.arange(n) / SR


def make_enemy_sfx():
    rng = np.random.default_rng(909)

    # Enemy B or D dropping a volley: a short, dull low thunk (a drum hit through a pipe).
    n, t = seconds(0.22)
    body = sine_sweep(230, 85, n, curve=45) * np.exp(-t / 0.05)
    sub = np.sin(2 * np.pi * 62 * t) * np.exp(-t / 0.07) * 0.45
    knock = fft_filter(rng.standard_normal(n), lo=500, hi=2500, order=2) * np.exp(-t / 0.006) * 0.8
    x = np.tanh(2.0 * (body + sub + knock)) / 2.0
    x = fft_filter(x, lo=35, hi=2500, order=2)
    add_sound("snd_enemigo_b_disparo", norm_peak(fades(x, 0.002, 0.04), -6.0))

    # A sentry firing: a zappy burst, three fast falling chirps with a buzzing edge.
    n, t = seconds(0.26)
    x = np.zeros(n)
    for k, (start, f0, f1, g) in enumerate(((0.0, 2600, 700, 1.0), (0.07, 2300, 600, 0.8),
                                            (0.14, 2000, 500, 0.6))):
        s = int(start * SR)
        m = n - s
        tt = np.arange(m) / SR
        f = f1 + (f0 - f1) * np.exp(-tt / 0.025)
        ph = 2 * np.pi * np.cumsum(f) / SR
        # a band-limited buzz: odd and even partials that fade as the pitch falls
        tone = np.sin(ph) + 0.5 * np.sin(2 * ph) + 0.33 * np.sin(3 * ph) + 0.2 * np.sin(5 * ph)
        ring = 0.5 + 0.5 * np.sin(2 * np.pi * 90 * tt)
        x[s:] += tone * (0.6 + 0.4 * ring) * np.exp(-tt / 0.04) * np.minimum(1, tt / 0.001) * g
    x = fft_filter(x, lo=250, hi=9000, order=2)
    add_sound("snd_enemigo_c_disparo", norm_peak(fades(x, 0.001, 0.03), -8.0))

    # A sentry blowing up: a crunchy pop, a bit-crushed crackle and a few metal pings.
    n, t = seconds(0.5)
    pop = sine_sweep(520, 90, n, curve=28) * np.exp(-t / 0.06)
    noise = rng.standard_normal(n)
    crunch = fft_filter(noise, lo=400, hi=6000, order=2) * np.exp(-t / 0.09)
    hold = 9                                        # sample-and-hold: a gritty, crushed texture
    crunch = np.repeat(crunch[::hold], hold)[:n]
    crunch = np.round(crunch * 6) / 6
    crunch = fft_filter(crunch, hi=7000, order=2)
    pings = np.zeros(n)
    for f0, st, tau in ((2350.0, 0.03, 0.06), (3170.0, 0.06, 0.05), (1780.0, 0.1, 0.08)):
        s = int(st * SR)
        tt = np.arange(n - s) / SR
        pings[s:] += np.sin(2 * np.pi * f0 * tt) * np.exp(-tt / tau) * 0.25
    x = np.tanh(1.5 * (pop * 1.1 + crunch * 0.8 + pings)) / 1.5
    x = fft_filter(x, lo=60, order=2)
    add_sound("snd_enemigo_c_destroy", norm_peak(fades(x, 0.001, 0.08), -6.0))

    # The boss firing a fan: a rising charge whine, then a heavy blast that drops away.
    n, t = seconds(0.8)
    charge_n = int(0.16 * SR)
    tc = t[:charge_n]
    fc = 280 + 1500 * (tc / tc[-1]) ** 2
    whine = np.sin(2 * np.pi * np.cumsum(fc) / SR) * (tc / tc[-1]) ** 2 * 0.35
    x = np.zeros(n)
    x[:charge_n] += whine
    tb = t[charge_n:] - t[charge_n]
    m = n - charge_n
    boom = sine_sweep(120, 34, m, curve=9) * np.exp(-tb / 0.22)
    roar = np.zeros(m)
    noise = rng.standard_normal(m)
    for lo, hi, tau, g in ((None, 250, 0.25, 0.9), (250, 900, 0.15, 0.6), (900, 3500, 0.06, 0.4)):
        roar += fft_filter(noise, lo=lo, hi=hi, order=2) * np.exp(-tb / tau) * g
    beam = sine_sweep(900, 160, m, curve=7) * np.exp(-tb / 0.12) * 0.3
    blast = (boom * 1.2 + roar + beam) * np.minimum(1.0, tb / 0.003)
    x[charge_n:] += np.tanh(1.4 * blast / np.max(np.abs(blast))) / 1.4
    x = fft_filter(x, lo=28, order=2)
    add_sound("snd_boss_disparo", norm_peak(fades(x, 0.003, 0.12), -5.0))


def spectrum_stats(x):
    """Measures for the self-check: peak (dBFS), RMS (dBFS), and over 60 Hz - 12 kHz the
    spectral flatness (near 0 for a tone, about 0.56 for white noise) and centroid (Hz)."""
    x = np.asarray(x, np.float64)
    peak = 20 * math.log10(np.max(np.abs(x)) + 1e-12)
    rms = 20 * math.log10(np.sqrt(np.mean(x ** 2)) + 1e-12)
    p = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2 + 1e-20
    f = np.fft.rfftfreq(len(x), 1.0 / SR)
    band = (f >= 60) & (f <= 12000)
    p, f = p[band], f[band]
    flat = float(np.exp(np.mean(np.log(p))) / np.mean(p))
    centroid = float((f * p).sum() / p.sum())
    return peak, rms, flat, centroid
