"""The menu and meta screens: the Play plate and the picture tiles of the menu, the round
buttons (back, the two outside pages, the music, sound and reduced-flashing switches),
the shop's shot power, magnet and shot speed icons with the shop's halo, the daily
reward's halo, tick and padlock, the selection screens' halo and padlock, and the tap
areas that are never drawn.

Art the game tints is drawn light, near white, so the tint shows: the Play plate's
second frame, the tiles, the back button and the halos. The Play plate is drawn at the
width the game stretches it to and stored narrow, so its round ends come back round;
its first frame, shown once untinted, is a neon version whose green channel is the light
frame's, so the two look the same under the game's pure green. The other icons are
drawn in colour; the shop icons keep their light rims and highlights bright enough to
read under the dark grey the shop gives what is too dear.
"""

import math

import numpy as np

from .core import (blur, box, circle, cov_ellipse, cov_line, cov_poly, cov_polys, cov_rrect,
                   dark_edge, ellipse_pts, glow_layer, grid, halo, neon, new_img, over, paint,
                   register_sprite, rim, squeeze, stroke_poly)

WHITE = (1.0, 1.0, 1.0)


def vgrad(w, h, y0, y1, top, bottom):
    """A colour field from top (at y0) to bottom (at y1)."""
    _, Y = grid(w, h)
    t = np.clip((Y - y0) / max(1e-6, y1 - y0), 0, 1)[..., None]
    return np.asarray(top, np.float32) * (1 - t) + np.asarray(bottom, np.float32) * t


def ring(w, cx, cy, r, width):
    """A circle's outline in a w x w cell."""
    return cov_line(w, w, ellipse_pts(cx, cy, r, r, 160), width, closed=True)


def glowing(img, cov, col, glow, sigma=2.5, strength=0.8, core=None):
    """A neon shape with no dark outline, and a hotter core along its middle."""
    neon(img, cov, col, glow, sigma, strength, edge=0)
    if core is not None:
        inner = np.clip((blur(cov, 1.2) - 0.55) * 2.5, 0, 1) * cov
        paint(img, core, inner * 0.8)


# ---------------------------------------------------------------------------
# The menu: the Play plate and the picture tiles.
# ---------------------------------------------------------------------------

PLAY_W, PLAY_H = 200, 110
PLAY_STRETCH = 2.025


def neon_of_light(light):
    """The coloured twin of a light frame: the same alpha and green channel, red and
    blue drawn down from it, so mid greys turn a neon aqua green and whites stay white."""
    a = light[..., 3]
    v = light[..., 1] / np.maximum(a, 1e-6)
    out = light.copy()
    out[..., 0] = np.clip(v ** 6, 0, 1) * a
    out[..., 2] = np.clip(v ** 2 * 0.95, 0, 1) * a
    return out


def play_plate():
    """The light plate, drawn as the game shows it (PLAY_STRETCH wider), then stored
    narrow: a capsule with a bright rim, a calm inside for the arrow the game draws over
    it, and an inward chevron at each end."""
    W = int(round(PLAY_W * PLAY_STRETCH))
    H = PLAY_H
    x0, y0, x1, y1 = 22, 13, W - 22, H - 13
    rad = (y1 - y0) / 2
    body = cov_rrect(W, H, x0, y0, x1, y1, rad)
    rim_cov = cov_rrect(W, H, x0, y0, x1, y1, rad, width=4.5)
    inner = cov_rrect(W, H, x0 + 9, y0 + 9, x1 - 9, y1 - 9, rad - 9, width=1.6)
    img = glow_layer(rim_cov, (0.8, 0.8, 0.8), 4.0, 0.75)
    grey = vgrad(W, H, y0, y1, (0.78, 0.78, 0.78), (0.62, 0.62, 0.62))
    paint(img, grey, body * 0.30)
    # a soft gloss on the upper half
    gloss = cov_rrect(W, H, x0 + 14, y0 + 5, x1 - 14, (y0 + y1) / 2 - 4, rad * 0.5)
    paint(img, WHITE, blur(gloss, 2.0) * body * 0.10)
    paint(img, (0.85, 0.85, 0.85), inner * 0.45)
    paint(img, WHITE, rim_cov)
    cy = (y0 + y1) / 2
    for sx in (1, -1):
        ex = (x0 + 36) if sx > 0 else (x1 - 36)
        pts = [(ex - 7 * sx, cy - 13), (ex + 5 * sx, cy), (ex - 7 * sx, cy + 13)]
        ch = cov_line(W, H, pts, 4.0)
        over(img, glow_layer(ch, (0.85, 0.85, 0.85), 2.5, 0.6))
        paint(img, WHITE, ch * 0.9)
    return squeeze(img, PLAY_W)


