#!/usr/bin/python3
"""ZENTRIX asset generator.

Builds every sprite, sound and font the game loads, under assets/, and writes
assets/manifest.json. Everything is procedural and seeded, so two runs give the
same PNG and WAV bytes (the music OGGs are encoded with a fixed stream serial).

Run from anywhere:  /usr/bin/python3 tools/gen_assets.py
Needs: python3-pil python3-numpy vorbis-tools (oggenc).
"""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image

from assetgen.core import (ASSETS, MANIFEST, SS, write_manifest, WARNINGS, XFORM, _down, _ss_image, blur,
                           bloom_from, box, circle, cov_ellipse, cov_line, cov_poly, cov_polys,
                           ellipse_pts, eye, dark_edge, glow_layer, grid, new_img, over, paint,
                           register_sprite, smoothstep, stroke_poly)
from assetgen.audio import SR, add_sound, fades, fft_filter, norm_peak, sine_sweep
from assetgen.bosses import make_bosses
from assetgen.enemy_b import make_enemy_b
from assetgen.enemy_c import make_enemy_c
from assetgen.paths import check_paths, make_paths, preview
from assetgen.sounds import make_enemy_sfx, spectrum_stats

FONT_SRC = "/usr/share/fonts/truetype/play"
FONT_LICENSE_SRC = "/usr/share/doc/fonts-play/copyright"


# ---------------------------------------------------------------------------
# Backgrounds: periodic FFT noise, so every backdrop wraps in x and in y.
# ---------------------------------------------------------------------------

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


# ---------------------------------------------------------------------------
# Player ships: parts in ship space (x right, y down, z up out of the screen),
# rolled about the nose axis with a little perspective for the bank frames.
# ---------------------------------------------------------------------------

C_WHITE = (0.84, 0.90, 0.96)
C_SILVER = (0.62, 0.71, 0.81)
C_STEEL = (0.34, 0.47, 0.63)
C_STEEL_D = (0.19, 0.26, 0.38)
C_NAVY = (0.10, 0.15, 0.26)
C_CYAN = (0.25, 0.95, 1.00)
C_GREEN = (0.35, 1.00, 0.55)
C_MINT = (0.60, 1.00, 0.85)
C_ICE = (0.75, 0.95, 1.00)

SHIP_CELL = 96
BANK_MAX = math.radians(48)
PERSP_D = 105.0
SHIP_MARGIN = 4.5


class Piece:
    def __init__(self, pts, z=0.0, color=C_WHITE, normal=(0.0, 1.0), emissive=0.0,
                 outline=None, olw=0.9, grad=0.14, alpha=1.0, glass=False):
        self.pts = pts
        self.z = z if isinstance(z, (list, tuple)) else [z] * len(pts)
        self.color = color
        self.normal = normal
        self.emissive = emissive
        self.outline = outline
        self.olw = olw
        self.grad = grad
        self.alpha = alpha
        self.glass = glass


class Ship:
    def __init__(self, accent=C_CYAN, engine=C_CYAN, glow=C_CYAN):
        self.parts = []
        self.engines = []
        self.accent = accent
        self.engine_col = engine
        self.glow = glow

    def part(self, pts, **kw):
        self.parts.append(Piece(pts, **kw))

    def pair(self, pts, z=0.0, dihedral=0.0, panel=None, **kw):
        """A part on the right and its mirror on the left; z grows with |x| by dihedral.
        panel: colour of an inset plate drawn on top (gives the wing some depth)."""
        if panel is not None:
            self.pair(pts, z=z, dihedral=dihedral, **kw)
            mx = sum(q[0] for q in pts) / len(pts)
            my = sum(q[1] for q in pts) / len(pts)
            inset = [(mx + (x - mx) * 0.62, my + (y - my) * 0.62) for x, y in pts]
            zz = z if not isinstance(z, (list, tuple)) else z[0]
            self.pair(inset, z=zz + 0.2, dihedral=dihedral, color=panel, grad=0.2)
            return
        zr = [(z if not isinstance(z, (list, tuple)) else z[i]) + dihedral * abs(p[0])
              for i, p in enumerate(pts)]
        a = math.atan(dihedral)
        self.parts.append(Piece(pts, z=zr, normal=(-math.sin(a), math.cos(a)), **kw))
        self.parts.append(Piece([(-x, y) for x, y in pts], z=zr,
                               normal=(math.sin(a), math.cos(a)), **kw))

    def hull(self, half, zt=5.0, flank=C_STEEL_D, top=C_WHITE, inset=0.62, outline=None,
             spine=None):
        """A fuselage from its right half (nose to tail). The top surface sits higher
        than the flanks, so rolling the ship reveals one side."""
        full = list(half) + [(-x, y) for x, y in reversed(half)]
        self.part(full, z=0.0, color=flank, grad=0.1, outline=outline)
        top_half = [(x * inset, y) for x, y in half]
        top_full = top_half + [(-x, y) for x, y in reversed(top_half)]
        self.part(top_full, z=zt, color=top, grad=0.18)
        if spine:
            y0, y1, wd = spine
            self.part([(0, y0), (wd, y0 + 4), (wd, y1), (0, y1 + 2), (-wd, y1), (-wd, y0 + 4)],
                      z=zt + 0.6, color=tuple(min(1, c * 1.12) for c in top), grad=0.1)

    def cockpit(self, cy, rx, ry, z=6.5, col=C_CYAN):
        self.part(ellipse_pts(0, cy, rx, ry, 28), z=z, color=col, emissive=0.55, glass=True,
                  grad=0.3)
        self.part(ellipse_pts(-rx * 0.3, cy - ry * 0.35, rx * 0.3, ry * 0.35, 16), z=z + 0.3,
                  color=(1, 1, 1), emissive=0.5, grad=0.0, alpha=0.8)

    def stripe(self, pts, z=0.5, col=None, mirror=True, emissive=0.9):
        col = col or self.accent
        if mirror:
            self.pair(pts, z=z, color=col, emissive=emissive, grad=0.0)
        else:
            self.part(pts, z=z, color=col, emissive=emissive, grad=0.0)

    def fin(self, x, y0, y1, height, col=C_SILVER, top_col=None, mirror=True, lean=0.0):
        """A vertical fin: a sliver from above that opens into a plate when banked."""
        def one(sx):
            pts = [(sx * x - 0.8, y0), (sx * x + 0.8, y0), (sx * (x + lean) + 0.8, y1),
                   (sx * (x + lean) - 0.8, y1)]
            top = [(sx * x, y0 + 3), (sx * (x + lean), y1), (sx * (x + lean), y1 + 1.5),
                   (sx * x, y0 + 5)]
            self.part(pts + top[::-1], z=[2, 2, 2, 2] + [height] * 4, color=col, grad=0.2,
                      normal=(0.0, 1.0))
            if top_col:
                self.part([(sx * x, y0 + 3), (sx * (x + lean), y1 - 1),
                           (sx * (x + lean), y1 + 1.5), (sx * x, y0 + 5)],
                          z=height + 0.2, color=top_col, emissive=0.8, grad=0.0)
        one(1)
        if mirror and x != 0:
            one(-1)

    def gun(self, x, y0, y1, wd=1.4, z=2.5, mirror=True):
        pts = [(x - wd, y0), (x + wd, y0), (x + wd, y1), (x - wd, y1)]
        tip = [(x - wd * 0.7, y0 - 2.0), (x + wd * 0.7, y0 - 2.0), (x + wd * 0.7, y0 + 0.5),
               (x - wd * 0.7, y0 + 0.5)]
        if mirror and x != 0:
            self.pair(pts, z=z, color=C_STEEL, grad=0.25)
            self.pair(tip, z=z + 0.2, color=self.accent, emissive=1.0, grad=0.0)
        else:
            self.part(pts, z=z, color=C_STEEL, grad=0.25)
            self.part(tip, z=z + 0.2, color=self.accent, emissive=1.0, grad=0.0)

    def pod(self, x, y0, y1, wd, z=2.0, col=C_SILVER, mirror=True, engine=True, er=None):
        cy, ry = (y0 + y1) / 2, (y1 - y0) / 2
        pts = []
        for i in range(24):
            t = 2 * math.pi * i / 24
            # a capsule with a pointed front
            px = x + wd * math.sin(t)
            py = cy - ry * math.cos(t) * (1.0 + 0.15 * max(0, math.cos(t)))
            pts.append((px, py))
        if mirror and x != 0:
            self.pair(pts, z=z, color=col, grad=0.25)
        else:
            self.part(pts, z=z, color=col, grad=0.25)
        if engine:
            self.engine(x, y1, er or wd * 0.8, mirror=mirror)

    def engine(self, x, y, r, mirror=True, length=None):
        self.engines.append((x, y, r, length or r * 2.7))
        nozzle = [(x - r, y - 2.5), (x + r, y - 2.5), (x + r * 0.85, y + 0.8), (x - r * 0.85, y + 0.8)]
        if mirror and x != 0:
            self.engines.append((-x, y, r, length or r * 2.7))
            self.pair(nozzle, z=1.0, color=C_NAVY, grad=0.0, outline=self.engine_col, olw=0.6)
        else:
            self.part(nozzle, z=1.0, color=C_NAVY, grad=0.0, outline=self.engine_col, olw=0.6)


def roll(x, y, z, th):
    c, s = math.cos(th), math.sin(th)
    xr = x * c + z * s
    zr = -x * s + z * c
    # the side dipping away shrinks; the side rising toward the camera grows only a
    # little, so a banked ship reads narrower overall and stays inside its cell
    p = PERSP_D / (PERSP_D - zr) if zr < 0 else 1.0 + 0.3 * zr / PERSP_D
    return xr * p, y * (1.0 + (p - 1.0) * 0.5)


def ship_fit(ship, banks):
    """Scale and vertical offset that keep every bank frame (flames and glow
    included) inside the cell with a margin."""
    xs, ys = [], []
    for b in banks:
        th = b * BANK_MAX
        for p in ship.parts:
            for (x, y), z in zip(p.pts, p.z):
                X, Y = roll(x, y, z, th)
                xs.append(X)
                ys.append(Y)
        for (ex, ey, r, ln) in ship.engines:
            X, Y = roll(ex, ey, 0.5, th)
            xs += [X - r, X + r]
            ys.append(Y + ln)
    half = SHIP_CELL / 2 - SHIP_MARGIN
    scale = min(1.0, half / max(abs(min(xs)), abs(max(xs))),
                2 * half / (max(ys) - min(ys)))
    offy = -(max(ys) + min(ys)) / 2 * scale
    return scale, offy


