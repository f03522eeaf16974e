"""Enemy C: five sentries (mine, shockwave emitter, turret, fountain, rotating cross),
the light pod that is also their shot, and the halo under them (and under enemy D).

The sentries are drawn untinted in hot colours. The mine and the cross are turned by
the game and shown at frame 0, so that frame is a whole body; the others step through
their frames, a pulsing core. The pod and the halo are light: the game tints them.
"""

import math

import numpy as np

from .core import (circle, cov_ellipse, cov_line, cov_poly, cov_polys, ellipse_pts,
                   glow_layer, grid, halo, neon, new_img, over, paint, polar_pts,
                   register_sprite, rim)

W = 90
C = W / 2
MASK = circle(45, 45, 30)
FRAMES = 8


def shaded(cov, col, light=1.15, fall=0.5, r=30.0):
    """A colour field lit from the top left across a body of radius r."""
    X, Y = grid(W, W)
    d = np.sqrt((X - C + r * 0.3) ** 2 + (Y - C + r * 0.35) ** 2) / r
    return np.asarray(col)[None, None] * np.clip(light - fall * d, 0.4, 1.15)[..., None]


def core_light(img, r, col, p, hot=(1.0, 0.95, 0.7), at=(C, C)):
    """A glowing core that swells and brightens with the pulse p in [-1, 1]."""
    rr = r * (1 + 0.12 * p)
    x, y = at
    cov = cov_ellipse(W, W, x, y, rr, rr)
    over(img, glow_layer(cov, col, rr * 0.7 + 1, 0.75 + 0.25 * p))
    paint(img, col, cov)
    paint(img, hot, cov_ellipse(W, W, x, y, rr * 0.55, rr * 0.55) * (0.75 + 0.25 * p))


def ray(a, r0, r1, half0, half1=0.0):
    """A tapered spike from radius r0 to r1 along angle a."""
    ca, sa = math.cos(a), math.sin(a)
    px, py = -sa, ca
    return [(C + r0 * ca + half0 * px, C + r0 * sa + half0 * py),
            (C + r1 * ca + half1 * px, C + r1 * sa + half1 * py),
            (C + r1 * ca - half1 * px, C + r1 * sa - half1 * py),
            (C + r0 * ca - half0 * px, C + r0 * sa - half0 * py)]


def mine(p):
    """A spiked sphere with eight studded spikes and a blinking heart."""
    img = new_img(W, W)
    red, orange = (0.92, 0.10, 0.06), (1.0, 0.55, 0.08)
    sp = [ray(2 * math.pi * k / 8, 16, 36 if k % 2 == 0 else 31, 4.2, 0.6) for k in range(8)]
    scov = cov_polys(W, W, sp)
    ball = cov_ellipse(W, W, C, C, 20, 20)
    over(img, glow_layer(np.maximum(scov, ball), (1.0, 0.3, 0.05), 2.5, 0.7))
    neon(img, scov, shaded(scov, orange, r=36))
    for pts in sp:
        rim(img, pts, (1.0, 0.85, 0.35), 0.8, cov_poly(W, W, pts), 0.8)
    neon(img, ball, shaded(ball, red, r=20))
    # armour bands and rivets
    for a0 in (0.0, math.pi / 2):
        band = [(C + 19.5 * math.cos(a0 + t) * 1.0, C + 19.5 * math.sin(a0 + t) * 0.35)
                for t in np.linspace(0, 2 * math.pi, 48, endpoint=False)]
        band = [(C + (x - C) * math.cos(a0) - (y - C) * math.sin(a0),
                 C + (x - C) * math.sin(a0) + (y - C) * math.cos(a0)) for x, y in band]
        paint(img, (0.4, 0.02, 0.04), cov_line(W, W, band, 1.3, True) * ball)
    for k in range(8):
        a = 2 * math.pi * (k + 0.5) / 8
        paint(img, (1.0, 0.7, 0.3), cov_ellipse(W, W, C + 14 * math.cos(a), C + 14 * math.sin(a),
                                                1.2, 1.2))
    rim(img, ellipse_pts(C, C, 19.6, 19.6, 80), (1.0, 0.6, 0.3), 0.9, ball)
    core_light(img, 6.5, (1.0, 0.25, 0.05), p)
    # a highlight that does not move, so the turning reads as turning
    paint(img, (1, 1, 1), cov_ellipse(W, W, C - 7, C - 8, 3.5, 2.2) * 0.35)
    return img


