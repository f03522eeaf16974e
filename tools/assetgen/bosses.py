"""The boss: nine hulls of rising menace, its wing, its halo and its shot.

The hulls are tinted by the game in one of seven colours, so they are drawn in light
greys: shading, panel lines, vents and a glowing core that pulses over six frames
(enemy D flies some of them too, at three quarters size). The wing is drawn untinted,
root at its origin, and mirrored by the game for the left side. The halo and the shot
are light for the game's tint.
"""

import math

import numpy as np

from .core import (blur, box, circle, cov_ellipse, cov_line, cov_poly, cov_polys, ellipse_pts,
                   glow_layer, grid, halo, new_img, over, paint, polar_pts, register_sprite,
                   rim, stroke_poly)

BODY = 180
C = BODY / 2
BODY_FRAMES = 6
BODY_MASK = circle(90, 90, 62)

GREY_D, GREY_M, GREY_L = (0.42, 0.42, 0.42), (0.68, 0.68, 0.68), (0.88, 0.88, 0.88)
LINE = (0.30, 0.30, 0.30)


def mirrored(half):
    """A closed outline from its right half, given top to bottom (x >= 0)."""
    return [(C + x, C + y) for x, y in half] + [(C - x, C + y) for x, y in reversed(half)]


def plate(img, pts, val, light=0.25, line=True, glow=0.0):
    """A hull plate in grey, lit from the top left, with a rim light and a dark seam."""
    cov = cov_poly(BODY, BODY, pts)
    if cov.max() <= 0:
        return cov
    X, Y = grid(BODY, BODY)
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    rr = max(max(xs) - min(xs), max(ys) - min(ys)) / 2 + 1
    d = np.clip(np.sqrt((X - cx + rr * 0.35) ** 2 + (Y - cy + rr * 0.45) ** 2) / (rr * 1.6), 0, 1)
    shade = np.clip(val * (1 + light) - val * light * 2 * d, 0.15, 1.0)
    if glow:
        over(img, glow_layer(cov, (1, 1, 1), 2.5, glow))
    paint(img, (0.12, 0.12, 0.12), np.clip(cov_line(BODY, BODY, pts, 1.6, True) + cov, 0, 1) * 0.9)
    paint(img, np.repeat(shade[..., None], 3, -1), cov)
    if line:
        rim(img, pts, (1, 1, 1), 0.9, cov, 0.7)
    return cov


def seams(img, lines, inside, width=0.9, col=LINE):
    """Dark panel lines, kept inside the plate they divide."""
    paint(img, col, np.clip(sum(cov_line(BODY, BODY, ln, width) for ln in lines), 0, 1) * inside)


def core(img, r, i, rings=1, at=(C, C)):
    """The glowing core, white so the tint shows, swelling and dimming over six frames."""
    x, y = at
    p = math.sin(2 * math.pi * i / BODY_FRAMES)
    rr = r * (1 + 0.1 * p)
    well = cov_ellipse(BODY, BODY, x, y, r + 3.5, r + 3.5)
    paint(img, (0.18, 0.18, 0.18), well)
    cov = cov_ellipse(BODY, BODY, x, y, rr, rr)
    over(img, glow_layer(cov, (1, 1, 1), rr * 0.6 + 1.5, 0.75 + 0.2 * p))
    paint(img, (0.92, 0.92, 0.92), cov)
    paint(img, (1, 1, 1), cov_ellipse(BODY, BODY, x, y, rr * 0.55, rr * 0.55))
    for k in range(rings):
        q = (i / BODY_FRAMES + k / max(1, rings)) % 1.0
        ring = cov_line(BODY, BODY, ellipse_pts(x, y, r + 2 + 5 * q, r + 2 + 5 * q, 72), 0.9, True)
        paint(img, (1, 1, 1), ring * (1 - q) * 0.7)
    rim(img, ellipse_pts(x, y, r + 3.3, r + 3.3, 72), (0.95, 0.95, 0.95), 0.8, well)