def render_ship(ship, bank, scale=1.0, offy=0.0):
    W = H = SHIP_CELL
    cx, cy = SHIP_CELL / 2, SHIP_CELL / 2 + offy
    th = bank * BANK_MAX
    c, s = math.cos(th), math.sin(th)
    hullimg = new_img(W, H)
    emis = np.zeros((H, W, 3), np.float32)
    hull_cov = np.zeros((H, W), np.float32)
    X, Y = grid(W, H)
    for p in ship.parts:
        pts = [roll(x, y, z, th) for (x, y), z in zip(p.pts, p.z)]
        pts = [(x * scale + cx, y * scale + cy) for x, y in pts]
        cov = cov_poly(W, H, pts) * p.alpha
        if cov.max() <= 0:
            continue
        nx, nz = p.normal
        nzr = -nx * s + nz * c
        nxr = nx * c + nz * s
        if p.emissive > 0 and p.grad == 0.0:
            shade = 1.0
        else:
            # overhead light, a little from the left
            shade = 0.58 + 0.5 * max(0.0, (nzr * 0.96 - nxr * 0.28))
        ys = [q[1] for q in pts]
        y0, y1 = min(ys), max(ys)
        t = (Y - y0) / max(1.0, y1 - y0)
        g = 1.0 + p.grad * (1.0 - 2.0 * t)
        col = np.asarray(p.color, np.float32)[None, None, :] * (shade * g)[..., None]
        if p.glass:
            col = col * (0.55 + 0.6 * (1.0 - t))[..., None]
        paint(hullimg, np.clip(col, 0, 1), cov)
        if p.emissive > 0:
            emis = emis * (1 - cov[..., None]) + np.asarray(p.color, np.float32) * cov[..., None] * p.emissive
        if p.outline is not None:
            oc = cov_line(W, H, pts, p.olw, closed=True) * np.clip(cov_poly(W, H, pts) * 4, 0, 1)
            paint(hullimg, p.outline, oc)
            emis = emis * (1 - oc[..., None]) + np.asarray(p.outline, np.float32) * oc[..., None] * 0.8
        hull_cov = np.maximum(hull_cov, cov)

    under = glow_layer(hull_cov, ship.glow, 2.0, 0.28)
    # Engine flames go under the hull.
    flame_core = np.zeros((H, W), np.float32)
    flame_body = np.zeros((H, W), np.float32)
    for (ex, ey, r, ln) in ship.engines:
        fx, fy = roll(ex, ey, 0.5, th)
        fx = fx * scale + cx
        fy = fy * scale + cy
        r, ln = r * scale, ln * scale
        body = cov_poly(W, H, [(fx - r, fy - 1), (fx + r, fy - 1), (fx + r * 0.55, fy + ln * 0.45),
                               (fx, fy + ln), (fx - r * 0.55, fy + ln * 0.45)])
        core = cov_ellipse(W, H, fx, fy + ln * 0.18, r * 0.5, ln * 0.35)
        flame_body = np.maximum(flame_body, body)
        flame_core = np.maximum(flame_core, core)
    over(under, glow_layer(flame_body, ship.engine_col, 2.2, 0.9))
    fb = np.zeros((H, W, 4), np.float32)
    paint(fb, ship.engine_col, blur(flame_body, 0.8) * 0.85)
    paint(fb, (0.95, 1.0, 1.0), blur(flame_core, 0.6))
    over(under, fb)
    over(under, hullimg)
    over(under, bloom_from(emis, 1.4, 0.75))
    return under, hull_cov


def ship_designs():
    ships = []
    PANEL = (0.17, 0.24, 0.36)
    PANEL_G = (0.15, 0.27, 0.30)

    # 1: a small simple dart.
    s = Ship(C_CYAN)
    s.pair([(4, -4), (32, 17), (32, 21), (6, 20)], dihedral=0.1, color=C_SILVER,
           outline=C_CYAN, olw=0.9)
    s.stripe([(8, 2), (29, 16), (30, 17.7), (8, 4.4)], z=0.6)
    s.hull([(0, -36), (3, -27), (6, -11), (7, 6), (6, 22), (4, 27)], zt=5, top=C_WHITE)
    s.cockpit(-11, 3.0, 6.5)
    s.engine(0, 27, 3.6, mirror=False)
    ships.append(s)

    # 2: swept arrow with twin tail fins.
    s = Ship(C_GREEN, engine=C_CYAN)
    s.pair([(5, -8), (33, 16), (32, 21), (24, 19), (6, 16)], dihedral=0.1, color=C_STEEL,
           outline=C_GREEN, olw=0.9, panel=PANEL_G)
    s.stripe([(7, -2), (30, 15.5), (30.5, 17.5), (7, 0.6)], z=0.6)
    s.hull([(0, -36), (3, -28), (6, -14), (7.5, 6), (7, 22), (5, 29)], zt=5, top=C_WHITE,
           flank=C_STEEL_D)
    s.cockpit(-12, 3.0, 7, col=C_GREEN)
    s.fin(7, 12, 26, 9, col=C_STEEL, top_col=C_GREEN)
    s.engine(0, 29, 3.8, mirror=False)
    ships.append(s)

    # 3: twin-engine delta with a white nose.
    s = Ship(C_CYAN)
    s.pair([(6, -10), (36, 18), (35, 24), (8, 22)], dihedral=0.12, color=C_SILVER,
           outline=C_CYAN, panel=PANEL)
    s.stripe([(10, 0), (32, 17), (32.5, 19), (10, 2.5)], z=0.6)
    s.hull([(0, -38), (4, -28), (7, -12), (9, 6), (9, 22), (7, 28)], zt=5.5, top=C_WHITE)
    s.stripe([(2.2, -4), (3.2, -4), (3.2, 20), (2.2, 20)], z=6.2, emissive=0.7)
    s.cockpit(-14, 3.2, 7.5)
    s.engine(4.5, 28, 3.4)
    ships.append(s)

    # 4: forward-swept interceptor with canards.
    s = Ship(C_GREEN, engine=C_GREEN, glow=C_GREEN)
    s.pair([(6, 4), (34, -2), (37, 2), (30, 8), (8, 22)], dihedral=0.12, color=C_SILVER,
           outline=C_GREEN, panel=PANEL_G)
    s.pair([(5, -20), (14, -14), (14, -11), (6, -12)], z=2, dihedral=0.05, color=C_STEEL,
           outline=C_GREEN, olw=0.7)
    s.stripe([(9, 5), (33, 0), (34, 1.8), (9, 7.2)], z=0.8)
    s.gun(36, -10, 4, wd=1.3, z=1.8)
    s.hull([(0, -40), (3, -32), (6, -18), (8, 0), (8, 20), (6, 30)], zt=5.5, top=C_WHITE,
           spine=(-6, 18, 1.6))
    s.cockpit(-20, 3.0, 7, col=C_MINT)
    s.engine(0, 30, 4.2, mirror=False)
    ships.append(s)

    # 5: wide delta with wing-tip cannons.
    s = Ship(C_CYAN)
    s.pair([(6, -14), (38, 16), (38, 24), (24, 22), (8, 24)], dihedral=0.12, color=C_STEEL,
           outline=C_CYAN)
    s.pair([(12, -2), (34, 18), (33, 21), (11, 10)], z=0.5, dihedral=0.12, color=C_SILVER)
    s.stripe([(12, 14), (30, 20), (30, 21.6), (12, 16)], z=0.7)
    s.gun(38, -4, 16, wd=1.5, z=1.5)
    s.hull([(0, -40), (4, -30), (7.5, -14), (9.5, 6), (9.5, 24), (7, 30)], zt=6, top=C_WHITE,
           spine=(-8, 22, 1.5))
    s.cockpit(-16, 3.4, 8)
    s.engine(4.8, 30, 3.6)
    ships.append(s)

    # 6: twin-boom fighter: two engine booms joined by a wing.
    s = Ship(C_GREEN, engine=C_CYAN)
    s.pair([(6, -2), (40, 8), (40, 16), (6, 18)], dihedral=0.1, color=C_SILVER, outline=C_GREEN,
           panel=PANEL_G)
    s.gun(40, -2, 14, wd=1.2, z=1.5)
    s.pod(20, -22, 28, 4.2, z=2.5, col=C_SILVER, er=3.2)
    s.stripe([(19.3, -14), (20.7, -14), (20.7, 20), (19.3, 20)], z=3.3, emissive=0.8)
    s.fin(20, 14, 26, 9, col=C_STEEL, top_col=C_GREEN)
    s.hull([(0, -38), (4, -28), (7, -10), (8, 10), (7, 22), (5, 26)], zt=5.5, top=C_WHITE)
    s.cockpit(-12, 3.3, 8, col=C_GREEN)
    ships.append(s)

    # 7: heavy swept wing, three engines, wing-tip pods.
    s = Ship(C_CYAN)
    s.pair([(7, -12), (36, 10), (40, 20), (30, 22), (8, 24)], dihedral=0.12, color=C_STEEL,
           outline=C_CYAN, panel=PANEL)
    s.stripe([(10, -6), (34, 11), (34.6, 13), (10, -3.6)], z=0.8)
    s.pod(38, 0, 24, 3.4, z=2.2, col=C_SILVER, er=2.6)
    s.hull([(0, -42), (4, -32), (8, -14), (10, 6), (10, 24), (8, 30)], zt=6, top=C_WHITE,
           spine=(-10, 22, 1.8))
    s.cockpit(-18, 3.5, 8.5)
    s.engine(0, 31, 3.6, mirror=False)
    s.engine(7.5, 29, 2.8)
    ships.append(s)

    # 8: double delta with canards, twin fins and twin guns.
    s = Ship(C_GREEN, engine=C_GREEN, glow=C_GREEN)
    s.pair([(6, -18), (18, -2), (40, 16), (40, 24), (26, 24), (8, 26)], dihedral=0.12,
           color=C_SILVER, outline=C_GREEN, panel=PANEL_G)
    s.pair([(6, -24), (16, -20), (16, -16), (7, -16)], z=2.5, color=C_STEEL, outline=C_GREEN,
           olw=0.7)
    s.stripe([(18, 0), (38, 15.5), (38.4, 17.4), (18, 2.4)], z=0.8)
    s.hull([(0, -42), (4, -34), (7, -20), (9.5, 0), (10, 24), (8, 32)], zt=6, top=C_WHITE,
           spine=(-12, 26, 1.8))
    s.gun(4.5, -34, -18, wd=1.1, z=6.8)
    s.cockpit(-24, 3.2, 7.5, col=C_MINT)
    s.fin(10, 14, 28, 10, col=C_STEEL, top_col=C_GREEN, lean=1.5)
    s.engine(5, 32, 3.4)
    ships.append(s)

    # 9: gunship: broad wings, under-wing pods, four engines.
    s = Ship(C_CYAN, engine=C_CYAN)
    s.pair([(7, -12), (30, 2), (42, 12), (42, 20), (28, 22), (8, 26)], dihedral=0.12,
           color=C_STEEL, outline=C_CYAN, panel=PANEL)
    s.stripe([(30, 3), (40, 12), (40, 14), (30, 5.4)], z=0.9)
    s.gun(42, 2, 16, wd=1.3, z=1.6)
    s.pod(33, 0, 26, 3.2, z=2.6, col=C_SILVER, er=2.4)
    s.pod(17, -12, 26, 4.0, z=2.4, col=C_SILVER, er=3.0)
    s.stripe([(16.3, -4), (17.7, -4), (17.7, 18), (16.3, 18)], z=3.3, emissive=0.8)
    s.hull([(0, -42), (5, -32), (9, -14), (11, 6), (10, 26), (7, 32)], zt=6.5, top=C_WHITE,
           spine=(-10, 26, 2.0))
    s.cockpit(-22, 3.6, 8.5)
    ships.append(s)

    # 10: bat-wing with layered feathers and a glowing spine.
    s = Ship(C_GREEN, engine=C_CYAN, glow=C_CYAN)
    s.pair([(7, -16), (26, -8), (43, 6), (40, 12), (36, 10), (34, 18), (28, 16), (24, 24),
            (16, 20), (8, 28)], dihedral=0.13, color=C_SILVER, outline=C_GREEN)
    s.pair([(9, -8), (28, -2), (38, 7), (10, 8)], z=0.7, dihedral=0.13, color=PANEL_G)
    s.pair([(9, 8), (26, 10), (22, 17), (10, 18)], z=0.7, dihedral=0.13, color=C_STEEL)
    s.stripe([(10, -4), (36, 6), (36.5, 8), (10, -1.6)], z=1.0)
    s.hull([(0, -44), (4, -36), (8, -20), (10, 0), (10, 24), (7, 34)], zt=6.5, top=C_WHITE,
           spine=(-14, 28, 1.8))
    s.stripe([(-0.8, -12), (0.8, -12), (0.8, 26), (-0.8, 26)], z=7.4, mirror=False)
    s.cockpit(-24, 3.4, 8, col=C_GREEN)
    s.fin(9, 18, 32, 10, col=C_STEEL, top_col=C_GREEN, lean=2)
    s.engine(0, 34, 3.8, mirror=False)
    s.engine(6.5, 32, 2.6)
    ships.append(s)

    # 11: cruiser: two wing tiers, side pods, three engines, fins.
    s = Ship(C_CYAN, engine=C_CYAN)
    s.pair([(8, 2), (40, 14), (43, 24), (30, 26), (8, 28)], dihedral=0.12, color=C_STEEL,
           outline=C_CYAN, panel=PANEL)
    s.stripe([(10, 12), (38, 18), (38.5, 20), (10, 14.4)], z=1.0)
    s.gun(43, 6, 22, wd=1.4, z=1.6)
    s.pair([(7, -22), (19, -14), (21, -9), (8, -4)], z=1.2, dihedral=0.1,
           color=C_SILVER, outline=C_CYAN, olw=0.8)
    s.pod(24, -6, 28, 4.2, z=2.6, col=C_SILVER, er=3.0)
    s.stripe([(23.3, 0), (24.7, 0), (24.7, 22), (23.3, 22)], z=3.5, emissive=0.8)
    s.hull([(0, -44), (5, -34), (9, -18), (11.5, 4), (11, 28), (8, 34)], zt=7, top=C_WHITE,
           spine=(-14, 28, 2.2))
    s.gun(4.5, -36, -20, wd=1.0, z=7.3)
    s.cockpit(-26, 3.6, 8.5)
    s.fin(11, 18, 34, 11, col=C_STEEL, top_col=C_CYAN, lean=2.5)
    s.engine(0, 35, 4.0, mirror=False)
    s.engine(7.5, 33, 2.8)
    ships.append(s)

    # 12: the flagship: three wing tiers, twin pods, five engines, crown fins, core.
    s = Ship(C_CYAN, engine=C_CYAN, glow=C_CYAN)
    s.pair([(8, 6), (36, 12), (44, 20), (44, 27), (30, 28), (8, 30)], dihedral=0.12,
           color=C_STEEL, outline=C_CYAN, panel=PANEL)
    s.stripe([(24, 9), (42, 21), (42.3, 23), (24, 11.4)], z=1.0)
    s.gun(44, 10, 26, wd=1.3, z=1.6)
    s.pod(38, 2, 28, 3.0, z=2.6, col=C_SILVER, er=2.3)
    s.pair([(8, -14), (32, -4), (38, 6), (30, 10), (9, 10)], z=1.0, dihedral=0.11,
           color=C_SILVER, panel=PANEL_G)
    s.stripe([(10, -8), (30, -2), (30.4, 0), (10, -5.6)], z=1.6, col=C_GREEN)
    s.pair([(7, -28), (18, -22), (20, -17), (8, -16)], z=2.5, dihedral=0.08, color=C_STEEL,
           outline=C_CYAN, olw=0.7)
    s.pod(22, -18, 30, 4.4, z=2.8, col=C_SILVER, er=3.0)
    s.stripe([(21.3, -10), (22.7, -10), (22.7, 24), (21.3, 24)], z=3.7, emissive=0.8)
    s.hull([(0, -46), (5, -36), (9, -20), (12, 0), (12, 28), (9, 36)], zt=7.5, top=C_WHITE,
           spine=(-16, 30, 2.4))
    s.part(ellipse_pts(0, 8, 4.2, 5.5, 28), z=8.3, color=C_GREEN, emissive=1.0, grad=0.0)
    s.part(ellipse_pts(0, 8, 2.0, 3.0, 20), z=8.5, color=(0.9, 1, 0.95), emissive=1.0, grad=0.0)
    s.gun(4.8, -38, -22, wd=1.0, z=7.8)
    s.cockpit(-28, 3.4, 8)
    s.fin(12, 18, 36, 12, col=C_STEEL, top_col=C_CYAN, lean=3)
    s.engine(0, 37, 4.2, mirror=False)
    s.engine(8, 35, 3.0)
    ships.append(s)
    return ships