def make_play():
    light = play_plate()
    register_sprite("spr_MENU_Boton_Play", [neon_of_light(light), light], origin=[100, 55],
                    mask=box(10, 10, 180, 90))


def make_tile():
    """The picture tiles' panel: a rounded neon frame with bright corners, a faint fill,
    a header and a footer band for the texts, and a calm middle for the picture."""
    W = 200
    x0, y0, x1, y1 = 12, 12, 188, 188
    rad = 22
    body = cov_rrect(W, W, x0, y0, x1, y1, rad)
    rim_cov = cov_rrect(W, W, x0, y0, x1, y1, rad, width=3.0)
    img = glow_layer(rim_cov, WHITE, 3.5, 0.5)
    paint(img, (0.85, 0.85, 0.85), body * 0.10)
    X, Y = grid(W, W)
    bands = ((Y < y0 + 28) | (Y > y1 - 28)).astype(np.float32)
    paint(img, (0.9, 0.9, 0.9), body * blur(bands, 1.0) * 0.12)
    inner = cov_rrect(W, W, x0 + 6, y0 + 6, x1 - 6, y1 - 6, rad - 6, width=1.2)
    paint(img, (0.9, 0.9, 0.9), inner * 0.35)
    paint(img, WHITE, rim_cov * 0.6)
    # bright corner brackets along the rim's middle line
    L, e = 30, 1.5
    corners = []
    for cx, cy, sx, sy in ((x0, y0, 1, 1), (x1, y0, -1, 1), (x0, y1, 1, -1), (x1, y1, -1, -1)):
        cx, cy, r = cx + sx * e, cy + sy * e, rad - e
        arc = [(cx + sx * r * (1 - math.cos(t)), cy + sy * r * (1 - math.sin(t)))
               for t in np.linspace(0, math.pi / 2, 12)]
        corners.append([(cx, cy + sy * (r + L))] + arc + [(cx + sx * (r + L), cy)])
    br = np.clip(sum(cov_line(W, W, c, 4.5) for c in corners), 0, 1)
    over(img, glow_layer(br, WHITE, 3.5, 1.0))
    paint(img, WHITE, br)
    register_sprite("spr_MENU_Tile", [img], origin=[100, 100], mask=box(10, 10, 180, 180))


# ---------------------------------------------------------------------------
# Round buttons: a dark glass disc with a neon rim and a symbol, or a light one.
# ---------------------------------------------------------------------------

ICON_W = 110
ICON_R = 38.0


def round_plate(w, r, rim_col, glow_col, top, bottom, fill_a=0.92, rim_w=3.5):
    """A disc of radius r in a w x w cell: a glow around a bright rim, a fill shaded from
    top to bottom, a thin inner ring and a soft gloss over its upper half."""
    c = w / 2
    disc = cov_ellipse(w, w, c, c, r, r)
    rim_cov = ring(w, c, c, r - rim_w / 2, rim_w)
    img = glow_layer(rim_cov, glow_col, 3.2, 0.9)
    paint(img, vgrad(w, w, c - r, c + r, top, bottom), disc * fill_a)
    paint(img, rim_col, ring(w, c, c, r - rim_w - 4, 1.2) * 0.35)
    gloss = cov_ellipse(w, w, c, c - r * 0.48, r * 0.72, r * 0.38)
    paint(img, WHITE, blur(gloss, 2.0) * disc * 0.10)
    paint(img, rim_col, rim_cov)
    return img