def lamp(img, x, y, r, on):
    cov = cov_ellipse(BODY, BODY, x, y, r, r)
    over(img, glow_layer(cov, (1, 1, 1), r, 0.5 * on))
    paint(img, (0.55 + 0.45 * on,) * 3, cov)


def ring_pts(r, n=120, cy=C):
    return ellipse_pts(C, cy, r, r, n)


def radial(r0, r1, angles, cy=C):
    return [[(C + r0 * math.cos(a), cy + r0 * math.sin(a)),
             (C + r1 * math.cos(a), cy + r1 * math.sin(a))] for a in angles]


def pulse_on(i, k, n):
    return 0.5 + 0.5 * math.cos(2 * math.pi * (i / BODY_FRAMES - k / n))


# ---- the nine hulls ---------------------------------------------------------
# Each draws one frame i of 0..5. Radii stay within ~80 px of the centre.

def hull_1(img, i):
    """A plain saucer: a rim ring, a raised deck and the core."""
    rimc = plate(img, ring_pts(70), 0.62)
    seams(img, radial(52, 69, [2 * math.pi * k / 12 for k in range(12)]), rimc)
    deck = plate(img, ring_pts(50), 0.82)
    seams(img, [ring_pts(34, 90)], deck)
    for k in range(6):
        a = 2 * math.pi * k / 6 + math.pi / 6
        lamp(img, C + 61 * math.cos(a), C + 61 * math.sin(a), 2.4, pulse_on(i, k, 6))
    core(img, 14, i)


def hull_2(img, i):
    """An octagonal gunboat with four vents."""
    hullc = plate(img, ellipse_pts(C, C, 74, 74, 8, a0=math.pi / 8), 0.6)
    seams(img, [ellipse_pts(C, C, 58, 58, 8, a0=math.pi / 8) + [ellipse_pts(C, C, 58, 58, 8, a0=math.pi / 8)[0]]],
          hullc)
    for k in range(4):
        a = math.pi / 4 + k * math.pi / 2
        ca, sa = math.cos(a), math.sin(a)
        vent = [(C + 44 * ca - 7 * sa, C + 44 * sa + 7 * ca), (C + 64 * ca - 5 * sa, C + 64 * sa + 5 * ca),
                (C + 64 * ca + 5 * sa, C + 64 * sa - 5 * ca), (C + 44 * ca + 7 * sa, C + 44 * sa - 7 * ca)]
        v = plate(img, vent, 0.35, line=False)
        seams(img, [[(C + r * ca - 6 * sa, C + r * sa + 6 * ca), (C + r * ca + 6 * sa, C + r * sa - 6 * ca)]
                    for r in (49, 54, 59)], v, 1.0, (0.75 + 0.25 * pulse_on(i, k, 4),) * 3)
    plate(img, ellipse_pts(C, C, 40, 40, 8), 0.85)
    core(img, 15, i)


def hull_3(img, i):
    """A hexagonal cruiser with three prongs reaching down."""
    for a_deg in (60, 90, 120):
        a = math.radians(a_deg)
        ca, sa = math.cos(a), math.sin(a)
        prong = [(C + 40 * ca - 11 * sa, C + 40 * sa + 11 * ca), (C + 79 * ca - 3 * sa, C + 79 * sa + 3 * ca),
                 (C + 79 * ca + 3 * sa, C + 79 * sa - 3 * ca), (C + 40 * ca + 11 * sa, C + 40 * sa - 11 * ca)]
        pc = plate(img, prong, 0.55)
        seams(img, [[(C + 48 * ca, C + 48 * sa), (C + 74 * ca, C + 74 * sa)]], pc)
        lamp(img, C + 72 * ca, C + 72 * sa, 2.2, pulse_on(i, a_deg / 30, 6))
    hexc = plate(img, ellipse_pts(C, C - 6, 62, 62, 6, a0=math.pi / 6), 0.68)
    seams(img, radial(26, 60, [math.pi / 6 + k * math.pi / 3 for k in range(6)], cy=C - 6), hexc)
    plate(img, ellipse_pts(C, C - 6, 38, 38, 6), 0.85)
    core(img, 15, i, at=(C, C - 6))