def make_ships():
    for n, ship in enumerate(ship_designs(), start=1):
        frames = []
        hull5 = None
        banks = [(i - 5) / 5.0 for i in range(11)]
        scale, offy = ship_fit(ship, banks)
        for i in range(11):
            img, hc = render_ship(ship, banks[i], scale, offy)
            frames.append(img)
            if i == 5:
                hull5 = hc
        ys, xs = np.nonzero(hull5 > 0.5)
        x0, x1, y0, y1 = xs.min(), xs.max() + 1, ys.min(), ys.max() + 1
        wd, ht = x1 - x0, y1 - y0
        ix, iy = int(round(wd * 0.16)), int(round(ht * 0.08))
        register_sprite(f"spr_PLAYER_{n:02d}", frames,
                        mask=box(x0 + ix, y0 + iy, wd - 2 * ix, ht - 2 * iy))


# ---------------------------------------------------------------------------
# Player effects and small items.
# ---------------------------------------------------------------------------

def make_shield():
    W = 140
    c = W / 2
    n = 8
    # Per-pixel hex grid distance, supersampled 4x.
    S = 4
    ys, xs = np.mgrid[0:W * S, 0:W * S].astype(np.float32)
    px = (xs + 0.5) / S - c
    py = (ys + 0.5) / S - c
    r = np.sqrt(px ** 2 + py ** 2)
    ang = np.arctan2(py, px)
    size = 6.0  # hex radius
    # axial coordinates of the hex that contains each point (pointy-top)
    qf = (math.sqrt(3) / 3 * px - 1.0 / 3 * py) / size
    rf = (2.0 / 3 * py) / size
    sf = -qf - rf
    qi, ri, si = np.round(qf), np.round(rf), np.round(sf)
    dq, dr, ds = np.abs(qi - qf), np.abs(ri - rf), np.abs(si - sf)
    m1 = (dq > dr) & (dq > ds)
    m2 = ~m1 & (dr > ds)
    qi = np.where(m1, -ri - si, qi)
    ri = np.where(m2, -qi - si, ri)
    hx = size * math.sqrt(3) * (qi + ri / 2.0)
    hy = size * 1.5 * ri
    lx, ly = np.abs(px - hx), np.abs(py - hy)
    # distance to the hex edge (apothem minus hex norm)
    hexn = np.maximum(lx, lx * 0.5 + ly * math.sqrt(3) / 2)
    edge = size * math.sqrt(3) / 2 - hexn
    lines = 1.0 - smoothstep(0.0, 0.9, edge)
    cell_id = (qi * 7.31 + ri * 3.17)
    R = 62.0
    band = smoothstep(R - 16, R - 2, r) * (1.0 - smoothstep(R - 0.5, R + 1.2, r))
    rim = np.exp(-((r - R + 0.6) ** 2) / (2 * 0.9 ** 2))
    inner = smoothstep(R - 30, R - 1, r) * (1.0 - smoothstep(R - 0.5, R + 1.0, r))

    def down(a):
        return a.reshape(W, S, W, S).mean(axis=(1, 3)).astype(np.float32)

    frames = []
    for i in range(n):
        ph = 2 * math.pi * i / n
        sweep = 0.35 + 0.65 * np.clip(0.5 + 0.5 * np.cos(3 * ang - ph), 0, 1) ** 2
        twinkle = 0.5 + 0.5 * np.sin(ph * 2 + cell_id * 2.3)
        cells = (1.0 - lines) * band * np.clip(twinkle - 0.55, 0, 1) * 0.9
        a = (lines * band * (0.18 + 0.75 * sweep) + rim * (0.5 + 0.5 * sweep)
             + inner * 0.10 + cells * 0.35)
        a = down(np.clip(a, 0, 1))
        img = new_img(W, W)
        g = blur(a, 2.0) * 0.55
        paint(img, (0.85, 0.97, 1.0), g)
        paint(img, (1.0, 1.0, 1.0), a)
        frames.append(img)
    register_sprite("spr_PLAYER_SHIELD", frames, mask=circle(70, 70, 60))


def make_player_bullet():
    W, H = 16, 36
    core = cov_poly(W, H, ellipse_pts(8, 18, 2.2, 12.5, 32))
    hot = cov_poly(W, H, ellipse_pts(8, 16.5, 1.1, 9.0, 24))
    img = glow_layer(core, (0.85, 0.95, 1.0), 2.2, 0.9)
    paint(img, (0.92, 0.97, 1.0), core)
    paint(img, (1.0, 1.0, 1.0), hot)
    register_sprite("spr_PLAYER_DISPARO", [img], mask=box(4, 4, 8, 28))


def make_particle_square():
    W = 64
    # A bright square core inside a soft glow of the same shape, so that trails and bursts
    # read as light rather than as flat tiles.
    core = blur(cov_poly(W, W, [(16, 16), (48, 16), (48, 48), (16, 48)]), 1.0)
    halo = blur(cov_poly(W, W, [(8, 8), (56, 8), (56, 56), (8, 56)]), 5.0)
    img = new_img(W, W)
    paint(img, (1, 1, 1), np.clip(halo * 0.45, 0, 1))
    paint(img, (1, 1, 1), np.clip(core * 1.02, 0, 1))
    register_sprite("spr_pt_square", [img])


def make_coin():
    W = 32
    c = W / 2
    R = 12.0
    T = 2.6  # coin thickness
    frames = []
    gold_rim = (1.0, 0.86, 0.32)
    gold_face = (1.0, 0.66, 0.12)
    gold_edge = (0.72, 0.40, 0.05)
    X, Y = grid(W, W)
    for i in range(8):
        a = math.pi * i / 8
        sx = math.cos(a)
        k = max(abs(sx), 0.06)
        e = T * math.sin(a)
        img = new_img(W, W)
        rx = R * k
        # edge band seen as the coin turns
        edge = np.maximum(cov_ellipse(W, W, c - e, c, rx, R),
                          cov_poly(W, W, [(c - e, c - R), (c, c - R), (c, c + R), (c - e, c + R)]))
        sil = np.maximum(edge, cov_ellipse(W, W, c, c, rx, R))
        over(img, glow_layer(sil, (1.0, 0.7, 0.15), 1.5, 0.6))
        paint(img, gold_edge, edge)
        face = cov_ellipse(W, W, c, c, rx, R)
        inner = cov_ellipse(W, W, c, c, rx * 0.74, R * 0.74)
        shade = 0.85 + 0.3 * np.clip(1 - (Y - (c - R)) / (2 * R), 0, 1)
        shade = shade * (0.75 + 0.25 * k)
        paint(img, np.asarray(gold_rim)[None, None] * shade[..., None], face)
        paint(img, np.asarray(gold_face)[None, None] * shade[..., None], inner)
        # emblem: a four-point star, squashed with the face
        star = []
        for j in range(8):
            t = math.pi * j / 4 - math.pi / 2
            rr = 6.4 if j % 2 == 0 else 2.0
            star.append((c + rr * math.cos(t) * k, c + rr * math.sin(t)))
        paint(img, (1.0, 0.97, 0.70), cov_poly(W, W, star))
        # a glint on the rim
        glint = cov_ellipse(W, W, c - rx * 0.45, c - R * 0.55, max(0.6, 1.6 * k), 1.3)
        paint(img, (1, 1, 0.9), glint * 0.9)
        frames.append(img)
    register_sprite("spr_Monedas", frames, mask=circle(16, 16, 13))


