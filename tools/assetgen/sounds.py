"""Sound effects: short 16-bit WAVs, each normalised to a peak well below clipping."""




import math

import numpy as np

from .audio import SR, add_sound, fades, fft_filter, norm_peak, sine_sweep


def seconds(s):
    n = int(round(s * SR))
    return n, np.arange(n) / SR


def make_sfx():
    rng = np.random.default_rng(777)

    # UI tick: two soft sine partials with a tiny downward glide.
    n = int(round(0.08 * SR))
    t = np.arange(n) / SR
    x = (np.sin(2 * np.pi * np.cumsum(1900 - 300 * t / 0.08) / SR) * 0.8
         + 0.25 * np.sin(2 * np.pi * 2850 * t)) * np.exp(-t / 0.018)
    x = fades(x, 0.002, 0.015)
    add_sound("snd_click", norm_peak(x, -8.0))

    # Hazard volley: muffled low thoom with a pitch drop and a breath of noise.
    n = int(round(0.4 * SR))
    t = np.arange(n) / SR
    body = sine_sweep(170, 48, n, curve=14) * np.exp(-t / 0.13)
    sub = sine_sweep(85, 38, n, curve=10) * np.exp(-t / 0.18) * 0.6
    nz = fft_filter(rng.standard_normal(n), hi=600, order=2) * np.exp(-t / 0.05) * 0.6
    x = np.tanh(1.6 * (body + sub + nz)) / 1.6
    x = fft_filter(x, lo=30, hi=1400, order=2)
    x = fades(x, 0.004, 0.06)
    add_sound("snd_cannon_disparo", norm_peak(x, -6.0))

    # Ship auto-fire: a light, soft "pew" (heard constantly, so gentle and round).
    n = int(round(0.12 * SR))
    t = np.arange(n) / SR
    f = 700 + 1150 * np.exp(-t / 0.03)
    ph = 2 * np.pi * np.cumsum(f) / SR
    x = (np.sin(ph) + 0.18 * np.sin(2 * ph) + 0.06 * np.sin(3 * ph)) * np.exp(-t / 0.035)
    x = fft_filter(x, lo=300, hi=5000, order=2)
    x = fades(x, 0.003, 0.03)
    add_sound("snd_player_disparo", norm_peak(x, -10.0))

    # Explosion: a low thump, band-split noise whose highs die first, sparse crackle.
    n = int(round(0.7 * SR))
    t = np.arange(n) / SR
    noise = rng.standard_normal(n)
    bands = [(None, 200, 0.30, 1.0), (200, 600, 0.20, 0.8), (600, 1800, 0.12, 0.55),
             (1800, 5000, 0.06, 0.35), (5000, None, 0.03, 0.15)]
    roar = np.zeros(n)
    for lo, hi, tau, g in bands:
        roar += fft_filter(noise, lo=lo, hi=hi, order=2) * np.exp(-t / tau) * g
    thump = sine_sweep(110, 38, n, curve=12) * np.exp(-t / 0.16) * 1.1
    crack = np.zeros(n)
    for _ in range(40):
        p = int(rng.uniform(0.02, 0.55) * SR)
        ln = int(rng.uniform(0.002, 0.006) * SR)
        crack[p:p + ln] += rng.standard_normal(ln) * np.exp(-np.arange(ln) / (ln / 3)) * \
            math.exp(-p / SR / 0.2)
    crack = fft_filter(crack, lo=1500, hi=7000, order=2) * 0.5
    atk = np.minimum(1.0, t / 0.004)
    x = (roar + thump + crack) * atk
    x = np.tanh(1.3 * x / np.max(np.abs(x))) / 1.3
    x = fft_filter(x, lo=28, hi=None)
    x = fades(x, 0.002, 0.12)
    add_sound("snd_explosion", norm_peak(x, -6.0))

    # Coin pickup: two rising bell tones, B5 then E6.
    n = int(round(0.25 * SR))
    t = np.arange(n) / SR
    x = np.zeros(n)
    for f0, start, g in ((987.77, 0.0, 0.8), (1318.51, 0.065, 1.0)):
        s = int(start * SR)
        tt = t[: n - s]
        tone = (np.sin(2 * np.pi * f0 * tt) + 0.3 * np.sin(2 * np.pi * 2 * f0 * tt) * np.exp(-tt / 0.03)
                + 0.12 * np.sin(2 * np.pi * 3.01 * f0 * tt) * np.exp(-tt / 0.02))
        env = np.minimum(1.0, tt / 0.002) * np.exp(-tt / 0.09)
        x[s:] += tone * env * g
    x = fades(x, 0.002, 0.04)
    add_sound("snd_monedas", norm_peak(x, -6.0))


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


def make_screen_sfx():
    rng = np.random.default_rng(515)

    # A purchase: a bright metallic tick, then a rising C major chime (C6 E6 G6), the
    # last note ringing on.
    n, t = seconds(0.45)
    x = np.zeros(n)
    for f0, start, tau, g in ((1046.50, 0.0, 0.07, 0.7), (1318.51, 0.055, 0.08, 0.8),
                              (1567.98, 0.11, 0.16, 1.0)):
        s = int(start * SR)
        tt = t[: n - s]
        tone = (np.sin(2 * np.pi * f0 * tt) + 0.5 * np.sin(2 * np.pi * (f0 + 2.5) * tt)
                + 0.35 * np.sin(2 * np.pi * 2 * f0 * tt) * np.exp(-tt / 0.04)
                + 0.15 * np.sin(2 * np.pi * 2.76 * f0 * tt) * np.exp(-tt / 0.025))
        env = np.minimum(1.0, tt / 0.003) * np.exp(-tt / tau)
        x[s:] += tone * env * g
    tick = fft_filter(rng.standard_normal(n), lo=3000, hi=9000, order=2) * np.exp(-t / 0.006)
    x += tick * 0.35
    x = fft_filter(x, lo=200, order=2)
    add_sound("snd_shop", norm_peak(fades(x, 0.001, 0.06), -6.0))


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