def hull_4(img, i):
    """A diamond warship with side blisters and a spine."""
    for sx in (-1, 1):
        bl = ellipse_pts(C + sx * 52, C + 6, 18, 24, 48)
        bc = plate(img, bl, 0.55)
        seams(img, [[(C + sx * 52, C - 14), (C + sx * 52, C + 26)]], bc)
        lamp(img, C + sx * 52, C + 22, 2.6, pulse_on(i, (sx + 1) / 2, 2))
    dia = mirrored([(0, -78), (22, -40), (48, 4), (20, 44), (0, 76)])
    dc = plate(img, dia, 0.7)
    seams(img, [[(C, C - 70), (C, C - 26)], [(C, C + 26), (C, C + 68)],
                [(C - 30, C - 8), (C - 16, C - 30)], [(C + 30, C - 8), (C + 16, C - 30)],
                [(C - 30, C + 12), (C - 14, C + 34)], [(C + 30, C + 12), (C + 14, C + 34)]], dc)
    plate(img, mirrored([(0, -34), (28, 0), (0, 34)]), 0.86)
    core(img, 14, i, rings=2)


def hull_5(img, i):
    """A horseshoe carrier wrapped round its core, open to the front."""
    shoe = polar_pts(C, C, lambda t: 74 - 16 * max(0.0, math.sin(t)) ** 6, 160)
    sc = plate(img, shoe, 0.62)
    seams(img, [ring_pts(56, 100)] + radial(40, 72, [math.pi + k * math.pi / 6 for k in range(7)]), sc)
    # the mouth: a dark bay at the front with teeth
    bay = mirrored([(0, 22), (26, 30), (20, 60), (0, 66)])
    paint(img, (0.12, 0.12, 0.12), cov_poly(BODY, BODY, bay))
    teeth = [[(C + x - 4, C + 34 + abs(x) * 0.3), (C + x, C + 46), (C + x + 4, C + 34 + abs(x) * 0.3)]
             for x in (-14, -5, 5, 14)]
    paint(img, (0.85, 0.85, 0.85), cov_polys(BODY, BODY, teeth))
    plate(img, ring_pts(36), 0.84)
    for k in range(5):
        a = math.pi + math.pi * (k + 0.5) / 5
        lamp(img, C + 64 * math.cos(a), C + 64 * math.sin(a), 2.3, pulse_on(i, k, 5))
    core(img, 15, i, rings=2, at=(C, C - 4))


def hull_6(img, i):
    """A spiked war-disc: eight blades round an armoured drum."""
    blades = []
    for k in range(8):
        a = 2 * math.pi * k / 8 + math.pi / 8
        blades.append([(C + 50 * math.cos(a - 0.22), C + 50 * math.sin(a - 0.22)),
                       (C + 80 * math.cos(a + 0.05), C + 80 * math.sin(a + 0.05)),
                       (C + 50 * math.cos(a + 0.2), C + 50 * math.sin(a + 0.2))])
    for pts in blades:
        plate(img, pts, 0.6)
    drum = plate(img, ring_pts(58), 0.68)
    seams(img, [ring_pts(46, 100)] + radial(46, 57, [2 * math.pi * k / 16 for k in range(16)]), drum)
    inner = plate(img, ring_pts(34), 0.86)
    seams(img, radial(20, 33, [2 * math.pi * k / 4 + math.pi / 4 for k in range(4)]), inner)
    for k in range(8):
        a = 2 * math.pi * k / 8
        lamp(img, C + 52 * math.cos(a), C + 52 * math.sin(a), 2.0, pulse_on(i, k, 8))
    core(img, 15, i, rings=2)


