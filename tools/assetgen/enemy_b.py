"""Enemy B: a spinning bladed ring, five head variants drawn over it, and its halo.

The game draws the ring twice, the two copies turning against each other, with the
head on top; all three are drawn untinted, so they carry their own hot colours. The
halo under them is light and tinted by the game.
"""

import math

import numpy as np

from .core import (circle, cov_ellipse, cov_line, cov_poly, cov_polys, ellipse_pts, eye,
                   glow_layer, grid, halo, neon, new_img, over, paint, polar_pts,
                   register_sprite, rim, stroke_poly)

W = 100
C = W / 2
MASK = circle(50, 50, 34)
FRAMES = 8

HOT_DEEP = (0.42, 0.02, 0.06)
HOT_RED = (0.95, 0.12, 0.10)
HOT_ORANGE = (1.0, 0.48, 0.08)
HOT_EDGE = (1.0, 0.80, 0.30)


def blade(k, n=6, r0=19.0, r1=45.0, sweep=0.62, width=0.62):
    """One swept blade of the ring: broad at the hub, hooked to a point at the rim."""
    a0 = 2 * math.pi * k / n
    lead, trail = [], []
    for i in range(13):
        u = i / 12
        r = r0 + (r1 - r0) * u
        a = a0 + sweep * u ** 1.4
        half = width * (1 - u) ** 0.9 / 2 + 0.02
        lead.append((C + r * math.cos(a + half), C + r * math.sin(a + half)))
        trail.append((C + r * math.cos(a - half * 1.3), C + r * math.sin(a - half * 1.3)))
    return lead + trail[::-1]


def make_body():
    img = new_img(W, W)
    X, Y = grid(W, W)
    r = np.sqrt((X - C) ** 2 + (Y - C) ** 2)
    blades = [blade(k) for k in range(6)]
    bcov = cov_polys(W, W, blades)
    ring_out = cov_ellipse(W, W, C, C, 27, 27)
    ring_in = cov_ellipse(W, W, C, C, 19, 19)
    ring = np.clip(ring_out - ring_in, 0, 1)
    sil = np.maximum(bcov, ring)
    over(img, glow_layer(sil, (1.0, 0.25, 0.05), 2.6, 0.7))
    # blades: deep red at the hub heating to orange at the points
    t = np.clip((r - 19) / 26, 0, 1)[..., None]
    grad = np.asarray(HOT_DEEP) * (1 - t) + np.asarray(HOT_RED) * t
    neon(img, bcov, grad)
    for pts in blades:
        rim(img, pts, HOT_EDGE, 0.9, cov_poly(W, W, pts), 0.85)
        # a hot vein down the middle of each blade
        a0 = math.atan2(pts[0][1] - C, pts[0][0] - C)
        vein = [(C + (21 + 20 * u) * math.cos(a0 - 0.18 + 0.62 * u ** 1.4 * 0.95),
                 C + (21 + 20 * u) * math.sin(a0 - 0.18 + 0.62 * u ** 1.4 * 0.95))
                for u in np.linspace(0, 1, 8)]
        paint(img, HOT_ORANGE, cov_line(W, W, vein, 1.1) * bcov * 0.9)
    # the hub ring with notches, and studs between the blades
    neon(img, ring, (0.55, 0.05, 0.08))
    paint(img, HOT_ORANGE, np.clip(cov_line(W, W, ellipse_pts(C, C, 23, 23, 72), 1.6, True)
                                   * ring, 0, 1))
    notches = [[(C + 20 * math.cos(a - 0.08), C + 20 * math.sin(a - 0.08)),
                (C + 26.5 * math.cos(a - 0.05), C + 26.5 * math.sin(a - 0.05)),
                (C + 26.5 * math.cos(a + 0.05), C + 26.5 * math.sin(a + 0.05)),
                (C + 20 * math.cos(a + 0.08), C + 20 * math.sin(a + 0.08))]
               for a in (2 * math.pi * (k + 0.5) / 6 for k in range(6))]
    paint(img, (0.2, 0.0, 0.03), cov_polys(W, W, notches))
    rim(img, ellipse_pts(C, C, 26.6, 26.6, 90), HOT_EDGE, 0.9, ring_out)
    rim(img, ellipse_pts(C, C, 19.4, 19.4, 72), (1.0, 0.55, 0.2), 0.8, ring, 0.7)
    for k in range(6):
        a = 2 * math.pi * k / 6 + 0.3
        stud = cov_ellipse(W, W, C + 30 * math.cos(a), C + 30 * math.sin(a), 1.7, 1.7)
        over(img, glow_layer(stud, (1.0, 0.8, 0.2), 1.4, 0.9))
        paint(img, (1.0, 0.95, 0.6), stud)
    register_sprite("spr_ENEMIGO_B_Cuerpo", [img], mask=MASK)