def rot_ellipse_pts(cx, cy, rx, ry, ang, n=40):
    ca, sa = math.cos(ang), math.sin(ang)
    return [(cx + rx * math.cos(t) * ca - ry * math.sin(t) * sa,
             cy + rx * math.cos(t) * sa + ry * math.sin(t) * ca)
            for t in np.linspace(0, 2 * math.pi, n, endpoint=False)]


def arc_pts(cx, cy, r, a0, a1, n=24):
    return [(cx + r * math.cos(t), cy + r * math.sin(t)) for t in np.linspace(a0, a1, n)]


def note_cov(w):
    """Two beamed eighth notes."""
    c = w / 2
    heads = [rot_ellipse_pts(c - 10, c + 14, 7.0, 5.2, -0.35),
             rot_ellipse_pts(c + 13, c + 9, 7.0, 5.2, -0.35)]
    stems = [[(c - 5.2, c + 12), (c - 2.2, c + 12), (c - 2.2, c - 14), (c - 5.2, c - 13.3)],
             [(c + 17.8, c + 7), (c + 20.8, c + 7), (c + 20.8, c - 19), (c + 17.8, c - 18.3)]]
    beam = [(c - 5.2, c - 19), (c + 20.8, c - 25), (c + 20.8, c - 17.5), (c - 5.2, c - 11.5)]
    return cov_polys(w, w, heads + stems + [beam])


def speaker_cov(w):
    """A speaker with two sound waves."""
    c = w / 2
    x = c - 4
    body = [(x - 19, c - 7), (x - 10, c - 7), (x, c - 16), (x, c + 16), (x - 10, c + 7),
            (x - 19, c + 7)]
    cov = cov_poly(w, w, body)
    for r in (8.5, 16.0):
        cov = np.maximum(cov, cov_line(w, w, arc_pts(x + 2, c, r, -0.85, 0.85), 3.4))
    return cov


def eye_cov(w):
    """A calm eye: an almond under a low, relaxed lid, and a round iris."""
    c = w / 2
    L, up, lo = 23.0, 10.5, 10.5
    xs = np.linspace(-L, L, 40)
    upper = [(c + x, c - up * (1 - (x / L) ** 2)) for x in xs]
    lower = [(c + x, c + lo * (1 - (x / L) ** 2)) for x in xs[::-1]]
    outline = cov_line(w, w, upper + lower, 3.2, closed=True)
    inside = cov_poly(w, w, upper + lower)
    iris = cov_ellipse(w, w, c, c + 0.5, 7.5, 7.5) * inside
    pupil = cov_ellipse(w, w, c, c + 0.5, 3.2, 3.2)
    lid = cov_line(w, w, [(c + x, c - up - 5.5 * (1 - (x / L) ** 2) + 1.5) for x in xs[6:-6]],
                   2.4)
    return np.clip(outline + lid + np.clip(iris - pupil, 0, 1), 0, 1)


def grid_cov(w):
    """Four small rounded squares, two by two: each one's coverage and top left corner."""
    c = w / 2
    s, g = 15.0, 5.0
    out = []
    for j in range(2):
        for i in range(2):
            x = c - g / 2 - s + i * (s + g)
            y = c - g / 2 - s + j * (s + g)
            out.append((cov_rrect(w, w, x, y, x + s, y + s, 3.5), x, y))
    return out


def star_pts(cx, cy, r0, r1, n=5, a0=-math.pi / 2):
    return [(cx + (r0 if k % 2 == 0 else r1) * math.cos(a0 + math.pi * k / n),
             cy + (r0 if k % 2 == 0 else r1) * math.sin(a0 + math.pi * k / n))
            for k in range(2 * n)]


def icon_symbol(img, cov, col, glow, hot=(1, 1, 1)):
    """A symbol on a round icon: glow, fill, and a white-hot middle."""
    glowing(img, cov, col, glow, 2.2, 0.9, core=hot)


