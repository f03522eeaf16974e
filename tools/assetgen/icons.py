"""The desktop icon: the starter ship, nose up, on a dark rounded square of deep space, drawn
afresh at each size the desktop asks for (packaging/icons/<size>.png). The browser build's
home-screen icons go to packaging/icons/web/: the same icon at 192 and 512 px, and a maskable
one at each (maskable-<size>.png), where space fills the whole square and the ship stays well
inside the central circle that every launcher's mask keeps.
"""

import os
import random

import numpy as np
from PIL import Image

from .core import ROOT, blur, cov_ellipse, cov_rrect, grid, new_img, over, paint, to_rgba8
from .ships import SHIP_BANKS, render_ship, ship_designs, ship_fit

ICONS = os.path.join(ROOT, "packaging", "icons")
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
WEB_ICONS = os.path.join(ICONS, "web")
WEB_ICON_SIZES = (192, 512)
# A launcher may cut a maskable icon down to the circle of this radius (a share of the side)
# about its centre; the ship is drawn smaller, so that it and its shadow stay inside.
MASK_SAFE_RADIUS = 0.40
MASK_SHIP_GROW = 0.80

SPACE_TOP = (0.09, 0.07, 0.22)
SPACE_BOTTOM = (0.02, 0.02, 0.07)
NEBULA_VIOLET = (0.36, 0.20, 0.62)
NEBULA_BLUE = (0.16, 0.28, 0.72)
RIM = (0.45, 0.80, 1.00)


def tile(n, full=False):
    """The rounded square and its coverage: space darkening downward, a violet and blue
    nebula behind the ship, stars where the size has room for them, a faint cool rim.
    full: space to the edges of the square, with no rim (the maskable icon's background)."""
    inset = 0.0 if full else max(0.5, n / 32)
    x0, x1 = inset, n - inset
    rad = (x1 - x0) * 0.22
    cov = np.ones((n, n), np.float32) if full else cov_rrect(n, n, x0, x0, x1, x1, rad)
    X, Y = grid(n, n)
    t = np.clip((Y - x0) / (x1 - x0), 0, 1)[..., None]
    rgb = np.asarray(SPACE_TOP, np.float32) * (1 - t) + np.asarray(SPACE_BOTTOM, np.float32) * t
    img = new_img(n, n)
    paint(img, rgb, cov)
    for (cx, cy, r, col, k) in ((0.42, 0.38, 0.34, NEBULA_VIOLET, 0.55),
                                (0.60, 0.62, 0.30, NEBULA_BLUE, 0.45)):
        d2 = ((X / n - cx) ** 2 + (Y / n - cy) ** 2) / (r * r)
        paint(img, col, np.exp(-d2 * 1.6) * k * cov)
    if n >= 64:
        rng = random.Random(7)
        stars = np.zeros((n, n), np.float32)
        for _ in range(22):
            sx, sy = rng.uniform(0.12, 0.88) * n, rng.uniform(0.10, 0.90) * n
            r = n / 512 * rng.uniform(1.2, 3.0)
            stars = np.maximum(stars, cov_ellipse(n, n, sx, sy, r, r) * rng.uniform(0.3, 0.8))
        paint(img, (0.85, 0.92, 1.0), stars * cov)
    if n >= 32 and not full:
        ring = cov_rrect(n, n, x0, x0, x1, x1, rad, width=max(1.0, n / 96))
        paint(img, RIM, ring * 0.35 * (1 - t[..., 0] * 0.7))
    return img, cov


def icon(n, grow=1.04, full=False):
    """The whole icon at n x n pixels, premultiplied: the ship grow times as large, against
    the tile, as in its sprite's cell (full: the maskable icon's square of space)."""
    img, cov = tile(n, full)
    ship = ship_designs()[0]
    scale, offy = ship_fit(ship, SHIP_BANKS)
    art, _ = render_ship(ship, 0.0, scale * grow, offy * grow, cell=n)
    # A soft dark shadow keeps the light hull apart from the nebula behind it.
    paint(img, (0.0, 0.0, 0.03), blur(art[..., 3], max(0.6, n / 128)) * 0.55 * cov)
    over(img, art * cov[..., None])
    return img


def make_icons():
    os.makedirs(ICONS, exist_ok=True)
    for n in ICON_SIZES:
        Image.fromarray(to_rgba8(icon(n)), "RGBA").save(
            os.path.join(ICONS, f"{n}.png"), optimize=True, compress_level=9)
    os.makedirs(WEB_ICONS, exist_ok=True)
    for n in WEB_ICON_SIZES:
        for name, img in ((f"{n}.png", icon(n)),
                          (f"maskable-{n}.png", icon(n, MASK_SHIP_GROW, full=True))):
            Image.fromarray(to_rgba8(img), "RGBA").save(
                os.path.join(WEB_ICONS, name), optimize=True, compress_level=9)