# ---- heads ----------------------------------------------------------------
# Each head fills the ring's hub (radius ~19) and may reach a little over it.

def socket(img, rx, ry, col, edge, pts=None):
    """A dark armoured plate that carries a head's lights; returns its coverage."""
    pts = pts or ellipse_pts(C, C, rx, ry, 64)
    cov = cov_poly(W, W, pts)
    X, Y = grid(W, W)
    d = np.sqrt(((X - C + 3) / rx) ** 2 + ((Y - C + 4) / ry) ** 2)
    sh = np.clip(1.15 - 0.55 * d, 0.45, 1.1)
    neon(img, cov, np.asarray(col)[None, None] * sh[..., None])
    rim(img, pts, edge, 1.0, cov)
    return cov


def glow_dot(img, x, y, r, col, strength, core=(1, 1, 1)):
    cov = cov_ellipse(W, W, x, y, r, r)
    over(img, glow_layer(cov, col, max(1.0, r * 0.8), strength))
    paint(img, col, cov)
    paint(img, core, cov_ellipse(W, W, x, y, r * 0.45, r * 0.45) * min(1.0, strength))


def spikes(n, r0, r1, half, a0=-math.pi / 2, only=None):
    out = []
    for k in range(n):
        if only is not None and k not in only:
            continue
        a = a0 + 2 * math.pi * k / n
        out.append([(C + r0 * math.cos(a - half), C + r0 * math.sin(a - half)),
                    (C + r1 * math.cos(a), C + r1 * math.sin(a)),
                    (C + r0 * math.cos(a + half), C + r0 * math.sin(a + half))])
    return out


def head_1(p):
    """Green: a single round eye in a plain plate, its iris breathing."""
    img = new_img(W, W)
    socket(img, 15, 15, (0.10, 0.22, 0.04), (0.55, 1.0, 0.2))
    iris = (0.41, 1.0, 0.0)
    rr = 7.6 + 0.7 * p
    eye(img, C, C, rr, rr, iris, 1.0, glowc=iris)
    over(img, glow_layer(cov_ellipse(W, W, C, C, rr, rr), iris, 2.5, 0.25 + 0.2 * p))
    return img


def head_2(p):
    """Cyan: a hexagonal core with twin eyes under a brow bar, pulsing in turn."""
    img = new_img(W, W)
    hexp = ellipse_pts(C, C, 17, 17, 6, a0=math.pi / 6)
    socket(img, 17, 17, (0.03, 0.18, 0.24), (0.3, 1.0, 0.98), pts=hexp)
    cyan = (0.07, 0.96, 0.94)
    for sx, ph in ((-1, p), (1, -p)):
        eye(img, C + sx * 6.5, C + 1.5, 4.4 + 0.4 * ph, 4.0 + 0.4 * ph, cyan, 1.0, glowc=cyan)
    bar = cov_poly(W, W, [(C - 13, C - 6), (C + 13, C - 6), (C + 10, C - 3.5), (C - 10, C - 3.5)])
    neon(img, bar, (0.6, 1.0, 1.0), glow=cyan, strength=0.5 + 0.3 * p)
    glow_dot(img, C, C + 10, 1.6, cyan, 0.7 + 0.3 * p)
    return img


def head_3(p):
    """Magenta: a triangular core with three horns and three eyes round a slit."""
    img = new_img(W, W)
    mag = (1.0, 0.0, 1.0)
    horns = spikes(3, 13, 25 + 1.2 * p, 0.32, a0=math.pi / 2 + math.pi)
    hcov = cov_polys(W, W, horns)
    neon(img, hcov, (0.85, 0.05, 0.75), glow=mag, strength=0.7 + 0.2 * p)
    # a rounded triangle, point down
    plate = polar_pts(C, C, lambda t: 14.5 * (1 + 0.16 * math.cos(3 * (t - math.pi / 2))), 96)
    socket(img, 15, 15, (0.28, 0.02, 0.28), (1.0, 0.35, 1.0), pts=plate)
    for k in range(3):
        a = -math.pi / 2 + 2 * math.pi * k / 3 + math.pi
        glow_dot(img, C + 8.5 * math.cos(a), C + 8.5 * math.sin(a), 2.2, mag,
                 0.6 + 0.4 * math.sin(2 * math.pi * (p + k / 3)))
    eye(img, C, C, 3.2, 5.5, (1.0, 0.2, 0.95), 0.9 + 0.1 * p, slit=True, glowc=mag)
    return img