def heart_pts(cx, cy, scale, n=64):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x = 16 * math.sin(t) ** 3
        y = -(13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t))
        pts.append((cx + x * scale, cy + y * scale + 1.0 * scale))
    return pts


def make_shop_icons():
    W = 64
    c = W / 2
    X, Y = grid(W, W)
    frames = []
    for i in range(8):
        p = math.sin(2 * math.pi * i / 8)
        sc = 1.3 * (1 + 0.05 * p)
        img = new_img(W, W)
        body = cov_poly(W, W, heart_pts(c, c, sc))
        inner = cov_poly(W, W, heart_pts(c, c - 0.5, sc * 0.72))
        over(img, glow_layer(body, (1.0, 0.15, 0.45), 3.0 + 0.5 * p, 0.9 + 0.15 * p))
        t = np.clip((Y - (c - 14)) / 30, 0, 1)
        grad = np.stack([0.95 + 0 * t, 0.12 + 0.15 * (1 - t), 0.38 + 0.1 * (1 - t)], -1)
        paint(img, grad * (0.8 + 0.1 * p), body)
        paint(img, np.stack([1.0 + 0 * t, 0.35 + 0.25 * (1 - t), 0.6 + 0.15 * (1 - t)], -1), inner)
        rim = cov_line(W, W, heart_pts(c, c, sc), 1.3, closed=True) * np.clip(body * 3, 0, 1)
        paint(img, (1.0, 0.75, 0.88), rim)
        hl = cov_ellipse(W, W, c - 8 * sc / 1.3, c - 6 * sc / 1.3, 3.2, 2.2)
        paint(img, (1, 1, 1), hl * (0.75 + 0.15 * p))
        frames.append(img)
    register_sprite("spr_SHOP_VIDA", frames, mask=circle(32, 33, 20))

    frames = []
    shield_half = [(0, -21), (9, -17), (18, -16), (18, -2), (15, 9), (8, 17), (0, 22)]
    full = shield_half + [(-x, y) for x, y in reversed(shield_half[1:-1])]
    outer = [(c + x, c + y) for x, y in full]
    inner_pts = [(c + x * 0.68, c + y * 0.68 + 0.5) for x, y in full]
    body = cov_poly(W, W, outer)
    inner = cov_poly(W, W, inner_pts)
    for i in range(8):
        ph = i / 8.0
        img = new_img(W, W)
        over(img, glow_layer(body, (0.2, 0.85, 1.0), 2.6, 0.8))
        t = np.clip((Y - (c - 21)) / 43, 0, 1)
        paint(img, np.stack([0.05 + 0 * t, 0.30 + 0.2 * (1 - t), 0.55 + 0.2 * (1 - t)], -1), body)
        paint(img, np.stack([0.10 + 0 * t, 0.55 + 0.25 * (1 - t), 0.85 + 0.1 * (1 - t)], -1), inner)
        # a diagonal shimmer band sweeping across
        d = (X - c) * 0.7 + (Y - c) * 0.7
        pos = -40 + 80 * ph
        sh = np.exp(-((d - pos) ** 2) / (2 * 4.0 ** 2))
        paint(img, (0.85, 1.0, 1.0), sh * body * 0.55)
        rim = cov_line(W, W, outer, 1.6, closed=True) * np.clip(body * 3, 0, 1)
        paint(img, (0.6, 0.98, 1.0), rim)
        rim2 = cov_line(W, W, inner_pts, 0.9, closed=True)
        paint(img, (0.7, 1.0, 1.0), rim2 * (0.6 + 0.3 * math.sin(2 * math.pi * ph)))
        # a small hexagon emblem
        hexp = ellipse_pts(c, c - 0.5, 5.5, 5.5, 6, a0=math.pi / 6)
        paint(img, (0.9, 1.0, 1.0), cov_line(W, W, hexp, 1.2, closed=True))
        frames.append(img)
    register_sprite("spr_SHOP_SHIELD", frames, mask=circle(32, 32, 20))


def make_button():
    W, H = 300, 110
    x0, y0, x1, y1 = 14, 14, 286, 96
    rad = 28
    img_b, d = _ss_image(W, H)
    d.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS, y1 * SS], radius=rad * SS, fill=255)
    body = _down(img_b, W, H)
    img_o, d = _ss_image(W, H)
    d.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS, y1 * SS], radius=rad * SS, outline=255,
                        width=4 * SS)
    rim = _down(img_o, W, H)
    # The label stands above the button in the game; the button itself carries a forward
    # double chevron.
    img_t, d = _ss_image(W, H)
    cy = (y0 + y1) / 2
    for cx in (W / 2 - 22, W / 2 + 14):
        pts = [(cx - 14, cy - 24), (cx + 4, cy - 24), (cx + 26, cy), (cx + 4, cy + 24),
               (cx - 14, cy + 24), (cx + 8, cy)]
        d.polygon([(px * SS, py * SS) for px, py in pts], fill=255)
    text = _down(img_t, W, H)
    X, Y = grid(W, H)
    img = glow_layer(rim, (1, 1, 1), 3.0, 0.7)
    t = np.clip((Y - y0) / (y1 - y0), 0, 1)
    fill = (0.16 + 0.12 * (1 - t)) * body
    paint(img, (1, 1, 1), fill)
    paint(img, (1, 1, 1), rim)
    over(img, glow_layer(text, (1, 1, 1), 2.5, 0.45))
    paint(img, (1, 1, 1), text)
    register_sprite("spr_BOTON_NEXT", [img], mask=box(x0, y0, x1 - x0, y1 - y0))


# ---------------------------------------------------------------------------
# Enemy side.
# ---------------------------------------------------------------------------

def make_hazard():
    W = 28
    c = W / 2
    pts = []
    nsp = 6
    for j in range(nsp * 2):
        t = math.pi * j / nsp
        if j % 2 == 0:
            rr, tt = 11.2, t
        else:
            rr, tt = 4.3, t - 0.22  # swept blades
        pts.append((c + rr * math.cos(tt), c + rr * math.sin(tt)))
    star = cov_poly(W, W, pts)
    orb = cov_ellipse(W, W, c, c, 4.6, 4.6)
    core = cov_ellipse(W, W, c, c, 2.4, 2.4)
    img = glow_layer(np.maximum(star, orb), (1.0, 0.95, 0.85), 1.6, 0.8)
    paint(img, (0.96, 0.93, 0.88), star)
    paint(img, (1.0, 0.98, 0.95), orb)
    paint(img, (1, 1, 1), core)
    register_sprite("spr_NIVEL_Disparo", [img], mask=circle(14, 14, 10))


EN_W = 90
EN_C = EN_W / 2