def hull_7(img, i):
    """A cross-shaped fortress with a gun pod on each arm."""
    for k in range(4):
        a = math.pi / 2 * k
        ca, sa = math.cos(a), math.sin(a)
        arm = [(C + 20 * ca - 22 * sa, C + 20 * sa + 22 * ca), (C + 62 * ca - 18 * sa, C + 62 * sa + 18 * ca),
               (C + 62 * ca + 18 * sa, C + 62 * sa - 18 * ca), (C + 20 * ca + 22 * sa, C + 20 * sa - 22 * ca)]
        ac = plate(img, arm, 0.6)
        seams(img, [[(C + 30 * ca - 17 * sa, C + 30 * sa + 17 * ca), (C + 30 * ca + 17 * sa, C + 30 * sa - 17 * ca)]], ac)
        plate(img, ellipse_pts(C + 66 * ca, C + 66 * sa, 13, 13, 40), 0.8)
        gun = [(C + 66 * ca - 3 * sa + 6 * ca, C + 66 * sa + 3 * ca + 6 * sa),
               (C + 80 * ca - 2.5 * sa, C + 80 * sa + 2.5 * ca),
               (C + 80 * ca + 2.5 * sa, C + 80 * sa - 2.5 * ca),
               (C + 66 * ca + 3 * sa + 6 * ca, C + 66 * sa - 3 * ca + 6 * sa)]
        plate(img, gun, 0.45, line=False)
        lamp(img, C + 66 * ca, C + 66 * sa, 3.0, pulse_on(i, k, 4))
    keep = plate(img, ellipse_pts(C, C, 40, 40, 8, a0=math.pi / 8), 0.72)
    seams(img, radial(24, 39, [math.pi / 8 + k * math.pi / 4 for k in range(8)]), keep)
    core(img, 16, i, rings=2)


def hull_8(img, i):
    """A great ring ship: an outer ring of plates on struts, twin cores, front prongs."""
    for sx in (-1, 1):
        prong = [(C + sx * 14, C + 50), (C + sx * 26, C + 80), (C + sx * 20, C + 80), (C + sx * 6, C + 58)]
        plate(img, prong, 0.55)
    outer = plate(img, ring_pts(76, 160), 0.58)
    seams(img, radial(62, 75, [2 * math.pi * (k + 0.5) / 12 for k in range(12)]), outer, 1.2)
    ringc = plate(img, ring_pts(61, 140), 0.74)
    for k in range(6):
        a = 2 * math.pi * k / 6 + math.pi / 6
        ca, sa = math.cos(a), math.sin(a)
        blister = ellipse_pts(C + 49 * ca, C + 49 * sa, 9, 9, 32)
        plate(img, blister, 0.88)
        lamp(img, C + 49 * ca, C + 49 * sa, 3.0, pulse_on(i, k, 6))
    seams(img, [ring_pts(38, 100)], ringc)
    plate(img, ellipse_pts(C, C, 36, 30, 64), 0.86)
    for sx in (-1, 1):
        core(img, 10, (i + (3 if sx > 0 else 0)) % BODY_FRAMES, at=(C + sx * 16, C))


def hull_9(img, i):
    """The dreadnought: a horned crown, mandibles at the front, layered armour and a
    great eye of a core."""
    for sx in (-1, 1):
        horn = stroke_poly([(C + sx * 30, C - 40), (C + sx * 48, C - 62), (C + sx * 58, C - 80)],
                           [16, 9, 1.5])
        plate(img, horn, 0.6)
        mand = stroke_poly([(C + sx * 24, C + 42), (C + sx * 34, C + 62), (C + sx * 22, C + 80),
                            (C + sx * 10, C + 78)], [14, 10, 5, 1.5])
        plate(img, mand, 0.58)
    crown = [[(C + x - 6, C - 52), (C + x, C - 78 + abs(x) * 0.4), (C + x + 6, C - 52)] for x in (-14, 0, 14)]
    for pts in crown:
        plate(img, pts, 0.66)
    shell = polar_pts(C, C, lambda t: 66 + 8 * math.cos(2 * t) ** 2 - 6 * max(0.0, math.sin(t)) ** 3, 180)
    sc = plate(img, shell, 0.6)
    seams(img, radial(48, 70, [2 * math.pi * k / 10 + math.pi / 10 for k in range(10)]), sc, 1.1)
    mid = polar_pts(C, C, lambda t: 48 + 4 * math.cos(4 * t), 140)
    mc = plate(img, mid, 0.74)
    seams(img, [ring_pts(36, 100)] + radial(36, 47, [2 * math.pi * k / 8 for k in range(8)]), mc)
    for k in range(10):
        a = 2 * math.pi * k / 10
        lamp(img, C + 58 * math.cos(a), C + 58 * math.sin(a), 1.9, pulse_on(i, k, 10))
    plate(img, ellipse_pts(C, C, 30, 24, 64), 0.9)
    # the eye: an almond of light with a slit, the core burning inside it
    almond = [(C + 26 * math.cos(t), C + 12 * math.sin(t) * abs(math.sin(t)) ** 0.3)
              for t in np.linspace(0, 2 * math.pi, 80, endpoint=False)]
    paint(img, (0.15, 0.15, 0.15), cov_poly(BODY, BODY, almond))
    core(img, 10, i, rings=3)
    paint(img, (0.2, 0.2, 0.2), cov_ellipse(BODY, BODY, C, C, 2.2, 9) * 0.85)