def head_4(p):
    """Yellow: four hooked mandibles round a cross-plate and a burning slit eye."""
    img = new_img(W, W)
    yel = (1.0, 1.0, 0.0)
    mand = []
    for k in range(4):
        a0 = math.pi / 4 + k * math.pi / 2
        line, wd = [], []
        for m in range(9):
            u = m / 8
            a = a0 + 0.55 * u * u + 0.05 * p
            r = 12 + 14 * u
            line.append((C + r * math.cos(a), C + r * math.sin(a)))
            wd.append(5.0 * (1 - u) + 0.8)
        mand.append(stroke_poly(line, wd))
    mcov = cov_polys(W, W, mand)
    neon(img, mcov, (1.0, 0.82, 0.05), glow=(1.0, 0.75, 0.0), strength=0.7 + 0.25 * p)
    cross = [(C + 16 * math.cos(t) * (0.72 + 0.28 * abs(math.cos(2 * t))),
              C + 16 * math.sin(t) * (0.72 + 0.28 * abs(math.cos(2 * t))))
             for t in np.linspace(0, 2 * math.pi, 96, endpoint=False)]
    socket(img, 16, 16, (0.30, 0.20, 0.0), (1.0, 0.95, 0.3), pts=cross)
    eye(img, C, C, 4.0, 8.0, yel, 0.85 + 0.15 * p, slit=True, glowc=(1.0, 0.8, 0.0))
    for sx in (-1, 1):
        glow_dot(img, C + sx * 9.5, C - 5, 1.5, (1.0, 0.3, 0.0), 0.6 - 0.3 * p)
    return img


def head_5(p):
    """Amber: a crown of eight blades, a great slit eye and two lesser ones."""
    img = new_img(W, W)
    amb = (1.0, 0.75, 0.0)
    crown = spikes(8, 14, 27 + 1.5 * p, 0.2, a0=-math.pi / 2 + math.pi / 8)
    ccov = cov_polys(W, W, crown)
    neon(img, ccov, (1.0, 0.55, 0.02), glow=(1.0, 0.45, 0.0), sigma=2.2,
         strength=0.75 + 0.25 * p)
    # crown blades tipped with hot points
    for k in range(8):
        a = -math.pi / 2 + math.pi / 8 + 2 * math.pi * k / 8
        paint(img, (1.0, 0.95, 0.5), cov_line(W, W, [(C + 17 * math.cos(a), C + 17 * math.sin(a)),
                                                     (C + 24 * math.cos(a), C + 24 * math.sin(a))],
                                              0.8) * ccov)
    plate = polar_pts(C, C, lambda t: 16.5 + 1.5 * math.cos(4 * t) ** 2, 96)
    socket(img, 17, 17, (0.35, 0.12, 0.0), (1.0, 0.8, 0.25), pts=plate)
    eye(img, C, C + 1, 6.5 + 0.5 * p, 5.0, amb, 1.0, slit=True, glowc=(1.0, 0.55, 0.0))
    for sx in (-1, 1):
        eye(img, C + sx * 9, C - 6.5, 2.3, 1.9, (1.0, 0.35, 0.0), 0.9 + 0.1 * p,
            glowc=(1.0, 0.3, 0.0))
    # a hot ring round the great eye, flaring with the pulse
    ringc = np.clip(cov_line(W, W, ellipse_pts(C, C + 1, 10, 8.5, 64), 1.0, True), 0, 1)
    over(img, glow_layer(ringc, (1.0, 0.5, 0.0), 1.5, 0.5 + 0.4 * p))
    paint(img, (1.0, 0.85, 0.4), ringc * (0.6 + 0.3 * p))
    return img


HEADS = [head_1, head_2, head_3, head_4, head_5]


def make_heads():
    for n, fn in enumerate(HEADS, start=1):
        frames = [fn(math.sin(2 * math.pi * i / FRAMES)) for i in range(FRAMES)]
        register_sprite(f"spr_ENEMIGO_B_{n:02d}", frames, mask=MASK)


def make_glow():
    register_sprite("spr_ENEMIGO_B_Glow", [halo(150, 26.0, 54, 73)])


def make_enemy_b():
    make_body()
    make_heads()
    make_glow()
