"""Flight paths: enemy B's entry sweeps and round loops, and the boss's patrol loops.

The engine flies a path by length at a fixed speed, interpolating linearly between
points, and flies it relative to where the flier stands (the first point is the start).
So every curve here is resampled finely: no segment longer than MAX_STEP and no turn
between segments above MAX_TURN, which hides the corners at any of the game's speeds.
Closed paths have an implicit last segment back to the first point.

The points are stored from where the fliers meet them in the level: the entries from
the middle squadron member's start, the rounds from a typical entry end, the boss loops
from its arrival point. Only the offsets matter to a relative flier.
"""

import math

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from .core import ASSETS, MANIFEST

LEVEL_W, LEVEL_H = 900, 1280
CAMERA_W = 720

MAX_STEP, MAX_TURN = 4.0, 6.0      # what the check allows (px, degrees)
AIM_STEP, AIM_TURN = 3.8, 4.5      # what the resampler aims for (rounding margin)

# Enemy B's squadron: five members in a row above the level, all flying one entry path,
# then one round path from wherever the entry left them.
SQUAD_Y = -250
SQUAD_X = (150, 300, 450, 600, 750)
ENTRY_SPEED, ROUND_SPEED = 30.0, 3.0
ENTRY_END_Y = (200, 400)           # the entry must leave the squadron here
ROUND_BOUNDS = ((40, 860), (50, 700))
ENTRY_X_BOUNDS = (40, 860)

BOSS_START = (450, 200)
BOSS_SPEEDS = (1.2, 8.0)
BOSS_DX, BOSS_DY = 280, (-90, 230)  # offsets from the arrival point

ROUND_DX, ROUND_DY = 90, (-150, 200)
ENTRY_DX = 100
ENTRY_LENGTH = (900, 2000)

ROUND_ORIGIN = (450, 300)


# ---------------------------------------------------------------------------
# Curves: a dense polyline, then points placed by a cost that counts both length
# and turning, so straight runs get long steps and tight bends short ones.
# ---------------------------------------------------------------------------

def resample(dense, closed):
    """dense: (n, 2) samples of a smooth curve (for a closed one, without repeating
    the first sample at the end). Returns points no more than AIM_STEP apart whose
    tangent turns at most AIM_TURN from one point to the next."""
    p = np.asarray(dense, np.float64)
    if closed:
        p = np.vstack([p, p[:1]])
    d = np.diff(p, axis=0)
    ds = np.hypot(d[:, 0], d[:, 1])
    keep = ds > 1e-9
    d, ds = d[keep], ds[keep]
    p = np.vstack([p[:1], p[1:][keep]])
    ang = np.arctan2(d[:, 1], d[:, 0])
    dth = np.abs((np.diff(ang, prepend=ang[-1] if closed else ang[0]) + math.pi) % TAU - math.pi)
    cost = np.maximum(ds / AIM_STEP, np.degrees(dth) / AIM_TURN)
    c = np.concatenate([[0.0], np.cumsum(cost)])
    m = max(3, int(math.ceil(c[-1])))
    at = np.linspace(0.0, c[-1], m + 1)
    if closed:
        at = at[:-1]
    return np.stack([np.interp(at, c, p[:, 0]), np.interp(at, c, p[:, 1])], 1)


def parametric(fn, closed, n=40000):
    """Samples fn(t) -> (x, y) arrays for t in [0, 1) (closed) or [0, 1] (open)."""
    t = np.linspace(0.0, 1.0, n, endpoint=not closed)
    x, y = fn(t)
    return np.stack([x, y], 1)