def make_round_icons():
    W = ICON_W
    c = W / 2
    # More games: four coloured squares on a violet button.
    img = round_plate(W, ICON_R, (0.78, 0.48, 1.0), (0.62, 0.3, 1.0), (0.16, 0.07, 0.26),
                      (0.06, 0.02, 0.12))
    cols = [(0.2, 0.9, 1.0), (1.0, 0.35, 0.8), (0.35, 1.0, 0.45), (1.0, 0.85, 0.2)]
    for (cov, x, y), col in zip(grid_cov(W), cols):
        glowing(img, cov, col, col, 2.0, 0.7)
        hi = tuple(0.35 + 0.65 * v for v in col)
        paint(img, hi, np.clip((blur(cov, 1.5) - 0.75) * 4, 0, 1) * cov * 0.6)
        paint(img, WHITE, cov_ellipse(W, W, x + 4.5, y + 4, 1.8, 1.3) * 0.8)
    register_sprite("spr_BOTON_MOREGAMES", [img], origin=[55, 55], mask=circle(55, 55, 50))

    # Rate us: a gold star on a warm button.
    img = round_plate(W, ICON_R, (1.0, 0.78, 0.25), (1.0, 0.55, 0.1), (0.22, 0.11, 0.04),
                      (0.09, 0.04, 0.02))
    pts = star_pts(c, c + 1.5, 22, 9.5)
    star = cov_poly(W, W, pts)
    over(img, glow_layer(star, (1.0, 0.6, 0.1), 2.5, 0.9))
    paint(img, vgrad(W, W, c - 20, c + 20, (1.0, 0.9, 0.35), (1.0, 0.55, 0.08)), star)
    paint(img, (1.0, 0.97, 0.7), cov_poly(W, W, star_pts(c, c + 1.5, 12, 5.2)) * 0.9)
    rim(img, pts, (1.0, 0.96, 0.75), 1.2, star)
    register_sprite("spr_BOTON_VALORAR", [img], origin=[55, 55], mask=circle(55, 55, 50))


def switch_frames(symbol):
    """A switch's two frames: off (dim grey red, the symbol struck through) and on
    (bright cyan and green)."""
    W = ICON_W
    c = W / 2
    off = round_plate(W, ICON_R, (0.52, 0.30, 0.32), (0.4, 0.12, 0.14), (0.12, 0.08, 0.09),
                      (0.06, 0.04, 0.05))
    paint(off, (0.55, 0.47, 0.49), symbol * 0.9)
    slash = [(c - 21, c - 21), (c + 21, c + 21)]
    paint(off, (0.09, 0.06, 0.07), cov_line(W, W, slash, 8.5))
    strike = cov_line(W, W, slash, 4.0)
    over(off, glow_layer(strike, (0.9, 0.15, 0.15), 2.0, 0.6))
    paint(off, (0.95, 0.28, 0.25), strike)
    on = round_plate(W, ICON_R, (0.35, 1.0, 0.95), (0.1, 0.9, 1.0), (0.03, 0.22, 0.26),
                     (0.01, 0.09, 0.12))
    icon_symbol(on, symbol, (0.45, 1.0, 0.8), (0.1, 1.0, 0.7))
    return [off, on]


def make_switches():
    W = ICON_W
    for name, cov in (("spr_BOTON_MUSICA", note_cov(W)), ("spr_BOTON_SONIDOS", speaker_cov(W)),
                      ("spr_BOTON_FLASH", eye_cov(W))):
        register_sprite(name, switch_frames(cov), origin=[55, 55], mask=circle(55, 55, 50))


def make_back():
    """The back button, light for the accent tint: a rim, a faint fill and a left arrow,
    small enough that the label above it stays clear."""
    W = 120
    c = W / 2
    img = round_plate(W, 36.0, WHITE, (0.85, 0.85, 0.85), (0.55, 0.55, 0.55),
                      (0.40, 0.40, 0.40), fill_a=0.30, rim_w=4.0)
    head = [(c + 2, c - 15), (c - 13, c), (c + 2, c + 15)]
    arrow = np.maximum(cov_line(W, W, head, 7.0), cov_line(W, W, [(c - 11, c), (c + 16, c)], 7.0))
    glowing(img, arrow, WHITE, (0.9, 0.9, 0.9), 2.5, 0.8)
    register_sprite("spr_BOTON_ATRAS", [img], origin=[60, 60], mask=circle(60, 60, 55))