def emitter(p, i):
    """A ringed disc: a violet core throbbing out a shockwave ring across the frames."""
    img = new_img(W, W)
    mag, pink = (1.0, 0.05, 0.7), (1.0, 0.35, 0.85)
    disc_pts = polar_pts(C, C, lambda t: 27 + 2.0 * math.cos(6 * t), 120)
    disc = cov_poly(W, W, disc_pts)
    over(img, glow_layer(disc, mag, 2.6, 0.6))
    neon(img, disc, shaded(disc, (0.45, 0.02, 0.35), r=27))
    rim(img, disc_pts, pink, 1.1, disc)
    for rr in (21.0, 15.0):
        paint(img, (0.9, 0.15, 0.7), cov_line(W, W, ellipse_pts(C, C, rr, rr, 90), 1.0, True) * 0.8)
    # six emitter nodes round the rim light in turn
    for k in range(6):
        a = 2 * math.pi * k / 6 - math.pi / 2
        b = 0.5 + 0.5 * math.cos(2 * math.pi * i / FRAMES - k * 2 * math.pi / 6)
        node = cov_ellipse(W, W, C + 24 * math.cos(a), C + 24 * math.sin(a), 2.3, 2.3)
        over(img, glow_layer(node, pink, 1.4, 0.4 + 0.6 * b))
        paint(img, (1.0, 0.6 + 0.4 * b, 1.0), node)
    # the wave: a ring leaving the core and fading as it reaches the rim
    u = i / FRAMES
    wr = 8 + 24 * u
    wave = cov_line(W, W, ellipse_pts(C, C, wr, wr, 120), 1.6 + 1.5 * (1 - u), True)
    over(img, glow_layer(wave, pink, 2.0, 0.8 * (1 - u) ** 0.7))
    paint(img, (1.0, 0.8, 1.0), wave * 0.9 * (1 - u) ** 0.8)
    core_light(img, 8.0, mag, p, hot=(1.0, 0.85, 1.0))
    return img


def turret(p):
    """An armoured octagon carrying three barrels that fan out downward."""
    img = new_img(W, W)
    crim, orange = (0.75, 0.06, 0.08), (1.0, 0.45, 0.05)
    barrels = []
    fan = (58, 90, 122)
    for a_deg in fan:
        a = math.radians(a_deg)
        barrels.append(ray(a, 12, 39 if a_deg == 90 else 35, 4.6, 3.4))
    bcov = cov_polys(W, W, barrels)
    base_pts = ellipse_pts(C, C - 4, 23, 23, 8, a0=math.pi / 8)
    base = cov_poly(W, W, base_pts)
    over(img, glow_layer(np.maximum(base, bcov), (1.0, 0.25, 0.05), 2.4, 0.65))
    neon(img, bcov, shaded(bcov, (0.62, 0.12, 0.08), r=39))
    for k, pts in enumerate(barrels):
        rim(img, pts, (1.0, 0.6, 0.3), 0.8, cov_poly(W, W, pts), 0.8)
        a = math.radians(fan[k])
        rr = 39 if k == 1 else 35
        # a cooling ring near each muzzle, and the muzzle glowing as the core charges
        paint(img, (0.3, 0.0, 0.02), cov_line(W, W, [(C + (rr - 6) * math.cos(a) - 4 * math.sin(a),
                                                      C + (rr - 6) * math.sin(a) + 4 * math.cos(a)),
                                                     (C + (rr - 6) * math.cos(a) + 4 * math.sin(a),
                                                      C + (rr - 6) * math.sin(a) - 4 * math.cos(a))],
                                              1.2) * cov_poly(W, W, pts))
        mz = cov_ellipse(W, W, C + (rr - 1.5) * math.cos(a), C + (rr - 1.5) * math.sin(a), 2.4, 2.4)
        over(img, glow_layer(mz, orange, 1.5, 0.5 + 0.4 * p))
        paint(img, (1.0, 0.8 + 0.2 * p, 0.4), mz)
    neon(img, base, shaded(base, crim, r=25))
    rim(img, base_pts, (1.0, 0.6, 0.25), 1.1, base)
    inner = ellipse_pts(C, C - 4, 16.5, 16.5, 8, a0=math.pi / 8)
    paint(img, (0.35, 0.02, 0.04), cov_line(W, W, inner, 1.0, True) * base)
    for k in range(8):
        a = math.pi / 8 + 2 * math.pi * k / 8
        paint(img, (1.0, 0.55, 0.3), cov_ellipse(W, W, C + 19.5 * math.cos(a),
                                                 C - 4 + 19.5 * math.sin(a), 1.1, 1.1))
    dome = cov_ellipse(W, W, C, C - 4, 10, 10)
    neon(img, dome, shaded(dome, (0.9, 0.3, 0.1), r=10))
    rim(img, ellipse_pts(C, C - 4, 9.6, 9.6, 60), (1.0, 0.75, 0.4), 0.8, dome)
    core_light(img, 5.0, (1.0, 0.5, 0.05), p, at=(C, C - 4))
    return img


