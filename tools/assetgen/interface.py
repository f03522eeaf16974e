"""Pickups and interface art: the coin, the shop icons and the next button.
"""

import math

import numpy as np

from .core import (box, circle, cov_ellipse, cov_line, cov_poly, cov_rrect, _down, ellipse_pts,
                   glow_layer, grid, new_img, over, paint, register_sprite, SS, _ss_image)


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
    body = cov_rrect(W, H, x0, y0, x1, y1, rad)
    rim = cov_rrect(W, H, x0, y0, x1, y1, rad, width=4)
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
