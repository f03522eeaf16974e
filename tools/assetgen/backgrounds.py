"""Backdrops and the star layer: periodic FFT noise and wrapped stars, so every
background tiles in x and in y.
"""

import math

import numpy as np

from .core import blur, register_sprite, smoothstep, WARNINGS


BG_W, BG_H = 900, 1280


def periodic_noise(rng, beta, lo=0.0, hi=0.5, w=BG_W, h=BG_H):
    fy = np.fft.fftfreq(h)[:, None]
    fx = np.fft.rfftfreq(w)[None, :]
    f = np.sqrt(fx ** 2 + fy ** 2)
    f[0, 0] = 1.0
    amp = f ** (-beta)
    amp[0, 0] = 0.0
    amp *= (f >= lo) * np.exp(-(f / hi) ** 2)
    spectrum = (rng.standard_normal(f.shape) + 1j * rng.standard_normal(f.shape)) * amp
    n = np.fft.irfft2(spectrum, s=(h, w))
    n -= n.mean()
    return (n / (n.std() + 1e-12)).astype(np.float32)


def splat(acc, x, y, sigma, peak, color=None, cacc=None):
    """Add a gaussian dot with wrap-around (so stars crossing an edge tile)."""
    h, w = acc.shape
    r = int(math.ceil(sigma * 4)) + 1
    xi, yi = int(math.floor(x)), int(math.floor(y))
    xs = np.arange(xi - r, xi + r + 1)
    ys = np.arange(yi - r, yi + r + 1)
    gx = np.exp(-((xs + 0.5 - x) ** 2) / (2 * sigma ** 2))
    gy = np.exp(-((ys + 0.5 - y) ** 2) / (2 * sigma ** 2))
    k = (gy[:, None] * gx[None, :]) * peak
    iy, ix = np.ix_(ys % h, xs % w)
    acc[iy, ix] += k
    if cacc is not None:
        cacc[iy, ix] += k[..., None] * np.asarray(color, dtype=np.float32)


def streak(acc, x, y, length, sigma, peak, horizontal, color=None, cacc=None):
    """A thin sparkle ray (for cross-shaped glints), wrapped like splat."""
    h, w = acc.shape
    r = int(length) + 2
    xi, yi = int(math.floor(x)), int(math.floor(y))
    d = np.arange(-r, r + 1)
    along = np.exp(-np.abs(d) / (length / 3.0))
    across = np.exp(-(np.arange(-2, 3) ** 2) / (2 * sigma ** 2))
    if horizontal:
        k = across[:, None] * along[None, :]
        ys, xs = np.arange(yi - 2, yi + 3), np.arange(xi - r, xi + r + 1)
    else:
        k = along[:, None] * across[None, :]
        ys, xs = np.arange(yi - r, yi + r + 1), np.arange(xi - 2, xi + 3)
    k = k * peak
    iy, ix = np.ix_(ys % h, xs % w)
    acc[iy, ix] += k
    if cacc is not None:
        cacc[iy, ix] += k[..., None] * np.asarray(color, dtype=np.float32)


def warp(field, dx, dy):
    """Sample a periodic field at (x + dx, y + dy), bilinear, wrapping at the edges."""
    h, w = field.shape
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    sx, sy = xs + dx, ys + dy
    x0, y0 = np.floor(sx), np.floor(sy)
    fx, fy = sx - x0, sy - y0
    x0 = x0.astype(np.int64) % w
    y0 = y0.astype(np.int64) % h
    x1, y1 = (x0 + 1) % w, (y0 + 1) % h
    top = field[y0, x0] * (1 - fx) + field[y0, x1] * fx
    bot = field[y1, x0] * (1 - fx) + field[y1, x1] * fx
    return top * (1 - fy) + bot * fy