def fountain(p, i):
    """Six petal vents round a bubbling well; droplets rise and fall with the pulse."""
    img = new_img(W, W)
    pink, orange = (1.0, 0.1, 0.45), (1.0, 0.55, 0.15)
    petals = []
    for k in range(6):
        a = 2 * math.pi * k / 6 - math.pi / 2
        petals.append(polar_pts(C + 20 * math.cos(a), C + 20 * math.sin(a),
                                lambda t, a=a: 13 * (0.75 + 0.25 * math.cos(t - a)), 48))
    pcov = cov_polys(W, W, petals)
    over(img, glow_layer(pcov, pink, 2.5, 0.6))
    neon(img, pcov, shaded(pcov, (0.8, 0.05, 0.3), r=30))
    for k, pts in enumerate(petals):
        rim(img, pts, (1.0, 0.5, 0.7), 0.9, cov_poly(W, W, pts))
        a = 2 * math.pi * k / 6 - math.pi / 2
        vent = cov_ellipse(W, W, C + 23 * math.cos(a), C + 23 * math.sin(a), 3.8, 3.8)
        b = 0.5 + 0.5 * math.sin(2 * math.pi * i / FRAMES + k)
        over(img, glow_layer(vent, orange, 1.4, 0.4 + 0.5 * b))
        paint(img, (1.0, 0.7 + 0.3 * b, 0.4), vent)
    well_pts = ellipse_pts(C, C, 14, 14, 64)
    well = cov_poly(W, W, well_pts)
    neon(img, well, (0.25, 0.0, 0.1))
    rim(img, well_pts, (1.0, 0.45, 0.6), 1.1, well)
    core_light(img, 6.5, orange, p)
    # droplets thrown up from the well, each at its own phase
    for k in range(5):
        ph = (i / FRAMES + k / 5) % 1.0
        a = 2 * math.pi * k / 5 + 0.4
        rr = 3 + 10 * math.sin(math.pi * ph)
        dp = cov_ellipse(W, W, C + rr * math.cos(a), C + rr * math.sin(a), 1.3, 1.3)
        paint(img, (1.0, 0.95, 0.7), dp * (0.4 + 0.6 * math.sin(math.pi * ph)))
    return img