def turtle(moves, heading=90.0, step=0.25):
    """A curve drawn by steering: ("line", length) and ("arc", radius, degrees), degrees
    > 0 turning clockwise on screen (y down). Heading 90 is straight down. The bends
    are exactly as round as their radii, and the heading never jumps."""
    x = y = 0.0
    h = math.radians(heading)
    pts = [(x, y)]
    for m in moves:
        if m[0] == "line":
            n = max(1, int(round(m[1] / step)))
            for _ in range(n):
                x += math.cos(h) * m[1] / n
                y += math.sin(h) * m[1] / n
                pts.append((x, y))
        else:
            r, turn = m[1], math.radians(m[2])
            n = max(2, int(round(abs(turn) * r / step)))
            chord = 2 * r * math.sin(abs(turn) / n / 2)
            for i in range(n):
                hm = h + turn * (i + 0.5) / n
                x += math.cos(hm) * chord
                y += math.sin(hm) * chord
                pts.append((x, y))
            h += turn
    return np.array(pts)


def landed(dense, end):
    """The curve nudged so that it ends exactly at `end` (its start stays put): the
    miss is spread along the length with a smoothstep, too gently to sharpen any bend."""
    p = np.asarray(dense, np.float64)
    s = np.concatenate([[0.0], np.cumsum(np.hypot(*np.diff(p, axis=0).T))])
    u = s / s[-1]
    w = u * u * (3 - 2 * u)
    return p + w[:, None] * (np.asarray(end, np.float64) - p[-1])[None, :]


TAU = 2 * math.pi


def epicycle(t, k, r):
    """A unit circle with a circle of radius r riding on it, turning k times as fast
    (k < 0: the other way round); from its top."""
    a = TAU * t
    return np.sin(a) + r * np.sin(k * a), -np.cos(a) - r * np.cos(k * a) + 1 + r


def squircle(t, rx, ry):
    """A rounded rectangle (|x|^4 + |y|^4 = 1), from the middle of its top side."""
    a = TAU * t - math.pi / 2
    c, s = np.cos(a), np.sin(a)
    return rx * np.sign(c) * np.abs(c) ** 0.5, ry + ry * np.sign(s) * np.abs(s) ** 0.5


def lying_eight(t, rx, ry):
    """A lemniscate on its side, from its crossing."""
    a = TAU * t + math.pi / 2
    k = 1 + np.sin(a) ** 2
    return rx * np.cos(a) / k, ry * 2 * np.sin(a) * np.cos(a) / k


# ---------------------------------------------------------------------------
# Enemy B entries (offsets from a member's start; y grows downward). Each comes in
# from above, sweeps within +-100 px of its own column and ends in its column, so the
# round loops that follow keep the row inside the level.
# ---------------------------------------------------------------------------

ENTRIES = [
    # (start heading, moves, where it ends): each lands exactly in its own column.
    # 1: an S-curve, then a hook back up under the row.
    (70, [("line", 174), ("arc", 153, 40), ("line", 225), ("arc", 153, -40), ("line", 101),
          ("arc", 59, -199), ("line", 101)], (0, 543)),
    # 2: a straight dive deep into the screen, a swing out to the right and back up,
    # and a turn over the top to drop into place.
    (90, [("line", 680), ("arc", 48, -180), ("line", 240), ("arc", 48, -180), ("line", 60)],
     (0, 510)),
    # 3: a loop-the-loop: drift left, a full loop round to the right, drift back.
    (90, [("line", 60), ("arc", 250, 15), ("line", 130), ("arc", 250, -15), ("arc", 64, -360),
          ("arc", 250, -15), ("line", 130), ("arc", 250, 15), ("line", 40)], (0, 600)),
    # 4: a wide swoop: down the left, under and up the right, over the top into place.
    (98, [("line", 540), ("arc", 84, -188), ("line", 120), ("arc", 44, -180), ("line", 40)],
     (0, 480)),
    # 5: a zigzag with its corners eased into curves.
    (25, [("line", 46), ("arc", 69, 130), ("line", 92), ("arc", 69, -130), ("line", 92),
          ("arc", 69, 130), ("line", 92), ("arc", 69, -130), ("line", 46)], (0, 620)),
]


# ---------------------------------------------------------------------------
# Enemy B round loops (closed, offsets from where the entry ended).
# ---------------------------------------------------------------------------

def round_circle(t):
    a = TAU * t
    return 72 * np.sin(a), 72 - 72 * np.cos(a)


