"""The player's side: twelve ships in eleven bank frames each, the shield, the bullet
and the square particle.
"""

import math

import numpy as np

from .core import (bloom_from, blur, box, circle, cov_ellipse, cov_line, cov_poly, ellipse_pts,
                   glow_layer, grid, new_img, over, paint, register_sprite, smoothstep)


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
SHIP_BANKS = [(i - 5) / 5.0 for i in range(11)]  # the eleven frames, full left to full right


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


def render_ship(ship, bank, scale=1.0, offy=0.0, cell=SHIP_CELL):
    """One frame of a ship banked by bank (-1 to 1) in a cell x cell square; scale and offy
    are for the sprite's cell, and a larger cell draws the same picture larger."""
    W = H = cell
    k = cell / SHIP_CELL  # pixel sizes (outlines, glows) grow with the cell
    scale, offy = scale * k, offy * k
    cx, cy = cell / 2, cell / 2 + offy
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
            oc = cov_line(W, H, pts, p.olw * k, closed=True) * np.clip(cov_poly(W, H, pts) * 4, 0, 1)
            paint(hullimg, p.outline, oc)
            emis = emis * (1 - oc[..., None]) + np.asarray(p.outline, np.float32) * oc[..., None] * 0.8
        hull_cov = np.maximum(hull_cov, cov)

    under = glow_layer(hull_cov, ship.glow, 2.0 * k, 0.28)
    # Engine flames go under the hull.
    flame_core = np.zeros((H, W), np.float32)
    flame_body = np.zeros((H, W), np.float32)
    for (ex, ey, r, ln) in ship.engines:
        fx, fy = roll(ex, ey, 0.5, th)
        fx = fx * scale + cx
        fy = fy * scale + cy
        r, ln = r * scale, ln * scale
        body = cov_poly(W, H, [(fx - r, fy - k), (fx + r, fy - k), (fx + r * 0.55, fy + ln * 0.45),
                               (fx, fy + ln), (fx - r * 0.55, fy + ln * 0.45)])
        core = cov_ellipse(W, H, fx, fy + ln * 0.18, r * 0.5, ln * 0.35)
        flame_body = np.maximum(flame_body, body)
        flame_core = np.maximum(flame_core, core)
    over(under, glow_layer(flame_body, ship.engine_col, 2.2 * k, 0.9))
    fb = np.zeros((H, W, 4), np.float32)
    paint(fb, ship.engine_col, blur(flame_body, 0.8 * k) * 0.85)
    paint(fb, (0.95, 1.0, 1.0), blur(flame_core, 0.6 * k))
    over(under, fb)
    over(under, hullimg)
    over(under, bloom_from(emis, 1.4 * k, 0.75))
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
        scale, offy = ship_fit(ship, SHIP_BANKS)
        for i in range(11):
            img, hc = render_ship(ship, SHIP_BANKS[i], scale, offy)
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