# ---------------------------------------------------------------------------
# The shop: shot power, magnet and shot speed, in the style of the health and shield
# icons (a glowing body shaded top to bottom, a lighter inside, a light rim, a white
# highlight), eight frames each; the shop's halo.
# ---------------------------------------------------------------------------

SHOP_W = 64
SHOP_FRAMES = 8
SHOP_MASK = circle(32, 32, 28)


def shop_body(img, pts, glow, dark, light, rim_col, inner_scale=0.66, strength=0.85,
              sigma=2.6, at=None):
    """The body of a shop icon: glow, a shaded fill, a lighter inside and a light rim."""
    W = SHOP_W
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    cx, cy = at or ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
    body = cov_poly(W, W, pts)
    inner_pts = [(cx + (x - cx) * inner_scale, cy + (y - cy) * inner_scale) for x, y in pts]
    inner = cov_poly(W, W, inner_pts)
    over(img, glow_layer(body, glow, sigma, strength))
    paint(img, vgrad(W, W, min(ys), max(ys), light, dark), body)
    paint(img, vgrad(W, W, min(ys), max(ys), tuple(min(1, v * 0.5 + 0.55) for v in light),
                     light), inner)
    rim(img, pts, rim_col, 1.4, body)
    return body


BOLT = [(33, 8), (48, 8), (40, 24), (50, 24), (23, 57), (29, 36), (16, 36)]


def power_frame(i):
    """A lightning bolt whose glow swells and a charge that runs down it."""
    W = SHOP_W
    p = math.sin(2 * math.pi * i / SHOP_FRAMES)
    img = new_img(W, W)
    body = shop_body(img, BOLT, (1.0, 0.55, 0.05), (0.95, 0.38, 0.02), (1.0, 0.82, 0.2),
                     (1.0, 0.95, 0.7), strength=0.9 + 0.15 * p, sigma=2.8 + 0.5 * p,
                     at=(33, 33))
    X, Y = grid(W, W)
    pos = 2 + 60 * i / SHOP_FRAMES
    band = np.exp(-((Y - pos) ** 2) / (2 * 4.5 ** 2))
    paint(img, (1.0, 1.0, 0.85), band * body * 0.7)
    paint(img, WHITE, cov_ellipse(W, W, 40, 13, 2.8, 1.9) * (0.75 + 0.15 * p))
    return img


def magnet_frame(i):
    """A horseshoe magnet with silver poles and field lines rising from the gap."""
    W = SHOP_W
    img = new_img(W, W)
    c = W / 2
    top, bend, rr, hw = 25.0, 39.0, 11.0, 6.0
    centre = [(c - rr, top), (c - rr, bend)] + \
        [(c - rr * math.cos(t), bend + rr * math.sin(t))
         for t in np.linspace(0, math.pi, 30)][1:-1] + [(c + rr, bend), (c + rr, top)]
    pts = stroke_poly(centre, [2 * hw] * len(centre))
    body = shop_body(img, pts, (1.0, 0.12, 0.12), (0.66, 0.02, 0.06), (1.0, 0.26, 0.2),
                     (1.0, 0.7, 0.62), inner_scale=1.0, strength=0.85)
    # the lighter inside runs along the middle of the bend
    paint(img, (1.0, 0.45, 0.38), cov_line(W, W, centre[1:-1], 3.4) * body * 0.8)
    # silver pole tips
    for sx in (-1, 1):
        x = c + sx * rr
        tip = cov_rrect(W, W, x - hw, top - 0.5, x + hw, top + 8, 1.5) * body
        paint(img, vgrad(W, W, top, top + 8, (1.0, 1.0, 1.0), (0.62, 0.7, 0.8)), tip)
        seam = [(x - hw + 1, top + 8), (x + hw - 1, top + 8)]
        paint(img, (0.35, 0.05, 0.08), cov_line(W, W, seam, 1.0) * body * 0.8)
    # field lines: arcs over the gap, each rising and fading over the cycle
    for k in range(3):
        ph = (i / SHOP_FRAMES + k / 3) % 1.0
        r = rr - 2 + ph * 10
        a = math.sin(math.pi * ph) ** 1.5
        arc = cov_line(W, W, arc_pts(c, top - 1, r, math.pi * 1.15, math.pi * 1.85, 30), 1.8)
        over(img, glow_layer(arc, (0.3, 0.9, 1.0), 1.5, 0.6 * a))
        paint(img, (0.75, 1.0, 1.0), arc * a)
    paint(img, WHITE, cov_ellipse(W, W, c - rr - 2.4, bend + 2, 1.7, 3.4) * 0.7)
    return img