def round_figure_eight(t):          # standing, from its crossing
    a = TAU * t
    return 170 * np.sin(a) * np.cos(a), 140 * np.sin(a)


def round_ellipse(t):
    a = TAU * t
    return 88 * np.sin(a), 60 - 60 * np.cos(a)


def round_lemniscate(t):
    return lying_eight(t, 88, 70)


def round_square(t):
    return squircle(t, 80, 80)


def round_trefoil(t):               # three looping lobes, from the top of the middle one
    a = TAU * t
    return 30 * (np.sin(a) + 2 * np.sin(2 * a)), 30 * (np.cos(a) - 2 * np.cos(2 * a) + 1)


ROUNDS = [round_circle, round_figure_eight, round_ellipse, round_lemniscate, round_square,
          round_trefoil]


# ---------------------------------------------------------------------------
# Boss loops (closed, offsets from its arrival point), growing 1 to 9.
# ---------------------------------------------------------------------------

def boss_1(t):      # a slow, shallow sway
    a = TAU * t
    return 85 * np.sin(a), 42 - 42 * np.cos(a)


def boss_2(t):      # a circle hanging from the arrival point
    a = TAU * t
    return 100 * np.sin(a), 100 - 100 * np.cos(a)


def boss_3(t):
    return lying_eight(t, 160, 55)


def boss_4(t):
    return squircle(t, 200, 80)


def boss_5(t):      # a rounded triangle, point up
    x, y = epicycle(t, -2, 0.2)
    return 190 * x, 100 * y


def boss_6(t):      # a bow tie (1:2 Lissajous), from its crossing
    a = TAU * t
    return 220 * np.sin(a), 85 * np.sin(2 * a)


def boss_7(t):      # a 3:2 Lissajous knot, from its top centre
    a = TAU * t + math.pi / 2
    return 240 * np.sin(2 * a), 110 * np.sin(3 * a)


def boss_8(t):      # a 3:4 Lissajous weave, from a crossing near its top
    a = TAU * t + math.pi / 3
    return 260 * np.sin(3 * a), 120 * np.sin(4 * a)


def boss_9(t):      # five loops thrown around a wide ellipse
    x, y = epicycle(t, 6, 0.65)
    return 158 * x, 70 * y


BOSSES = [boss_1, boss_2, boss_3, boss_4, boss_5, boss_6, boss_7, boss_8, boss_9]


def entry_points(i):
    heading, moves, end = ENTRIES[i]
    return resample(landed(turtle(moves, heading), end), closed=False)


def closed_points(fn):
    return resample(parametric(fn, closed=True), closed=True)


def path_table():
    """name -> (closed, points as offsets from the first point, origin in the level)."""
    out = {}
    for i in range(len(ENTRIES)):
        out[f"path_ENEMIGO_B_{i + 1:02d}"] = (False, entry_points(i), (SQUAD_X[2], SQUAD_Y))
    for i, fn in enumerate(ROUNDS):
        out[f"path_ENEMIGO_B_RONDA_{i + 1:02d}"] = (True, closed_points(fn), ROUND_ORIGIN)
    for i, fn in enumerate(BOSSES):
        out[f"path_BOSS_A_{i + 1:02d}"] = (True, closed_points(fn), BOSS_START)
    return out


def make_paths():
    for name, (closed, pts, (ox, oy)) in path_table().items():
        pts = pts - pts[0]
        MANIFEST["paths"][name] = {
            "closed": closed,
            "points": [[round(float(x) + ox, 2), round(float(y) + oy, 2), 100] for x, y in pts]}


# ---------------------------------------------------------------------------
# Check: every path is there, open or closed as the game flies it, finely sampled and
# smooth, and keeps its fliers where they belong for three loops.
# ---------------------------------------------------------------------------