def cross(p):
    """A four-armed star-cross with arrow-headed arms round a hub."""
    img = new_img(W, W)
    red, yellow = (0.95, 0.1, 0.05), (1.0, 0.85, 0.1)
    arms = []
    for k in range(4):
        a = math.pi / 2 * k
        ca, sa = math.cos(a), math.sin(a)
        loc = [(8, -6), (27, -4.5), (27, -9), (38, 0), (27, 9), (27, 4.5), (8, 6)]
        arms.append([(C + x * ca - y * sa, C + x * sa + y * ca) for x, y in loc])
    acov = cov_polys(W, W, arms)
    blades = [ray(math.pi / 4 + math.pi / 2 * k, 10, 22, 5.5, 0.5) for k in range(4)]
    bcov = cov_polys(W, W, blades)
    over(img, glow_layer(np.maximum(acov, bcov), (1.0, 0.3, 0.0), 2.5, 0.7))
    neon(img, bcov, shaded(bcov, (0.7, 0.05, 0.05), r=22))
    neon(img, acov, shaded(acov, red, r=38))
    for pts in arms:
        rim(img, pts, yellow, 0.9, cov_poly(W, W, pts))
    # a hot groove down each arm, and a lamp at each tip
    for k in range(4):
        a = math.pi / 2 * k
        ca, sa = math.cos(a), math.sin(a)
        paint(img, (1.0, 0.55, 0.1), cov_line(W, W, [(C + 12 * ca, C + 12 * sa),
                                                     (C + 28 * ca, C + 28 * sa)], 1.4) * acov)
        tip = cov_ellipse(W, W, C + 31 * ca, C + 31 * sa, 2.0, 2.0)
        over(img, glow_layer(tip, yellow, 1.3, 0.8))
        paint(img, (1.0, 1.0, 0.7), tip)
    hub_pts = ellipse_pts(C, C, 11, 11, 8, a0=math.pi / 8)
    hub = cov_poly(W, W, hub_pts)
    neon(img, hub, shaded(hub, (0.6, 0.05, 0.05), r=11))
    rim(img, hub_pts, yellow, 1.0, hub)
    core_light(img, 5.0, (1.0, 0.6, 0.0), p)
    # an off-centre mark, so the turning is plain to see
    paint(img, (1.0, 0.95, 0.6), cov_ellipse(W, W, C + 16, C - 16, 1.6, 1.6))
    return img


SENTRIES = [lambda p, i: mine(p), emitter, lambda p, i: turret(p), fountain,
            lambda p, i: cross(p)]


def make_sentries():
    for n, fn in enumerate(SENTRIES, start=1):
        frames = [fn(math.sin(2 * math.pi * i / FRAMES), i) for i in range(FRAMES)]
        register_sprite(f"spr_ENEMIGO_C_{n:02d}", frames, mask=MASK)


def make_pod():
    """A small white-hot orb with four flickering spikes, light for the game's tint."""
    S = 28
    c = S / 2
    frames = []
    flick = [(1.0, 1.0), (0.8, 1.15), (1.1, 0.85), (0.9, 1.0)]
    for i, (ln, hal) in enumerate(flick):
        img = new_img(S, S)
        rays = []
        for k in range(4):
            a = math.pi / 4 + math.pi / 2 * k + 0.12 * (i % 2)
            r1 = (11.0 if k % 2 == 0 else 8.5) * ln
            ca, sa = math.cos(a), math.sin(a)
            rays.append([(c + 3.2 * math.cos(a - 0.6), c + 3.2 * math.sin(a - 0.6)),
                         (c + r1 * ca, c + r1 * sa),
                         (c + 3.2 * math.cos(a + 0.6), c + 3.2 * math.sin(a + 0.6))])
        rcov = cov_polys(S, S, rays)
        orb = cov_ellipse(S, S, c, c, 4.6, 4.6)
        over(img, glow_layer(np.maximum(rcov, orb), (1, 1, 1), 2.0 * hal, 0.7))
        paint(img, (0.92, 0.92, 0.92), rcov)
        paint(img, (0.96, 0.96, 0.96), orb)
        paint(img, (1, 1, 1), cov_ellipse(S, S, c - 0.8, c - 0.8, 2.2, 2.2))
        frames.append(img)
    register_sprite("spr_ENEMIGO_C_Disparo", frames, mask=circle(14, 14, 10))


def make_glow():
    """A halo with a faint brighter ring, so it reads as a field round the sentry."""
    S = 150
    img = halo(S, 24.0, 52, 72, 0.85)
    X, Y = grid(S, S)
    r = np.sqrt((X - S / 2) ** 2 + (Y - S / 2) ** 2)
    ring = np.exp(-((r - 40) ** 2) / (2 * 6.0 ** 2)) * 0.25 * (1 - r / 75).clip(0, 1)
    a = np.clip(img[..., 3] + ring * (1 - img[..., 3]), 0, 1)
    img[..., :3] = a[..., None]
    img[..., 3] = a
    register_sprite("spr_ENEMIGO_C_Glow", [img])


def make_enemy_c():
    make_sentries()
    make_pod()
    make_glow()
