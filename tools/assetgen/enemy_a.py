"""The hazard shot the enemy side drops, and enemy A: its body, halo and five heads.

Enemy A's body is light grey (the game tints it); the heads carry their own colours.
"""

import math

import numpy as np

from .core import (blur, circle, cov_ellipse, cov_line, cov_poly, cov_polys, dark_edge, eye,
                   glow_layer, grid, halo, new_img, over, paint, register_sprite, stroke_poly,
                   XFORM)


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
    register_sprite("spr_ENEMIGO_A_Glow", [halo(140, 24.0, 50, 68)])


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