def speed_frame(i):
    """Three rising chevrons with a bright wave running up them, and speed streaks."""
    W = SHOP_W
    c = W / 2
    img = new_img(W, W)
    ys = (44.0, 31.0, 18.0)
    covs = []
    for y in ys:
        line = [(c - 16, y + 8), (c, y - 7), (c + 16, y + 8)]
        covs.append((cov_line(W, W, line, 7.0), cov_line(W, W, line, 2.6)))
    allc = np.clip(sum(b for b, _ in covs), 0, 1)
    over(img, glow_layer(allc, (0.15, 1.0, 0.4), 2.6, 0.85))
    for k, (b, core) in enumerate(covs):
        wave = math.cos(2 * math.pi * (i / SHOP_FRAMES - k / 3)) * 0.5 + 0.5
        dark_edge(img, b, 0.9)
        paint(img, vgrad(W, W, ys[k] - 8, ys[k] + 9, (0.45, 1.0, 0.55), (0.05, 0.62, 0.22)), b)
        paint(img, (0.8 + 0.2 * wave, 1.0, 0.85 + 0.15 * wave), core * (0.45 + 0.55 * wave))
        over(img, glow_layer(core, (0.6, 1.0, 0.7), 2.0, 0.35 * wave))
    paint(img, WHITE, cov_ellipse(W, W, c - 6, ys[2] - 1.5, 2.2, 1.3) * 0.8)
    return img


def make_shop():
    for name, frame in (("spr_SHOP_POWER", power_frame), ("spr_SHOP_IMAN", magnet_frame),
                        ("spr_SHOP_SPEED", speed_frame)):
        register_sprite(name, [frame(i) for i in range(SHOP_FRAMES)], origin=[32, 32],
                        mask=SHOP_MASK)
    register_sprite("spr_SHOP_Glow", [halo(160, 30.0, 56, 78)], origin=[80, 80])


# ---------------------------------------------------------------------------
# The daily reward and the selection screens: halos, the tick and the padlocks.
# ---------------------------------------------------------------------------

def padlock(body_top, body_bottom, rim_col, glow, shackle=(0.9, 0.93, 1.0)):
    """A 64 x 64 padlock: a steel shackle over a shaded body with a keyhole."""
    W = 64
    c = W / 2
    img = new_img(W, W)
    sr, sy = 11.5, 19.5
    sh_pts = [(c - sr, 30)] + [(c - sr * math.cos(t), sy - sr * math.sin(t))
                               for t in np.linspace(0, math.pi, 30)] + [(c + sr, 30)]
    sh = cov_line(W, W, sh_pts, 6.0)
    x0, y0, x1, y1 = c - 19, 27, c + 19, 56
    body = cov_rrect(W, W, x0, y0, x1, y1, 6)
    over(img, glow_layer(np.maximum(sh, body), glow, 2.0, 0.75))
    dark_edge(img, sh, 0.9)
    paint(img, vgrad(W, W, 6, 30, shackle, tuple(v * 0.6 for v in shackle)), sh)
    paint(img, WHITE, cov_line(W, W, sh_pts[4:-8], 1.5) * 0.6)
    dark_edge(img, body, 0.9)
    paint(img, vgrad(W, W, y0, y1, body_top, body_bottom), body)
    paint(img, rim_col, cov_rrect(W, W, x0, y0, x1, y1, 6, width=1.6))
    paint(img, WHITE, cov_rrect(W, W, x0 + 3.5, y0 + 2.5, x1 - 3.5, y0 + 6.5, 1.8) * 0.35)
    slot = [(c - 2.0, 40.5), (c + 2.0, 40.5), (c + 3.0, 50.5), (c - 3.0, 50.5)]
    hole = np.maximum(cov_ellipse(W, W, c, 39.5, 4.2, 4.2), cov_poly(W, W, slot))
    paint(img, (0.12, 0.05, 0.03), hole)
    return img