HULLS = [hull_1, hull_2, hull_3, hull_4, hull_5, hull_6, hull_7, hull_8, hull_9]


def make_hulls():
    for n, fn in enumerate(HULLS, start=1):
        frames = []
        for i in range(BODY_FRAMES):
            img = new_img(BODY, BODY)
            fn(img, i)
            frames.append(img)
        register_sprite(f"spr_BOSS_CUERPO_{n:03d}", frames, mask=BODY_MASK)


# ---- the wing ---------------------------------------------------------------

WING_W, WING_H = 170, 150
WING_ORIGIN = (20, 75)
WING_FRAMES = 8


def wing_frame(i):
    """The right wing: a strut from the root, then a swept membrane between three ribs
    that end in claws; it lifts a little and a shimmer runs out along it."""
    ph = 2 * math.pi * i / WING_FRAMES
    lift = 3.0 * math.sin(ph)
    ox, oy = WING_ORIGIN

    def at(x, y):
        """Wing space (root at 0, 0; x out along the wing) to cell pixels, flapping:
        the further out, the more the point rises and falls."""
        u = max(0.0, x) / 145.0
        return ox + x, oy + y - lift * u ** 1.5

    tips = [(142, -40), (136, 8), (112, 38)]
    root_top, root_bot = (-6, -18), (-6, 20)
    outline = [root_top, (30, -26), (70, -38), (110, -46), tips[0], (126, -24), (118, -14),
               tips[1], (108, 0), (96, 12), tips[2], (80, 22), (48, 24), (20, 24), root_bot]
    outline = [at(x, y) for x, y in outline]
    img = new_img(WING_W, WING_H)
    X, Y = grid(WING_W, WING_H)
    mem = cov_poly(WING_W, WING_H, outline)
    over(img, glow_layer(mem, (1.0, 0.2, 0.15), 3.0, 0.6 + 0.1 * math.sin(ph)))
    # membrane: deep crimson at the root, hot magenta-red outward
    u = np.clip((X - ox) / 145.0, 0, 1)[..., None]
    deep, hot = np.array([0.35, 0.0, 0.10]), np.array([0.95, 0.10, 0.28])
    col = deep * (1 - u) + hot * u
    # the shimmer: a bright band sweeping from root to tip over the eight frames
    pos = 20 + 130 * (i / WING_FRAMES)
    band = np.exp(-(((X - ox) - pos - (Y - oy) * 0.35) ** 2) / (2 * 9.0 ** 2))[..., None]
    col = col + band * np.array([0.35, 0.25, 0.15])
    paint(img, (0.08, 0.0, 0.03), np.clip(blur(mem, 0.7) * 2.5, 0, 1) * 0.9)
    paint(img, np.clip(col, 0, 1), mem)
    # veins fanning between the ribs
    veins = []
    for k in range(7):
        t = (k + 0.5) / 7
        ex, ey = 130 - 40 * t, -40 + 76 * t
        veins.append([at(10, -4 + 6 * t), at(60, -12 + 30 * t), at(ex * 0.92, ey * 0.92)])
    vc = np.clip(sum(cov_line(WING_W, WING_H, v, 0.7) for v in veins), 0, 1) * mem
    paint(img, (1.0, 0.45, 0.35), vc * 0.5)
    # ribs: hot orange spars from the root to each claw
    ribs = [stroke_poly([at(0, -8), at(50, -24), at(100, -38), at(*tips[0])], [7, 5, 3.5, 1.2]),
            stroke_poly([at(4, 0), at(60, 0), at(*tips[1])], [6, 4, 1.2]),
            stroke_poly([at(4, 8), at(60, 22), at(*tips[2])], [6, 4, 1.2])]
    rc = cov_polys(WING_W, WING_H, ribs)
    over(img, glow_layer(rc, (1.0, 0.5, 0.1), 1.6, 0.6))
    paint(img, (1.0, 0.55, 0.12), rc)
    paint(img, (1.0, 0.85, 0.45), cov_polys(WING_W, WING_H, [stroke_poly(
        [at(6, -9), at(50, -25), at(98, -38)], [1.6, 1.2, 0.8])]) * rc)
    # a neon leading edge and claw tips
    edge = cov_line(WING_W, WING_H, outline[:5], 1.4)
    over(img, glow_layer(edge, (1.0, 0.6, 0.2), 1.8, 0.9))
    paint(img, (1.0, 0.88, 0.55), edge)
    paint(img, (1.0, 0.5, 0.4), cov_line(WING_W, WING_H, outline[4:-1], 0.8) * 0.8)
    for k, (tx, ty) in enumerate(tips):
        x, y = at(tx, ty)
        b = 0.5 + 0.5 * math.sin(ph - k * 1.2)
        dot = cov_ellipse(WING_W, WING_H, x, y, 2.2, 2.2)
        over(img, glow_layer(dot, (1.0, 0.7, 0.2), 1.6, 0.5 + 0.5 * b))
        paint(img, (1.0, 0.9, 0.6), dot)
    # the root: an armoured hinge that tucks under the hull
    hinge = ellipse_pts(ox + 2, oy, 12, 21, 40)
    hc = cov_poly(WING_W, WING_H, hinge)
    paint(img, (0.08, 0.0, 0.03), np.clip(blur(hc, 0.7) * 2.5, 0, 1) * 0.9)
    paint(img, (0.45, 0.06, 0.10), hc)
    rim(img, hinge, (1.0, 0.55, 0.3), 1.0, hc)
    for dy in (-10, 0, 10):
        paint(img, (1.0, 0.7, 0.35), cov_ellipse(WING_W, WING_H, ox + 5, oy + dy, 1.6, 1.6))
    return img