# name -> (closed, tightest bend allowed in px). The entries are flown ten times as
# fast as the rounds, so they need far rounder bends to show no corners.
EXPECTED_PATHS = {f"path_ENEMIGO_B_{i:02d}": (False, 40.0) for i in range(1, 6)}
EXPECTED_PATHS.update({f"path_ENEMIGO_B_RONDA_{i:02d}": (True, 20.0) for i in range(1, 7)})
EXPECTED_PATHS.update({f"path_BOSS_A_{i:02d}": (True, 10.0) for i in range(1, 10)})


def segments(pts, closed):
    p = np.asarray(pts, np.float64)[:, :2]
    q = np.vstack([p, p[:1]]) if closed else p
    return q


def turns(pts, closed):
    """Segment lengths, and the turn (radians) from each segment to the next; for a
    closed path that includes the turns at the join."""
    d = np.diff(segments(pts, closed), axis=0)
    ds = np.hypot(d[:, 0], d[:, 1])
    ang = np.arctan2(d[:, 1], d[:, 0])
    nxt = np.roll(ang, -1) if closed else ang[1:]
    turn = np.abs((nxt - (ang if closed else ang[:-1]) + math.pi) % TAU - math.pi)
    return ds, turn


def min_radius(pts, closed):
    """The tightest bend: the radius of the arc through each pair of segments."""
    ds, turn = turns(pts, closed)
    both = (ds + np.roll(ds, -1)) / 2 if closed else (ds[:-1] + ds[1:]) / 2
    return float((both / np.maximum(turn, 1e-9)).min())


def path_shape_errors(name, pts, closed, radius):
    if len(pts) < 3:
        return [f"{name}: only {len(pts)} points"]
    ds, turn = turns(pts, closed)
    errors = []
    if ds.max() > MAX_STEP:
        i = int(ds.argmax())
        errors.append(f"{name}: points {i} and {(i + 1) % len(pts)} are {ds.max():.2f} px apart")
    if ds.min() < 0.05:
        errors.append(f"{name}: repeated point at {int(ds.argmin())}")
    if np.degrees(turn.max()) > MAX_TURN:
        errors.append(f"{name}: turns {np.degrees(turn.max()):.1f} degrees after point "
                      f"{int(turn.argmax()) + 1}")
    r = min_radius(pts, closed)
    if r < radius:
        errors.append(f"{name}: bends as tight as a {r:.1f} px radius (at least {radius})")
    return errors


def loop_offsets(pts, closed, loops=3):
    """Every vertex of the first `loops` flights, relative to the start, as the engine's
    'continue' end action chains them (an open path drifts by end - start each loop)."""
    p = np.asarray(pts, np.float64)[:, :2]
    p = p - p[0]
    drift = np.zeros(2) if closed else p[-1]
    return np.vstack([p + k * drift for k in range(loops)])


def path_length(pts, closed):
    d = np.diff(segments(pts, closed), axis=0)
    return float(np.hypot(d[:, 0], d[:, 1]).sum())


def within(name, what, pts, xs, ys, errors):
    (x0, x1), (y0, y1) = xs, ys
    if pts[:, 0].min() < x0 - 1e-6 or pts[:, 0].max() > x1 + 1e-6 or \
            pts[:, 1].min() < y0 - 1e-6 or pts[:, 1].max() > y1 + 1e-6:
        errors.append(f"{name}: {what} reaches x {pts[:, 0].min():.0f}..{pts[:, 0].max():.0f}, "
                      f"y {pts[:, 1].min():.0f}..{pts[:, 1].max():.0f}; allowed x {x0}..{x1}, "
                      f"y {y0}..{y1}")


def entry_ends(paths):
    """Where each squadron member is left by each entry path."""
    ends = []
    for i in range(1, 6):
        e = paths.get(f"path_ENEMIGO_B_{i:02d}")
        if e:
            p = np.asarray(e["points"], np.float64)[:, :2]
            ends += [(sx + p[-1, 0] - p[0, 0], SQUAD_Y + p[-1, 1] - p[0, 1]) for sx in SQUAD_X]
    return ends