def make_reward():
    W = 170
    img = halo(W, 30.0, 54, 82, 0.85)
    rc = ring(W, W / 2, W / 2, 44, 2.2)
    over(img, glow_layer(rc, WHITE, 3.0, 0.6))
    paint(img, WHITE, rc * 0.75)
    register_sprite("spr_RECOMPENSA_DIARIA_Glow", [img], origin=[85, 85])

    W = 64
    img = new_img(W, W)
    tick = [(11, 33), (25, 47), (53, 17)]
    cov = cov_line(W, W, tick, 10.0)
    over(img, glow_layer(cov, (0.2, 1.0, 0.35), 2.8, 0.9))
    dark_edge(img, cov, 1.0)
    paint(img, vgrad(W, W, 15, 50, (0.55, 1.0, 0.45), (0.1, 0.78, 0.25)), cov)
    paint(img, (0.9, 1.0, 0.85), cov_line(W, W, tick, 3.4) * 0.85)
    register_sprite("spr_RECOMPENSA_DIARIA_OK", [img], origin=[32, 32])

    register_sprite("spr_RECOMPENSA_DIARIA_Candado",
                    [padlock((1.0, 0.8, 0.25), (0.85, 0.42, 0.05), (1.0, 0.93, 0.6),
                             (1.0, 0.6, 0.1))], origin=[32, 32])


def make_select():
    register_sprite("spr_SELECT_PLAYER_Glow", [halo(150, 27.0, 52, 73)], origin=[75, 75])
    register_sprite("spr_SELECT_BOSS_Candado",
                    [padlock((0.62, 0.82, 1.0), (0.22, 0.36, 0.72), (0.75, 0.95, 1.0),
                             (0.2, 0.7, 1.0))], origin=[32, 32])


# ---------------------------------------------------------------------------
# Tap areas the game never draws: faint, so that no frame is empty.
# ---------------------------------------------------------------------------

def faint_square(w, inset, rad):
    img = new_img(w, w)
    paint(img, WHITE, cov_rrect(w, w, inset, inset, w - inset, w - inset, rad) * 0.05)
    paint(img, WHITE, cov_rrect(w, w, inset, inset, w - inset, w - inset, rad, width=2) * 0.25)
    return img


def make_tap_areas():
    W, H = 260, 60
    img = new_img(W, H)
    bar = cov_rrect(W, H, 35, 44, 205, 46.5, 1.2)
    over(img, glow_layer(bar, WHITE, 2.0, 0.3))
    paint(img, WHITE, bar * 0.35)
    register_sprite("spr_Button_PoliticaPrivacidad", [img], origin=[130, 30])

    W = 120
    img = new_img(W, W)
    paint(img, WHITE, ring(W, 60, 60, 50, 2.0) * 0.25)
    register_sprite("spr_BOTON_RECOMPENSA", [img], origin=[60, 60], mask=circle(60, 60, 55))

    register_sprite("spr_SHOP_Tile", [faint_square(150, 8, 18)], origin=[75, 75])
    register_sprite("spr_SELECT_Tile", [faint_square(130, 8, 16)], origin=[65, 65])


def make_screens():
    make_play()
    make_tile()
    make_back()
    make_round_icons()
    make_switches()
    make_shop()
    make_reward()
    make_select()
    make_tap_areas()