def enemy_body(c, wave, extend=0.0):
    """Enemy A's body, light greys only (the game tints it). c: contraction 0..1,
    wave: tentacle phase, extend: extra reach of the relaxed pose."""
    W = EN_W
    cx, cy = EN_C, EN_C + 1.0
    rx = 23.5 * (1 - 0.13 * c + 0.04 * extend)
    ry = 26.0 * (1 + 0.05 * c)
    oy = cy - 1.5 * c
    X, Y = grid(W, W)

    def mantle(rxx, ryy, yoff=0.0):
        pts = []
        for i in range(64):
            t = 2 * math.pi * i / 64
            lob = 1.0 + 0.035 * math.cos(6 * t)                # scalloped rim
            px = rxx * math.sin(t) * lob * (1.0 - 0.18 * max(0.0, -math.cos(t)) ** 2)
            py = -ryy * math.cos(t) * lob + 3.0 * max(0.0, -math.cos(t)) ** 8
            pts.append((cx + px, oy + yoff + py))
        return pts

    # tentacles trail behind (up)
    tent = []
    for j, bx in enumerate((-13, -5, 5, 13)):
        L = (15.0 - 5.0 * c + 2.0 * extend) * (0.85 if abs(bx) > 8 else 1.0)
        spread = (1.0 - 0.6 * c + 0.3 * extend) * (0.28 * np.sign(bx) * (1 if abs(bx) > 8 else 0.5))
        line, wd = [], []
        for k in range(10):
            u = k / 9
            sway = 2.2 * math.sin(wave + j * 1.7 + u * 3.0) * u
            x = cx + bx * (1 - 0.1 * c) + spread * L * u + sway
            y = oy - ry * 0.78 - L * u
            line.append((x, y))
            wd.append(3.6 * (1 - u) + 0.8)
        tent.append(stroke_poly(line, wd))
    # limbs: three pairs, swept back when contracted, reaching forward when relaxed
    limbs = []
    for side in (1, -1):
        for k, base_a in enumerate((-38, 0, 36)):
            a0 = math.radians(base_a)
            bxp = cx + side * rx * 0.92 * math.cos(a0)
            byp = oy + ry * 0.80 * math.sin(a0)
            sweep = math.radians(-30 * c + 14 * extend + 8 * k)
            L = 15.0 - 2.5 * c + 1.5 * extend - (1.5 if k == 2 else 0)
            line, wd = [], []
            for m in range(8):
                u = m / 7
                ang = a0 + sweep + 0.85 * u   # curve forward
                x = bxp + side * L * u * math.cos(ang)
                y = byp + L * u * math.sin(ang)
                line.append((x, y))
                wd.append(4.6 * (1 - u) ** 0.8 + 0.8)
            limbs.append(stroke_poly(line, wd))

    img = new_img(W, W)
    tent_cov = cov_polys(W, W, tent)
    limb_cov = cov_polys(W, W, limbs)
    body_cov = cov_poly(W, W, mantle(rx, ry))
    sil = np.maximum.reduce([tent_cov, limb_cov, body_cov])
    over(img, glow_layer(sil, (1, 1, 1), 2.2, 0.45))
    paint(img, (0.74, 0.74, 0.74), tent_cov * 0.9)
    paint(img, (0.80, 0.80, 0.80), limb_cov)
    # limb joints
    for pl in limbs:
        n2 = len(pl) // 2
        x, y = pl[n2 // 2]
        xb, yb = pl[-1 - n2 // 2]
        paint(img, (0.55, 0.55, 0.55), cov_ellipse(W, W, (x + xb) / 2, (y + yb) / 2, 1.2, 1.2))
    # mantle with a soft top-left highlight
    d = np.sqrt(((X - (cx - 6)) / rx) ** 2 + ((Y - (oy - 9)) / ry) ** 2)
    val = np.clip(1.02 - 0.42 * d, 0.55, 1.0)
    paint(img, np.repeat(val[..., None], 3, -1), body_cov)
    # carapace segments across the back
    seg = []
    for k, f in enumerate((0.78, 0.56, 0.32)):
        arc = []
        for m in range(17):
            t = math.radians(-70 + 140 * m / 16)
            arc.append((cx + rx * f * 1.1 * math.sin(t), oy - ry * 0.1 - ry * f * math.cos(t)))
        seg.append(arc)
    for arc in seg:
        paint(img, (0.45, 0.45, 0.45), cov_line(W, W, arc, 1.1) * body_cov)
    paint(img, (0.5, 0.5, 0.5),
          cov_line(W, W, [(cx, oy - ry * 0.9), (cx, oy - ry * 0.15)], 1.0) * body_cov)
    # inner membrane ring (lighter), pulsing with the stroke
    memb = cov_poly(W, W, mantle(rx * 0.62, ry * 0.55, yoff=5.0))
    paint(img, (1, 1, 1), memb * (0.25 + 0.2 * c))
    # mouth at the front (down)
    my = oy + ry * 0.98
    mouth = cov_poly(W, W, [(cx - 4.5, my - 2.5), (cx + 4.5, my - 2.5), (cx + 2.0, my + 2.2),
                            (cx - 2.0, my + 2.2)])
    paint(img, (0.35, 0.35, 0.35), mouth)
    # rim light
    rim = cov_line(W, W, mantle(rx, ry), 0.9, closed=True) * np.clip(body_cov * 3, 0, 1)
    paint(img, (1, 1, 1), rim * 0.8)
    return img


def body_frames():
    frames = []
    for i in range(10):
        c = 0.5 - 0.5 * math.cos(2 * math.pi * i / 10)
        frames.append(enemy_body(c, 2 * math.pi * i / 10))
    frames.append(enemy_body(0.0, 0.4, extend=1.0))
    frames.append(enemy_body(0.0, 1.2, extend=1.3))
    return frames


def make_enemy_body():
    frames = body_frames()
    register_sprite("spr_ENEMIGO_A", frames, mask=circle(45, 45, 30))
    register_sprite("spr_ENEMIGO_A_Cuerpo", [frames[11].copy()], mask=circle(45, 45, 30))


def make_enemy_glow():
    W = 140
    X, Y = grid(W, W)
    r = np.sqrt((X - 70) ** 2 + (Y - 70) ** 2)
    a = np.exp(-(r ** 2) / (2 * 24.0 ** 2)) * (1 - smoothstep(50, 68, r)) * 0.95
    img = new_img(W, W)
    img[..., :3] = a[..., None]
    img[..., 3] = a
    register_sprite("spr_ENEMIGO_A_Glow", [img])


def head_plate(img, cx, cy, rx, ry, col, rim):
    W = img.shape[1]
    X, Y = grid(W, W)
    pts = []
    for i in range(48):
        t = 2 * math.pi * i / 48
        px = rx * math.sin(t) * (1.0 - 0.15 * max(0.0, -math.cos(t)))
        py = -ry * math.cos(t)
        pts.append((cx + px, cy + py))
    cov = cov_poly(W, W, pts)
    paint(img, (0.05, 0.0, 0.03), blur(cov, 1.2) * 0.6)
    d = np.sqrt(((X - cx + 3) / rx) ** 2 + ((Y - cy + 4) / ry) ** 2)
    sh = np.clip(1.15 - 0.55 * d, 0.45, 1.1)
    paint(img, np.asarray(col)[None, None] * sh[..., None], cov)
    paint(img, rim, cov_line(W, W, pts, 1.0, closed=True) * np.clip(cov * 3, 0, 1))
    return pts


def make_enemy_heads():
    W = EN_W
    cx, cy = EN_C, EN_C + 12.0
    n = 6
    XFORM[:] = [1.22, cx, cy]
    # 1: a single great green eye, blinking.
    frames = []
    openness = [1.0, 1.0, 0.9, 0.35, 0.08, 0.7]
    for i in range(n):
        img = new_img(W, W)
        head_plate(img, cx, cy, 13, 12, (0.55, 0.02, 0.18), (1.0, 0.2, 0.45))
        eye(img, cx, cy + 0.5, 7.5, 6.8, (0.25, 1.0, 0.3), openness[i], look=0.0, slit=True,
            glowc=(0.3, 1.0, 0.2))
        frames.append(img)
    register_sprite("spr_ENEMIGO_A_01", frames, mask=circle(45, 45, 30))

    # 2: twin cyan eyes looking around.
    frames = []
    looks = [0.0, 1.4, 1.4, 0.0, -1.4, -1.4]
    opens = [1.0, 1.0, 0.6, 1.0, 1.0, 0.15]
    for i in range(n):
        img = new_img(W, W)
        head_plate(img, cx, cy, 14, 11, (0.38, 0.02, 0.40), (1.0, 0.25, 0.85))
        for sx in (-1, 1):
            eye(img, cx + sx * 6.0, cy + 0.5, 4.2, 4.6, (0.2, 0.95, 1.0), opens[i], looks[i])
        frames.append(img)
    register_sprite("spr_ENEMIGO_A_02", frames, mask=circle(45, 45, 30))

    # 3: a magenta crest fanning back, tips pulsing.
    frames = []
    for i in range(n):
        ph = 2 * math.pi * i / n
        img = new_img(W, W)
        crest, tips = [], []
        for k in range(5):
            a = math.radians(-90 + (k - 2) * 24)
            L = 14 + (3 if k == 2 else 0) + 1.2 * math.sin(ph + k)
            bx, by = cx + 4 * math.cos(a), cy - 2 + 4 * math.sin(a)
            tx, ty = cx + (4 + L) * math.cos(a), cy - 2 + (4 + L) * math.sin(a)
            crest.append(stroke_poly([(bx, by), ((bx + tx) / 2, (by + ty) / 2), (tx, ty)],
                                     [5.5, 3.5, 0.8]))
            tips.append((tx, ty, 0.5 + 0.5 * math.sin(ph - k * 0.9)))
        ccov = cov_polys(W, W, crest)
        over(img, glow_layer(ccov, (1.0, 0.1, 0.8), 1.8, 0.9))
        dark_edge(img, ccov)
        paint(img, (0.95, 0.12, 0.75), ccov)
        paint(img, (1.0, 0.55, 0.95), cov_polys(W, W, [stroke_poly([p[0], p[1]], [1.2, 1.2])
                                                        for p in [(c[0], c[len(c) // 2 - 1])
                                                                  for c in crest]]) * ccov)
        for tx, ty, b in tips:
            tcov = cov_ellipse(W, W, tx, ty, 1.8, 1.8)
            over(img, glow_layer(tcov, (1.0, 0.4, 0.9), 1.5, 0.6 + 0.6 * b))
            paint(img, (1.0, 0.7 + 0.3 * b, 1.0), tcov)
        head_plate(img, cx, cy + 1, 11, 10, (0.45, 0.02, 0.32), (1.0, 0.2, 0.7))
        gl = 0.6 + 0.4 * math.sin(ph)
        for sx in (-1, 1):
            sl = cov_poly(W, W, [(cx + sx * 2.5, cy + 3), (cx + sx * 8.5, cy - 0.5),
                                 (cx + sx * 8, cy + 2.2), (cx + sx * 3, cy + 5)])
            over(img, glow_layer(sl, (1.0, 0.9, 0.1), 1.3, gl))
            paint(img, (1.0, 0.95, 0.3), sl)
        frames.append(img)
    register_sprite("spr_ENEMIGO_A_03", frames, mask=circle(45, 45, 30))

    # 4: yellow mandibles snapping at the front.
    frames = []
    for i in range(n):
        ph = 2 * math.pi * i / n
        op = 0.5 + 0.5 * math.cos(ph)
        img = new_img(W, W)
        mand = []
        for sx in (-1, 1):
            a0 = math.radians(90 - sx * (18 + 22 * op))
            line, wd = [], []
            for m in range(9):
                u = m / 8
                a = a0 + sx * 1.5 * u * (0.9 - 0.3 * op)
                r = 6 + 12 * u
                line.append((cx + sx * 4 + r * math.cos(a) * 0.9, cy + 4 + r * math.sin(a) * 0.85))
                wd.append(4.2 * (1 - u) + 0.8)
            mand.append(stroke_poly(line, wd))
        mcov = cov_polys(W, W, mand)
        over(img, glow_layer(mcov, (1.0, 0.8, 0.0), 1.6, 0.8))
        dark_edge(img, mcov)
        paint(img, (1.0, 0.84, 0.1), mcov)
        paint(img, (1.0, 1.0, 0.6), cov_polys(W, W, [stroke_poly(
            [(p[0] - 0.3, p[1] - 0.3) for p in m_[: len(m_) // 2][2:7]], [0.9] * 5) for m_ in mand]))
        head_plate(img, cx, cy, 12, 10, (0.60, 0.20, 0.0), (1.0, 0.75, 0.1))
        gl = 0.7 + 0.3 * math.sin(ph * 2)
        for ex, ey in ((-5, -2.5), (5, -2.5), (-3, 2), (3, 2)):
            ec = cov_ellipse(W, W, cx + ex, cy + ey, 1.7, 1.7)
            over(img, glow_layer(ec, (1.0, 0.1, 0.0), 1.2, gl))
            paint(img, (1.0, 0.15 + 0.3 * gl, 0.05), ec)
        frames.append(img)
    register_sprite("spr_ENEMIGO_A_04", frames, mask=circle(45, 45, 30))

    # 5: an amber crowned head with three glowing eyes.
    frames = []
    for i in range(n):
        ph = 2 * math.pi * i / n
        img = new_img(W, W)
        spikes = []
        for k in range(7):
            a = math.radians(-90 + (k - 3) * 27)
            L = 7 + (3 if k == 3 else (1.5 if k in (2, 4) else 0))
            bx, by = cx + 9.5 * math.cos(a), cy + 9.5 * math.sin(a) * 0.9
            tx, ty = cx + (9.5 + L) * math.cos(a), cy + (9.5 + L) * math.sin(a) * 0.9
            spikes.append([(bx - 2.6 * math.sin(a), by + 2.6 * math.cos(a)), (tx, ty),
                           (bx + 2.6 * math.sin(a), by - 2.6 * math.cos(a))])
        scov = cov_polys(W, W, spikes)
        gl = 0.65 + 0.35 * math.sin(ph)
        over(img, glow_layer(scov, (1.0, 0.55, 0.0), 1.8, 0.6 + 0.4 * gl))
        dark_edge(img, scov)
        paint(img, (1.0, 0.62, 0.08), scov)
        head_plate(img, cx, cy, 12.5, 11.5, (0.55, 0.18, 0.02), (1.0, 0.7, 0.15))
        band = cov_line(W, W, [(cx - 10, cy - 4), (cx, cy - 7.5), (cx + 10, cy - 4)], 1.6)
        paint(img, (1.0, 0.85, 0.3), band)
        paint(img, (1.0, 0.95, 0.6), cov_ellipse(W, W, cx, cy - 7.5, 1.8, 1.8))
        for k, (ex, ey, rr) in enumerate(((-5.5, 1.5, 2.8), (5.5, 1.5, 2.8), (0, 5.5, 2.2))):
            b = 0.6 + 0.4 * math.sin(ph + k * 2.1)
            eye(img, cx + ex, cy + ey, rr, rr * 0.8, (1.0, 0.45 + 0.35 * b, 0.0), 1.0,
                glowc=(1.0, 0.5, 0.0))
        frames.append(img)
    XFORM[:] = [1.0, 0.0, 0.0]
    register_sprite("spr_ENEMIGO_A_05", frames, mask=circle(45, 45, 30))

# ---------------------------------------------------------------------------
# Audio.
# ---------------------------------------------------------------------------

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


# ---- music -----------------------------------------------------------------

def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12.0)


TABLE_N = 2048


def wavetable(f, cutoff, kind="saw"):
    """One band-limited cycle with a gentle low-pass baked into the harmonics."""
    kmax = int(min(16000.0, SR / 2 - 1000) / f)
    kmax = max(1, min(kmax, TABLE_N // 2 - 1))
    k = np.arange(1, kmax + 1, dtype=np.float64)
    if kind == "saw":
        a = 1.0 / k
    elif kind == "square":
        a = np.where(k % 2 == 1, 1.0 / k, 0.0)
    elif kind == "pulse":
        a = np.abs(np.sin(np.pi * k * 0.25)) / k * 1.4
    elif kind == "tri":
        a = np.where(k % 2 == 1, 1.0 / k ** 2, 0.0) * (-1.0) ** ((k - 1) // 2) * 1.2
    else:
        a = (k == 1).astype(np.float64)
    a = a / np.sqrt(1.0 + (k * f / cutoff) ** 4)
    spectrum = np.zeros(TABLE_N // 2 + 1, np.complex128)
    spectrum[1:kmax + 1] = -1j * a * (TABLE_N / 2)
    return np.fft.irfft(spectrum, TABLE_N) * 0.6


def osc(table, f, n, phase0=0.0, vib=None):
    if vib is None:
        ph = phase0 + f * np.arange(n) / SR
    else:
        ph = phase0 + np.cumsum(f * vib) / SR
    ph = (ph % 1.0) * TABLE_N
    i = ph.astype(np.int64)
    fr = ph - i
    return table[i] * (1 - fr) + table[(i + 1) % TABLE_N] * fr


def adsr(n, gate_n, a, d, s, r):
    t = np.arange(n) / SR
    a = max(a, 1e-4)
    env = np.where(t < a, t / a, s + (1 - s) * np.exp(-(t - a) / max(d, 1e-4)))
    g = gate_n / SR
    at_gate = (g / a) if g < a else s + (1 - s) * math.exp(-(g - a) / max(d, 1e-4))
    rel = at_gate * np.exp(-(t - g) / max(r, 1e-4))
    return np.where(t < g, env, rel)


def pan_gains(p):
    ang = (p + 1) * math.pi / 4
    return math.cos(ang), math.sin(ang)


class Loop:
    """A stereo buffer of exactly one loop; anything that runs past the end wraps
    to the start, so the file loops without a seam."""

    def __init__(self, seconds):
        self.n = int(round(seconds * SR))
        self.buses = {}

    def bus(self, name):
        if name not in self.buses:
            self.buses[name] = np.zeros((self.n, 2))
        return self.buses[name]

    def add(self, name, sig, t, pan=0.0, gain=1.0):
        b = self.bus(name)
        start = int(round(t * SR)) % self.n
        sig = np.asarray(sig)
        if sig.ndim == 1:
            gl, gr = pan_gains(pan)
            sig = np.stack([sig * gl, sig * gr], 1)
        sig = sig * gain
        pos = 0
        while pos < sig.shape[0]:
            s = (start + pos) % self.n
            ln = min(sig.shape[0] - pos, self.n - s)
            b[s:s + ln] += sig[pos:pos + ln]
            pos += ln


def circ_conv(x, ir):
    """Circular convolution of a loop (n,2) with a stereo IR (m,2), m <= n."""
    n = x.shape[0]
    out = np.zeros_like(x)
    mono = x.mean(axis=1) if ir.shape[1] == 2 else None
    for c in range(2):
        src = mono if mono is not None else x[:, c]
        out[:, c] = np.fft.irfft(np.fft.rfft(src, n) * np.fft.rfft(ir[:, c], n), n)
    return out


def reverb_ir(seconds, rt60, seed, predelay=0.02, bright=2500.0):
    rng = np.random.default_rng(seed)
    n = int(seconds * SR)
    t = np.arange(n) / SR
    ir = np.zeros((n, 2))
    pd = int(predelay * SR)
    for c in range(2):
        noise = rng.standard_normal(n)
        lo = fft_filter(noise, hi=bright, order=1)
        hi = noise - lo
        e = lo * np.exp(-6.9 * t / rt60) + 0.5 * hi * np.exp(-6.9 * t / (rt60 * 0.35))
        e *= np.minimum(1.0, t / 0.015)
        ir[pd:, c] = e[: n - pd]
    return ir / np.sqrt((ir ** 2).sum() / 2)


def delay_ir(delay_s, feedback, repeats, pingpong=True):
    d = int(round(delay_s * SR))
    ir = np.zeros((d * repeats + 1, 2))
    for k in range(1, repeats + 1):
        g = feedback ** (k - 1)
        if pingpong:
            ir[k * d, (k + 1) % 2] = g
        else:
            ir[k * d, :] = g * 0.7
    return ir


def rms_db(x):
    return 20 * math.log10(np.sqrt(np.mean(x ** 2)) + 1e-12)


def set_rms(x, db):
    return x * (10 ** (db / 20.0) / (np.sqrt(np.mean(x ** 2)) + 1e-12))


def supersaw(f, n, cutoff, voices=5, detune=0.12, seed=0, kind="saw"):
    rng = np.random.default_rng(seed)
    tab = wavetable(f, cutoff, kind)
    left = np.zeros(n)
    right = np.zeros(n)
    for v in range(voices):
        off = (v - (voices - 1) / 2) / max(1, (voices - 1) / 2)
        fv = f * 2 ** (off * detune / 12.0)
        s = osc(tab, fv, n, rng.random())
        gl, gr = pan_gains(off * 0.8)
        left += s * gl
        right += s * gr
    return np.stack([left, right], 1) / math.sqrt(voices)


def pluck(f, n, gate, bright, dark, kind="saw", decay=0.12, phase=0.0, fenv=0.06):
    """A note whose brightness falls from 'bright' to 'dark' cutoff (filter envelope)."""
    tb = wavetable(f, bright, kind)
    td = wavetable(f, dark, kind)
    a = osc(tb, f, n, phase)
    b = osc(td, f, n, phase)
    t = np.arange(n) / SR
    k = np.exp(-t / fenv)
    s = b + (a - b) * k
    return s * adsr(n, gate, 0.003, decay, 0.35, 0.08)


def kick(seconds=0.42):
    n = int(seconds * SR)
    t = np.arange(n) / SR
    f = 52 + 130 * np.exp(-t / 0.03)
    x = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / 0.15)
    rng = np.random.default_rng(11)
    click = fft_filter(rng.standard_normal(n), lo=1500, hi=6000) * np.exp(-t / 0.005) * 0.35
    x = np.tanh(1.8 * (x + click)) / 1.5
    return fades(x, 0.001, 0.03)


def snare(seconds=0.32):
    n = int(seconds * SR)
    t = np.arange(n) / SR
    rng = np.random.default_rng(12)
    nz = fft_filter(rng.standard_normal(n), lo=900, hi=7500) * np.exp(-t / 0.09)
    tone = (np.sin(2 * np.pi * 185 * t) + 0.5 * np.sin(2 * np.pi * 330 * t)) * np.exp(-t / 0.045)
    x = nz * 0.55 + tone * 0.5
    return fades(x, 0.001, 0.04)


def hat(seconds, tau, seed=13):
    n = int(seconds * SR)
    t = np.arange(n) / SR
    rng = np.random.default_rng(seed)
    x = fft_filter(rng.standard_normal(n), lo=7000, hi=14000) * np.exp(-t / tau)
    return fades(x, 0.0005, 0.01)


def smooth_circ(x, win):
    """Moving average of a loop, wrapping around its ends."""
    win = max(1, int(win))
    xp = np.concatenate([x[-win:], x, x[:win]])
    c = np.cumsum(xp)
    h = win // 2
    out = (c[win + h:win + h + len(x)] - c[h:h + len(x)]) / win
    return out


def glue(mix, above_db, ratio):
    """A gentle bus compressor: levels more than above_db over the mix RMS are
    reduced by ratio. Zero-phase smoothing, wrapped, so the loop stays seamless."""
    p = (mix ** 2).mean(axis=1)
    level = np.sqrt(smooth_circ(p, 0.012 * SR))
    thr = np.sqrt(p.mean()) * 10 ** (above_db / 20.0)
    gain = np.where(level > thr, (level / thr) ** (1.0 / ratio - 1.0), 1.0)
    gain = smooth_circ(gain, 0.03 * SR)
    return mix * gain[:, None]


def render_music(loop, master_peak_db=-3.0, sat=1.2, comp=None):
    mix = np.zeros((loop.n, 2))
    for b in loop.buses.values():
        mix += b
    mix = fft_filter(mix, lo=30, order=2, circular=True)
    if comp:
        mix = glue(mix, *comp)
    mix = mix / np.max(np.abs(mix))
    mix = np.tanh(sat * mix) / math.tanh(sat)
    return norm_peak(mix, master_peak_db)


def encode_ogg(rel, x, quality=3):
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory() as td:
        wav = os.path.join(td, "music.wav")
        x16 = np.round(np.clip(x, -1, 1) * 32767).astype("<i2")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(SR)
            w.writeframes(x16.tobytes())
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", "1", "-o", path, wav],
                       check=True)


def music_menu():
    """Calm menu loop: A minor, 90 BPM, 12 bars (3 x Am7 - Fmaj7 - Cadd9 - G6), 32 s."""
    bpm = 90.0
    beat = 60.0 / bpm
    bar = 4 * beat
    bars = 12
    L = Loop(bars * bar)
    chords = [
        ([57, 60, 64, 67], 45, [69, 72, 76, 79, 81]),   # Am7
        ([53, 57, 60, 64], 41, [65, 69, 72, 76, 77]),   # Fmaj7
        ([55, 60, 62, 64], 48, [67, 72, 74, 76, 79]),   # Cadd9
        ([55, 59, 62, 67], 43, [67, 71, 74, 79, 83]),   # G
    ]
    seed = 1000
    for b in range(bars):
        pad, root, arp = chords[b % 4]
        t0 = b * bar
        # pad: soft detuned saws with a slow swell, low-passed
        n = int((bar + 2.2) * SR)
        gate = int(bar * SR)
        for m in pad:
            seed += 1
            s = supersaw(midi_hz(m), n, 2200.0, voices=5, detune=0.14, seed=seed)
            env = adsr(n, gate, 0.9, 1.5, 0.8, 1.1)
            L.add("pad", s * env[:, None], t0)
        # bass: round and soft
        pattern = [(0.0, 1.5, 0), (1.5, 1.0, 12), (2.5, 0.5, 0), (3.0, 1.0, 7 if b % 4 != 3 else 0)]
        for (bt, dur, iv) in pattern:
            f = midi_hz(root + iv)
            n = int((dur * beat + 0.4) * SR)
            g = int(dur * beat * 0.92 * SR)
            s = pluck(f, n, g, 1100, 380, "saw", decay=0.3, fenv=0.12) * 0.7
            s += 0.8 * osc(wavetable(f / 2, 200, "sine"), f / 2, n) * adsr(n, g, 0.01, 0.4, 0.7, 0.12)
            L.add("bass", s, t0 + bt * beat)
        # arpeggio: 16ths, gentle pluck, with a ping-pong echo (added below)
        pats = [[0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1],
                [0, 2, 1, 3, 2, 4, 3, 1, 0, 2, 1, 3, 2, 4, 3, 2],
                [0, 1, 2, 3, 4, 2, 3, 1, 2, 0, 1, 2, 3, 4, 3, 1]]
        pat = pats[b // 4]
        for st in range(16):
            m = arp[pat[st]]
            f = midi_hz(m)
            vel = 0.8 if st % 4 == 0 else (0.6 if st % 2 == 0 else 0.5)
            n = int(round(0.5 * SR))
            s = pluck(f, n, int(round(0.09 * SR)), 4200, 1100, "saw", decay=0.12, phase=0.0, fenv=0.05)
            L.add("arp", s * vel, t0 + st * beat / 4, pan=0.25 * math.sin(st * 0.9 + b))
        # shaker: very soft 8ths
        for st in range(8):
            vel = 0.5 if st % 2 == 0 else 1.0
            L.add("shaker", hat(0.12, 0.03, seed=21) * vel, t0 + (st + 0.0) * beat / 2,
                  pan=0.3 if st % 2 else -0.3)

    # bell melody over the second and third passes
    A4, B4, C5, D5, E5, F5, G5, A5, B5, C6 = 69, 71, 72, 74, 76, 77, 79, 81, 83, 84
    mel = [
        # pass 2 (bars 4-7)
        (4, 0, 1.5, E5), (4, 1.5, 0.5, D5), (4, 2, 1, C5), (4, 3, 1, E5),
        (5, 0, 2, A5), (5, 2, 1, G5), (5, 3, 1, E5),
        (6, 0, 1.5, G5), (6, 1.5, 0.5, E5), (6, 2, 2, D5),
        (7, 0, 1, D5), (7, 1, 1, B4), (7, 2, 2, D5),
        # pass 3 (bars 8-11)
        (8, 0, 1.5, A5), (8, 1.5, 0.5, G5), (8, 2, 2, E5),
        (9, 0, 1, F5), (9, 1, 1, E5), (9, 2, 2, C5),
        (10, 0, 1.5, E5), (10, 1.5, 0.5, G5), (10, 2, 2, C6),
        (11, 0, 1, B5), (11, 1, 1, G5), (11, 2, 1, D5), (11, 3, 1, E5),
    ]
    for (bb, bt, dur, m) in mel:
        f = midi_hz(m)
        n = int((dur * beat + 1.2) * SR)
        t = np.arange(n) / SR
        idx = 1.4 * np.exp(-t / 0.25)
        mod = np.sin(2 * np.pi * f * 2.0 * t) * idx
        s = np.sin(2 * np.pi * f * t + mod) * adsr(n, int(dur * beat * SR), 0.006, 0.5, 0.45, 0.6)
        s += 0.25 * np.sin(2 * np.pi * f * 2 * t) * np.exp(-t / 0.3)
        L.add("bell", s, bb * bar + bt * beat, pan=0.1)

    # levels and effects (all circular, so reverb and echo tails wrap)
    L.buses["pad"] = set_rms(L.buses["pad"], -20)
    L.buses["bass"] = set_rms(fft_filter(L.buses["bass"], hi=900, circular=True), -20)
    arp = set_rms(fft_filter(L.buses["arp"], lo=200, hi=6000, circular=True), -24)
    echo = circ_conv(arp, delay_ir(beat * 0.75, 0.45, 8))
    L.buses["arp"] = arp + fft_filter(echo, hi=2500, circular=True) * 0.55
    L.buses["bell"] = set_rms(L.buses["bell"], -24)
    L.buses["shaker"] = set_rms(L.buses["shaker"], -34)
    send = L.buses["pad"] * 0.5 + L.buses["arp"] * 0.6 + L.buses["bell"] * 0.9
    L.buses["verb"] = circ_conv(send, reverb_ir(3.5, 3.2, 31, 0.03, 2200)) * 0.45
    return render_music(L, -3.0, 1.1, comp=(2.0, 2.0)), L.n


def music_level():
    """Action loop: D minor, 120 BPM, 16 bars (2 x Dm Bb F C Dm Bb C A), 32 s."""
    bpm = 120.0
    beat = 60.0 / bpm
    bar = 4 * beat
    bars = 16
    L = Loop(bars * bar)
    prog = [
        (38, [62, 65, 69], [74, 77, 81, 86]),   # Dm
        (34, [62, 65, 70], [70, 74, 77, 82]),   # Bb
        (41, [60, 65, 69], [72, 77, 81, 84]),   # F
        (36, [60, 64, 67], [72, 76, 79, 84]),   # C
        (38, [62, 65, 69], [74, 77, 81, 86]),   # Dm
        (34, [62, 65, 70], [70, 74, 77, 82]),   # Bb
        (36, [60, 64, 67], [72, 76, 79, 84]),   # C
        (33, [61, 64, 69], [73, 76, 81, 85]),   # A
    ]
    K, S = kick(), snare()
    CH, OH = hat(0.08, 0.018, 13), hat(0.3, 0.09, 14)
    seed = 2000
    for b in range(bars):
        root, chord, arp = prog[b % 8]
        t0 = b * bar
        # drums
        for bt in range(4):
            L.add("kick", K, t0 + bt * beat)
        L.add("snare", S, t0 + 1 * beat, pan=0.05)
        L.add("snare", S, t0 + 3 * beat, pan=0.05)
        for st in range(16):
            if st % 4 == 2:
                L.add("hats", OH, t0 + st * beat / 4, pan=0.25, gain=0.55)
            else:
                L.add("hats", CH, t0 + st * beat / 4, pan=-0.2 if st % 2 else 0.15,
                      gain=0.75 if st % 2 == 0 else 0.45)
        if b % 8 == 7:  # a snare run into the next phrase
            for k, st in enumerate((12, 13, 14, 15)):
                L.add("snare", S, t0 + st * beat / 4, gain=0.35 + 0.15 * k, pan=-0.1 + 0.07 * k)
        # driving 8th-note bass with octave jumps
        for st in range(8):
            iv = 12 if st in (3, 7) else 0
            f = midi_hz(root - 12 + iv + 12)
            n = int(round(0.3 * SR))
            s = pluck(f, n, int(round(0.2 * SR)), 2400, 420, "saw", decay=0.12, fenv=0.05)
            s += 0.5 * osc(wavetable(f, 150, "sine"), f, n) * adsr(n, int(round(0.2 * SR)), 0.004, 0.2, 0.8, 0.04)
            L.add("bass", s, t0 + st * beat / 2)
        # chord stabs on the off-beats
        for st in (2, 6, 10, 14):
            n = int(round(0.35 * SR))
            acc = np.zeros((n, 2))
            for m in chord:
                seed += 1
                s = supersaw(midi_hz(m), n, 2600, voices=3, detune=0.10, seed=seed)
                tb = np.arange(n) / SR
                acc += s * (adsr(n, int(round(0.11 * SR)), 0.002, 0.08, 0.3, 0.07))[:, None] \
                    * (0.4 + 0.6 * np.exp(-tb / 0.04))[:, None]
            L.add("stabs", acc, t0 + st * beat / 4)
        # chip arpeggio, 16ths
        up = [0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 2, 1, 3]
        for st in range(16):
            f = midi_hz(arp[up[st]])
            n = int(round(0.2 * SR))
            s = pluck(f, n, int(round(0.07 * SR)), 5000, 1600, "pulse", decay=0.06, fenv=0.04)
            L.add("arp", s * (0.9 if st % 4 == 0 else 0.65), t0 + st * beat / 4,
                  pan=0.35 if st % 2 else -0.35)
        # pad underneath
        n = int((bar + 0.8) * SR)
        for m in chord:
            seed += 1
            s = supersaw(midi_hz(m), n, 1100, voices=4, detune=0.15, seed=seed)
            L.add("pad", s * adsr(n, int(bar * SR), 0.25, 0.8, 0.8, 0.4)[:, None], t0)

    # lead melody over the second phrase (bars 8-15)
    A5, Bb5, C6, D6, E6, F6, G6, F5, D5, G5, Cs6 = 81, 82, 84, 86, 88, 89, 91, 77, 74, 79, 85
    mel = [
        (8, 0, 1, A5), (8, 1, 0.5, F5), (8, 1.5, 0.5, A5), (8, 2, 1.5, D6), (8, 3.5, 0.5, C6),
        (9, 0, 1.5, Bb5), (9, 1.5, 0.5, A5), (9, 2, 1, F5), (9, 3, 1, D5),
        (10, 0, 1, C6), (10, 1, 0.5, A5), (10, 1.5, 0.5, C6), (10, 2, 1.5, F6), (10, 3.5, 0.5, E6),
        (11, 0, 1, E6), (11, 1, 1, D6), (11, 2, 1, C6), (11, 3, 1, G5),
        (12, 0, 1, A5), (12, 1, 1, D6), (12, 2, 1, F6), (12, 3, 0.5, E6), (12, 3.5, 0.5, D6),
        (13, 0, 1.5, D6), (13, 1.5, 0.5, C6), (13, 2, 1, Bb5), (13, 3, 1, F5),
        (14, 0, 1, G5), (14, 1, 1, C6), (14, 2, 2, E6),
        (15, 0, 1.5, E6), (15, 1.5, 0.5, Cs6), (15, 2, 2, A5),
    ]
    for (bb, bt, dur, m) in mel:
        f = midi_hz(m - 12)
        n = int((dur * beat + 0.35) * SR)
        t = np.arange(n) / SR
        vib = 1.0 + 0.006 * np.sin(2 * np.pi * 5.5 * t) * np.minimum(1.0, t / 0.25)
        tab = wavetable(f, 2600, "saw")
        s = osc(tab, f, n, 0.0, vib) + 0.7 * osc(tab, f * 1.004, n, 0.37, vib)
        s = np.tanh(1.6 * s) * adsr(n, int(dur * beat * 0.95 * SR), 0.01, 0.3, 0.7, 0.12)
        L.add("lead", s, bb * bar + bt * beat)

    # a noise swell leading back to the top of the loop
    n = int(bar * SR)
    t = np.arange(n) / SR
    rng = np.random.default_rng(55)
    sw = fft_filter(rng.standard_normal(n), lo=2000, hi=9000) * (t / (bar)) ** 3
    L.add("swell", np.stack([sw, np.roll(sw, 300)], 1), (bars - 1) * bar)

    # side-chain pump from the four-on-the-floor kick
    per = int(round(beat * SR))
    tt = np.arange(L.n) % per / SR
    duck = 1.0 - 0.55 * np.minimum(1.0, tt / 0.006) * np.exp(-tt / 0.13)
    duck = np.minimum(1.0, duck + (tt < 0.006) * 0.0)
    duck2 = duck[:, None]

    B = L.buses
    B["kick"] = set_rms(B["kick"], -16)
    B["snare"] = set_rms(B["snare"], -20)
    B["hats"] = set_rms(B["hats"], -27)
    B["bass"] = set_rms(fft_filter(B["bass"], lo=40, hi=2500, circular=True), -18) * duck2
    B["stabs"] = set_rms(fft_filter(B["stabs"], lo=250, circular=True), -23) * duck2
    arp = set_rms(fft_filter(B["arp"], lo=300, hi=6000, circular=True), -25)
    echo = circ_conv(arp, delay_ir(beat * 0.75, 0.35, 6))
    B["arp"] = arp + fft_filter(echo, hi=3000, circular=True) * 0.45
    B["pad"] = set_rms(B["pad"], -26) * duck2
    lead = set_rms(fft_filter(B["lead"], hi=4500, circular=True), -20)
    lecho = circ_conv(lead, delay_ir(beat * 0.5, 0.3, 4))
    B["lead"] = lead + fft_filter(lecho, hi=2500, circular=True) * 0.35
    B["swell"] = set_rms(B["swell"], -36)
    send = B["snare"] * 0.6 + B["lead"] * 0.5 + B["stabs"] * 0.4 + B["pad"] * 0.3
    B["verb"] = circ_conv(send, reverb_ir(2.2, 1.8, 41, 0.02, 3000)) * 0.35
    return render_music(L, -3.0, 1.4, comp=(3.0, 3.0)), L.n


def make_music():
    for name, fn in (("snd_musica_menu", music_menu), ("snd_musica_nivel", music_level)):
        x, n = fn()
        rel = f"sounds/{name}.ogg"
        encode_ogg(rel, x)
        MANIFEST["sounds"][name] = {"file": rel, "seconds": round(n / SR, 6)}


# ---------------------------------------------------------------------------
# Fonts.
# ---------------------------------------------------------------------------

def make_fonts():
    d = os.path.join(ASSETS, "fonts")
    os.makedirs(d, exist_ok=True)
    for f in ("Play-Bold.ttf", "Play-Regular.ttf"):
        shutil.copyfile(os.path.join(FONT_SRC, f), os.path.join(d, f))
    shutil.copyfile(FONT_LICENSE_SRC, os.path.join(d, "LICENSE-Play.txt"))
    for size in (20, 30, 40):
        MANIFEST["fonts"][f"fnt_{size}_unicode"] = {"file": "fonts/Play-Bold.ttf", "size": size}


# ---------------------------------------------------------------------------
# Self-check: every manifest entry exists and matches its description.
# ---------------------------------------------------------------------------

def ogg_samples(path):
    data = open(path, "rb").read()
    pos = data.rfind(b"OggS")
    return int.from_bytes(data[pos + 6:pos + 14], "little")


# What the game asks for: sprite name -> (frames, cell width, cell height).
EXPECTED_SPRITES = {
    "spr_bg_fondo_01": (1, 900, 1280), "spr_bg_fondo_02": (1, 900, 1280),
    "spr_bg_fondo_03": (1, 900, 1280), "spr_bg_estrellas": (1, 900, 1280),
    "spr_PLAYER_SHIELD": (8, 140, 140), "spr_PLAYER_DISPARO": (1, 16, 36),
    "spr_pt_square": (1, 64, 64), "spr_Monedas": (8, 32, 32), "spr_SHOP_VIDA": (8, 64, 64),
    "spr_SHOP_SHIELD": (8, 64, 64), "spr_BOTON_NEXT": (1, 300, 110),
    "spr_NIVEL_Disparo": (1, 28, 28), "spr_ENEMIGO_A": (12, 90, 90),
    "spr_ENEMIGO_A_Glow": (1, 140, 140), "spr_ENEMIGO_A_Cuerpo": (1, 90, 90),
}
EXPECTED_SPRITES.update({f"spr_PLAYER_{i:02d}": (11, 96, 96) for i in range(1, 13)})
EXPECTED_SPRITES.update({f"spr_ENEMIGO_A_{i:02d}": (6, 90, 90) for i in range(1, 6)})
EXPECTED_SPRITES.update({
    "spr_ENEMIGO_B_Cuerpo": (1, 100, 100), "spr_ENEMIGO_B_Glow": (1, 150, 150),
    "spr_ENEMIGO_C_Disparo": (4, 28, 28), "spr_ENEMIGO_C_Glow": (1, 150, 150),
    "spr_BOSS_ALAS_001": (8, 170, 150), "spr_BOSS_A_Glow": (1, 260, 260),
    "spr_BOSS_A_Disparo": (1, 32, 32)})
EXPECTED_SPRITES.update({f"spr_ENEMIGO_B_{i:02d}": (8, 100, 100) for i in range(1, 6)})
EXPECTED_SPRITES.update({f"spr_ENEMIGO_C_{i:02d}": (8, 90, 90) for i in range(1, 6)})
EXPECTED_SPRITES.update({f"spr_BOSS_CUERPO_{i:03d}": (6, 180, 180) for i in range(1, 10)})


def _circle(x, y, r):
    return {"shape": "circle", "x": x, "y": y, "r": r}


def _box(x, y, w, h):
    return {"shape": "box", "x": x, "y": y, "w": w, "h": h}


# Where the game code relies on a sprite's origin and mask: name -> (origin, mask).
EXPECTED_GEOMETRY = {
    "spr_ENEMIGO_B_Cuerpo": ([50, 50], _circle(50, 50, 34)),
    "spr_ENEMIGO_B_Glow": ([75, 75], _box(0, 0, 150, 150)),
    "spr_ENEMIGO_C_Disparo": ([14, 14], _circle(14, 14, 10)),
    "spr_ENEMIGO_C_Glow": ([75, 75], _box(0, 0, 150, 150)),
    "spr_BOSS_ALAS_001": ([20, 75], _box(20, 35, 140, 80)),
    "spr_BOSS_A_Glow": ([130, 130], _box(0, 0, 260, 260)),
    "spr_BOSS_A_Disparo": ([16, 16], _circle(16, 16, 11)),
}
EXPECTED_GEOMETRY.update({f"spr_ENEMIGO_B_{i:02d}": ([50, 50], _circle(50, 50, 34))
                          for i in range(1, 6)})
EXPECTED_GEOMETRY.update({f"spr_ENEMIGO_C_{i:02d}": ([45, 45], _circle(45, 45, 30))
                          for i in range(1, 6)})
EXPECTED_GEOMETRY.update({f"spr_BOSS_CUERPO_{i:03d}": ([90, 90], _circle(90, 90, 62))
                          for i in range(1, 10)})
EXPECTED_SOUNDS = ["snd_click", "snd_cannon_disparo", "snd_player_disparo", "snd_explosion",
                   "snd_monedas", "snd_musica_menu", "snd_musica_nivel", "snd_enemigo_b_disparo",
                   "snd_enemigo_c_disparo", "snd_enemigo_c_destroy", "snd_boss_disparo"]

# Every effect (a WAV) is short, below clipping, audible, and has a spectrum with shape:
# seconds, peak dBFS, RMS dBFS and spectral flatness limits.
EFFECT_MAX_SECONDS = 1.0
EFFECT_MAX_PEAK_DB = -1.0
EFFECT_MIN_RMS_DB = -40.0
EFFECT_MAX_FLATNESS = 0.3
EXPECTED_FONTS = {"fnt_20_unicode": 20, "fnt_30_unicode": 30, "fnt_40_unicode": 40}


def verify(assets=None):
    assets = assets or ASSETS
    errors = []
    with open(os.path.join(assets, "manifest.json")) as f:
        man = json.load(f)
    for name, (fr, w, h) in EXPECTED_SPRITES.items():
        s = man["sprites"].get(name)
        if s is None:
            errors.append(f"{name}: not in the manifest")
        elif (s["frames"], s["width"], s["height"]) != (fr, w, h):
            errors.append(f"{name}: {s['frames']} frames of {s['width']}x{s['height']}, "
                          f"expected {fr} of {w}x{h}")
    for name, (origin, mask) in EXPECTED_GEOMETRY.items():
        s = man["sprites"].get(name)
        if s is not None and (s["origin"], s["mask"]) != (origin, mask):
            errors.append(f"{name}: origin {s['origin']} mask {s['mask']}, "
                          f"expected {origin} {mask}")
    for name in EXPECTED_SOUNDS:
        if name not in man["sounds"]:
            errors.append(f"{name}: not in the manifest")
    for name, size in EXPECTED_FONTS.items():
        if man["fonts"].get(name, {}).get("size") != size:
            errors.append(f"{name}: missing or not size {size}")
    for name, s in man["sprites"].items():
        path = os.path.join(assets, s["file"])
        if not os.path.isfile(path):
            errors.append(f"{name}: missing {s['file']}")
            continue
        im = Image.open(path)
        if im.mode != "RGBA":
            errors.append(f"{name}: mode {im.mode}, expected RGBA")
        if im.size != (s["frames"] * s["width"], s["height"]):
            errors.append(f"{name}: size {im.size} != {s['frames']} x {s['width']} by {s['height']}")
        m = s["mask"]
        if m["shape"] == "box":
            ok = 0 <= m["x"] and 0 <= m["y"] and m["x"] + m["w"] <= s["width"] and \
                m["y"] + m["h"] <= s["height"] and m["w"] > 0 and m["h"] > 0
        else:
            ok = m["r"] > 0 and 0 <= m["x"] - m["r"] and m["x"] + m["r"] <= s["width"] and \
                0 <= m["y"] - m["r"] and m["y"] + m["r"] <= s["height"]
        if not ok:
            errors.append(f"{name}: mask outside the frame {m}")
        a = np.asarray(im)[..., 3]
        for i in range(s["frames"]):
            if a[:, i * s["width"]:(i + 1) * s["width"]].max() == 0:
                errors.append(f"{name}: frame {i} is empty")
    for name, s in man["sounds"].items():
        path = os.path.join(assets, s["file"])
        if not os.path.isfile(path):
            errors.append(f"{name}: missing {s['file']}")
            continue
        if path.endswith(".wav"):
            with wave.open(path) as w:
                secs = w.getnframes() / w.getframerate()
                if w.getsampwidth() != 2 or w.getframerate() != SR:
                    errors.append(f"{name}: not 16-bit {SR} Hz")
                x = np.frombuffer(w.readframes(w.getnframes()), "<i2")
            errors += effect_errors(name, secs, x)
        else:
            secs = ogg_samples(path) / SR
        if abs(secs - s["seconds"]) > 1e-4:
            errors.append(f"{name}: plays {secs:.6f} s, manifest says {s['seconds']}")
    for name, s in man["fonts"].items():
        if not os.path.isfile(os.path.join(assets, s["file"])):
            errors.append(f"{name}: missing {s['file']}")
    errors += check_paths(man.get("paths", {}))
    return errors


def effect_errors(name, secs, samples):
    errors = []
    if secs >= EFFECT_MAX_SECONDS:
        errors.append(f"{name}: an effect of {secs:.2f} s (under {EFFECT_MAX_SECONDS} s expected)")
    if np.abs(samples.astype(np.int32)).max() >= 32767:
        errors.append(f"{name}: clips")
    peak, rms, flat, _ = spectrum_stats(samples / 32768.0)
    if peak > EFFECT_MAX_PEAK_DB:
        errors.append(f"{name}: peaks at {peak:.1f} dBFS (at most {EFFECT_MAX_PEAK_DB})")
    if rms < EFFECT_MIN_RMS_DB:
        errors.append(f"{name}: all but silent ({rms:.1f} dBFS RMS)")
    if flat > EFFECT_MAX_FLATNESS:
        errors.append(f"{name}: a spectrum as flat as noise ({flat:.2f})")
    return errors


def main():
    os.makedirs(ASSETS, exist_ok=True)
    if sys.argv[1:2] == ["--check"]:  # verify assets (default: ours) without rebuilding
        errors = verify(sys.argv[2] if len(sys.argv) > 2 else None)
        for e in errors:
            print("[error]", e)
        print("[check]", "FAILED" if errors else "ok")
        return 1 if errors else 0
    if sys.argv[1:2] == ["--paths-preview"]:  # draw the manifest's paths onto one picture
        if len(sys.argv) != 3:
            print("usage: gen_assets.py --paths-preview OUT.png")
            return 2
        with open(os.path.join(ASSETS, "manifest.json")) as f:
            preview(sys.argv[2], json.load(f).get("paths", {}))
        print("[preview]", sys.argv[2])
        return 0
    only = set(sys.argv[1:])

    def want(k):
        return not only or k in only

    steps = [("fonts", make_fonts), ("backgrounds", make_backgrounds), ("ships", make_ships),
             ("shield", make_shield), ("bullet", make_player_bullet),
             ("square", make_particle_square), ("coin", make_coin), ("shop", make_shop_icons),
             ("button", make_button), ("hazard", make_hazard), ("enemy", make_enemy_body),
             ("glow", make_enemy_glow), ("heads", make_enemy_heads), ("enemy_b", make_enemy_b),
             ("enemy_c", make_enemy_c), ("boss", make_bosses), ("sfx", make_sfx),
             ("enemy_sfx", make_enemy_sfx), ("music", make_music), ("paths", make_paths)]
    man_path = os.path.join(ASSETS, "manifest.json")
    if only and os.path.isfile(man_path):  # partial rebuild keeps the other entries
        with open(man_path) as f:
            old = json.load(f)
        for k in MANIFEST:
            MANIFEST[k].update(old.get(k, {}))
    for key, fn in steps:
        if want(key):
            print(f"[gen] {key}", flush=True)
            fn()
    out = {k: dict(sorted(v.items())) for k, v in MANIFEST.items()}
    write_manifest(man_path, out)
    for w in WARNINGS:
        print("[warn]", w)
    errors = verify()
    for e in errors:
        print("[error]", e)
    total = 0
    for dp, _, fs in os.walk(ASSETS):
        total += sum(os.path.getsize(os.path.join(dp, f)) for f in fs)
    print(f"[gen] {len(out['sprites'])} sprites, {len(out['sounds'])} sounds, "
          f"{len(out['fonts'])} fonts, {total / 1e6:.2f} MB")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