def check_paths(paths):
    errors = []
    for name, (closed, radius) in EXPECTED_PATHS.items():
        e = paths.get(name)
        if e is None:
            errors.append(f"{name}: not in the manifest")
            continue
        if e.get("closed", False) != closed:
            errors.append(f"{name}: closed is {e.get('closed')}, expected {closed}")
        pts = e["points"]
        if any(len(q) != 3 or q[2] != 100 for q in pts):
            errors.append(f"{name}: every point needs x, y and speed 100")
        errors += path_shape_errors(name, pts, closed, radius)
    ends = entry_ends(paths)
    for name, (closed, _) in EXPECTED_PATHS.items():
        if name not in paths or len(paths[name]["points"]) < 3:
            continue
        pts = paths[name]["points"]
        off = loop_offsets(pts, closed)
        if name.startswith("path_ENEMIGO_B_RONDA_"):
            within(name, "the round offset", off, (-ROUND_DX, ROUND_DX), ROUND_DY, errors)
            for ex, ey in ends:
                within(name, f"from ({ex:.0f}, {ey:.0f})", off + (ex, ey), *ROUND_BOUNDS, errors)
        elif name.startswith("path_ENEMIGO_B_"):
            one = loop_offsets(pts, closed, loops=1)
            within(name, "the entry offset", one, (-ENTRY_DX, ENTRY_DX), (-LEVEL_H, LEVEL_H),
                   errors)
            dy = one[-1, 1]
            if not ENTRY_END_Y[0] <= SQUAD_Y + dy <= ENTRY_END_Y[1]:
                errors.append(f"{name}: ends {dy:.0f} px below the start, so at y "
                              f"{SQUAD_Y + dy:.0f}, not within {ENTRY_END_Y}")
            for sx in SQUAD_X:
                within(name, f"from x {sx}", one + (sx, SQUAD_Y), ENTRY_X_BOUNDS, (-LEVEL_H, LEVEL_H),
                       errors)
            ln = path_length(pts, closed)
            if not ENTRY_LENGTH[0] <= ln <= ENTRY_LENGTH[1]:
                errors.append(f"{name}: {ln:.0f} px long, expected {ENTRY_LENGTH}")
        else:
            within(name, "the boss offset", off, (-BOSS_DX, BOSS_DX), BOSS_DY, errors)
    return errors


# ---------------------------------------------------------------------------
# Preview: every path on one picture, in level coordinates.
# ---------------------------------------------------------------------------

PALETTE = [(255, 90, 90), (255, 190, 60), (120, 255, 90), (60, 220, 255), (200, 120, 255),
           (255, 110, 220), (255, 255, 120), (120, 160, 255), (90, 255, 200)]