def make_backdrop(name, seed, base, cloud_a, cloud_b, accent, dust_amt):
    rng = np.random.default_rng(seed)
    big = periodic_noise(rng, 2.0, hi=0.025)
    mid = periodic_noise(rng, 1.7, hi=0.07)
    fine = periodic_noise(rng, 1.3, hi=0.2)
    hue = periodic_noise(rng, 2.4, hi=0.012)
    dust = periodic_noise(rng, 1.9, hi=0.05)
    wx = periodic_noise(rng, 2.0, hi=0.03)
    wy = periodic_noise(rng, 2.0, hi=0.03)

    # Domain-warped cloud density: broad billows drawn out into wisps.
    n = warp(0.8 * big + 0.35 * mid, 38 * wx, 38 * wy) + 0.14 * fine
    dens = smoothstep(-1.3, 2.2, n) ** 1.7
    core = smoothstep(0.7, 2.6, n) ** 2.0
    # Dark dust: soft lanes where a second warped field is high.
    d = warp(dust, 30 * wy, 30 * wx)
    lanes = (0.65 * smoothstep(0.2, 1.6, d) + 0.35 * smoothstep(0.75, 0.97, 1 - np.abs(d)))
    lanes = blur(lanes, 2.0, wrap=True) * dust_amt
    mixw = smoothstep(-0.9, 0.9, hue)[..., None]

    base = np.asarray(base, np.float32)
    ca, cb, cc = (np.asarray(c, np.float32) for c in (cloud_a, cloud_b, accent))
    rgb = (base[None, None, :]
           + dens[..., None] * (ca * (1 - mixw) + cc * mixw)
           + core[..., None] * cb)
    rgb *= (1.0 - lanes)[..., None]
    # Roll off the bright cores so the backdrop stays dark behind the action.
    lum = 0.2126 * rgb[..., 0] + 0.7152 * rgb[..., 1] + 0.0722 * rgb[..., 2]
    rgb *= (1.0 / (1.0 + lum / 0.4))[..., None]

    # Faint distant stars (the bright layer is a separate sprite).
    acc = np.zeros((BG_H, BG_W), np.float32)
    cacc = np.zeros((BG_H, BG_W, 3), np.float32)
    for _ in range(420):
        x, y = rng.uniform(0, BG_W), rng.uniform(0, BG_H)
        b = rng.uniform(0.05, 0.35) ** 1.5 * 1.4
        col = (0.8, 0.88, 1.0) if rng.random() < 0.7 else (1.0, 0.92, 0.85)
        splat(acc, x, y, rng.uniform(0.45, 0.75), b, col, cacc)
    for _ in range(14):
        x, y = rng.uniform(0, BG_W), rng.uniform(0, BG_H)
        splat(acc, x, y, 0.8, 0.45, (0.85, 0.9, 1.0), cacc)
        splat(acc, x, y, 3.5, 0.05, (0.6, 0.75, 1.0), cacc)
    rgb += cacc

    rgb = np.clip(rgb, 0.0, 1.0)
    luma = 0.2126 * rgb[..., 0] + 0.7152 * rgb[..., 1] + 0.0722 * rgb[..., 2]
    bright = float((luma > 0.25).mean())
    if bright > 0.05:
        WARNINGS.append(f"{name}: {bright * 100:.1f}% of pixels above 25% luminance")
    img = np.ones((BG_H, BG_W, 4), np.float32)
    img[..., :3] = rgb
    register_sprite(name, [img], guard=False)


def make_backgrounds():
    make_backdrop(  # deep blue / indigo
        "spr_bg_fondo_01", 101, base=(0.006, 0.010, 0.035),
        cloud_a=(0.08, 0.14, 0.46), cloud_b=(0.30, 0.42, 0.85), accent=(0.26, 0.08, 0.46),
        dust_amt=0.7)
    make_backdrop(  # violet / magenta
        "spr_bg_fondo_02", 202, base=(0.020, 0.006, 0.032),
        cloud_a=(0.34, 0.05, 0.44), cloud_b=(0.85, 0.25, 0.62), accent=(0.12, 0.06, 0.44),
        dust_amt=0.7)
    make_backdrop(  # teal / green
        "spr_bg_fondo_03", 303, base=(0.002, 0.018, 0.022),
        cloud_a=(0.02, 0.26, 0.28), cloud_b=(0.25, 0.75, 0.55), accent=(0.05, 0.13, 0.36),
        dust_amt=0.7)
    make_starfield()


def make_starfield():
    rng = np.random.default_rng(404)
    acc = np.zeros((BG_H, BG_W), np.float32)
    cacc = np.zeros((BG_H, BG_W, 3), np.float32)
    cols = [(1.0, 1.0, 1.0), (0.78, 0.88, 1.0), (0.66, 0.80, 1.0), (0.90, 0.95, 1.0)]
    for _ in range(260):           # small stars
        x, y = rng.uniform(0, BG_W), rng.uniform(0, BG_H)
        col = cols[rng.integers(len(cols))]
        splat(acc, x, y, rng.uniform(0.45, 0.7), rng.uniform(0.25, 0.95), col, cacc)
    for _ in range(45):            # medium stars with a faint halo
        x, y = rng.uniform(0, BG_W), rng.uniform(0, BG_H)
        col = cols[rng.integers(len(cols))]
        splat(acc, x, y, rng.uniform(0.75, 1.05), 1.0, col, cacc)
        splat(acc, x, y, rng.uniform(2.5, 3.5), 0.10, col, cacc)
    for _ in range(9):             # bright sparkles with a cross glint
        x, y = rng.uniform(0, BG_W), rng.uniform(0, BG_H)
        col = cols[rng.integers(len(cols))]
        ln = rng.uniform(7, 13)
        splat(acc, x, y, 1.1, 1.2, (1, 1, 1), cacc)
        splat(acc, x, y, 4.0, 0.16, col, cacc)
        streak(acc, x, y, ln, 0.55, 0.55, True, col, cacc)
        streak(acc, x, y, ln * 1.2, 0.55, 0.55, False, col, cacc)
    a = np.clip(acc, 0.0, 1.0)
    rgb = cacc / np.maximum(acc, 1e-6)[..., None]
    rgb = np.clip(rgb, 0.0, 1.0)
    img = np.zeros((BG_H, BG_W, 4), np.float32)
    img[..., :3] = rgb * a[..., None]
    img[..., 3] = a
    img[a < 0.004] = 0.0
    register_sprite("spr_bg_estrellas", [img], guard=False)