def make_wing():
    frames = [wing_frame(i) for i in range(WING_FRAMES)]
    register_sprite("spr_BOSS_ALAS_001", frames, origin=list(WING_ORIGIN),
                    mask=box(20, 35, 140, 80))


def make_glow():
    register_sprite("spr_BOSS_A_Glow", [halo(260, 46.0, 92, 126)])


def make_shot():
    """A white-hot orb with three swirling arms, so its spin shows; light for the tint."""
    S = 32
    c = S / 2
    img = new_img(S, S)
    arms = []
    for k in range(3):
        a0 = 2 * math.pi * k / 3
        line = [(c + (4 + 8 * u) * math.cos(a0 + 1.3 * u), c + (4 + 8 * u) * math.sin(a0 + 1.3 * u))
                for u in np.linspace(0, 1, 10)]
        arms.append(stroke_poly(line, list(np.linspace(4.0, 0.8, 10))))
    acov = cov_polys(S, S, arms)
    orb = cov_ellipse(S, S, c, c, 5.5, 5.5)
    over(img, glow_layer(np.maximum(acov, orb), (1, 1, 1), 2.4, 0.75))
    paint(img, (0.9, 0.9, 0.9), acov)
    paint(img, (0.95, 0.95, 0.95), orb)
    paint(img, (1, 1, 1), cov_ellipse(S, S, c, c, 2.8, 2.8))
    register_sprite("spr_BOSS_A_Disparo", [img], mask=circle(16, 16, 11))


def make_bosses():
    make_hulls()
    make_wing()
    make_glow()
    make_shot()