def preview(out_png, paths=None):
    """Three panels of the 900 x 1280 level (camera window marked): the entries for
    all five members, the rounds from every entry end, the boss loops."""
    paths = paths if paths is not None else MANIFEST["paths"]
    sc, top, pad = 0.55, 330, 30
    pw, ph = int(LEVEL_W * sc) + 2 * pad, int((LEVEL_H + top) * sc) + 2 * pad + 60
    img = Image.new("RGB", (pw * 3, ph), (8, 10, 24))
    d = ImageDraw.Draw(img, "RGBA")
    try:
        font = ImageFont.truetype(f"{ASSETS}/fonts/Play-Regular.ttf", 14)
        big = ImageFont.truetype(f"{ASSETS}/fonts/Play-Bold.ttf", 20)
    except OSError:
        font = big = ImageFont.load_default()

    def xy(k, x, y):
        return pw * k + pad + x * sc, pad + 40 + (y + top) * sc

    def panel(k, title):
        d.rectangle([xy(k, 0, 0), xy(k, LEVEL_W, LEVEL_H)], outline=(150, 150, 170), width=2)
        cx0 = (LEVEL_W - CAMERA_W) / 2
        d.rectangle([xy(k, cx0, 0), xy(k, cx0 + CAMERA_W, LEVEL_H)], outline=(90, 90, 120),
                    width=1)
        d.line([xy(k, 0, LEVEL_H / 2), xy(k, LEVEL_W, LEVEL_H / 2)], fill=(60, 60, 80), width=1)
        d.text((pw * k + pad, 8), title, fill=(230, 230, 240), font=big)

    def poly(k, pts, col, width=2, closed=False):
        q = [xy(k, x, y) for x, y in pts]
        if closed:
            q.append(q[0])
        d.line(q, fill=col, width=width)

    def label(k, x, y, text, col):
        d.text(xy(k, x, y), text, fill=col, font=font)

    panel(0, "entries (all five members)")
    for i in range(1, 6):
        p = paths.get(f"path_ENEMIGO_B_{i:02d}")
        if not p:
            continue
        col = PALETTE[i - 1]
        off = loop_offsets(p["points"], False, loops=1)
        for sx in SQUAD_X:
            poly(0, off + (sx, SQUAD_Y), col + (200,), 2)
        ex, ey = off[-1] + (SQUAD_X[0], SQUAD_Y)
        label(0, 8, 700 + 24 * i, f"B_{i:02d}  end y {ey:.0f}", col)
    for sx in SQUAD_X:
        d.ellipse([xy(0, sx - 8, SQUAD_Y - 8), xy(0, sx + 8, SQUAD_Y + 8)], outline=(255, 255, 255))
    d.rectangle([xy(0, 0, ENTRY_END_Y[0]), xy(0, LEVEL_W, ENTRY_END_Y[1])],
                outline=(255, 255, 255, 90))

    panel(1, "rounds (from every entry end)")
    ends = entry_ends(paths)
    for i in range(1, 7):
        p = paths.get(f"path_ENEMIGO_B_RONDA_{i:02d}")
        if not p:
            continue
        col = PALETTE[i - 1]
        off = loop_offsets(p["points"], True, loops=1)
        for ex, ey in ends:
            poly(1, off + (ex, ey), col + (70,), 1, closed=True)
        # one bold copy, spread out for reading
        bx, by = 150 + 300 * ((i - 1) % 3), 820 + 260 * ((i - 1) // 3)
        poly(1, off + (bx, by), col + (255,), 2, closed=True)
        d.ellipse([xy(1, bx - 4, by - 4), xy(1, bx + 4, by + 4)], fill=(255, 255, 255))
        label(1, bx - 60, by - 60, f"RONDA_{i:02d}", col)
    for ex, ey in ends:
        d.ellipse([xy(1, ex - 3, ey - 3), xy(1, ex + 3, ey + 3)], fill=(255, 255, 255, 160))
    (x0, x1), (y0, y1) = ROUND_BOUNDS
    d.rectangle([xy(1, x0, y0), xy(1, x1, y1)], outline=(255, 255, 255, 90))

    panel(2, "boss loops (from its arrival)")
    for i in range(1, 10):
        p = paths.get(f"path_BOSS_A_{i:02d}")
        if not p:
            continue
        col = PALETTE[i - 1]
        off = loop_offsets(p["points"], True, loops=1)
        poly(2, off + BOSS_START, col + (230,), 2, closed=True)
        # each again on its own, stacked below
        bx, by = 150 + 300 * ((i - 1) % 3), 700 + 190 * ((i - 1) // 3)
        poly(2, off * 0.45 + (bx, by), col + (255,), 2, closed=True)
        d.ellipse([xy(2, bx - 4, by - 4), xy(2, bx + 4, by + 4)], fill=(255, 255, 255))
        label(2, bx - 130, by - 55, f"BOSS_{i:02d}", col)
    sx, sy = BOSS_START
    d.ellipse([xy(2, sx - 6, sy - 6), xy(2, sx + 6, sy + 6)], fill=(255, 255, 255))
    d.rectangle([xy(2, sx - BOSS_DX, sy + BOSS_DY[0]), xy(2, sx + BOSS_DX, sy + BOSS_DY[1])],
                outline=(255, 255, 255, 90))
    img.save(out_png)
