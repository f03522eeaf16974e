"""The shared drawing core of the asset generator.

Paths, the manifest being built, warnings, and the raster helpers every sprite family
uses: supersampled coverage maps, blur and glow, premultiplied painting, edge checks,
PNG strips and their manifest entries.
"""

import json
import math
import os

import numpy as np
from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "assets")

SS = 4          # supersampling factor for every rasterised shape

MANIFEST = {"sprites": {}, "sounds": {}, "fonts": {}, "paths": {}}
WARNINGS = []

# ---------------------------------------------------------------------------
# Raster helpers: shapes are rasterised at SS x and box-filtered down, giving
# coverage maps in [0, 1]; images are premultiplied float RGBA arrays (h, w, 4).
# ---------------------------------------------------------------------------

def _ss_image(w, h):
    img = Image.new("L", (w * SS, h * SS), 0)
    return img, ImageDraw.Draw(img)


def _down(img, w, h):
    return np.asarray(img.resize((w, h), Image.BOX), dtype=np.float32) / 255.0


# An optional uniform scale about a point, applied to every shape drawn with the
# cov_* helpers (used to size a whole layer of art without redrawing it).
XFORM = [1.0, 0.0, 0.0]


def _xp(x, y):
    k, ox, oy = XFORM
    return ox + (x - ox) * k, oy + (y - oy) * k


def _sp(pts):
    return [(X * SS, Y * SS) for X, Y in (_xp(x, y) for x, y in pts)]


def cov_poly(w, h, pts):
    img, d = _ss_image(w, h)
    if len(pts) >= 3:
        d.polygon(_sp(pts), fill=255)
    return _down(img, w, h)


def cov_polys(w, h, polys):
    img, d = _ss_image(w, h)
    for pts in polys:
        if len(pts) >= 3:
            d.polygon(_sp(pts), fill=255)
    return _down(img, w, h)


def cov_ellipse(w, h, cx, cy, rx, ry):
    img, d = _ss_image(w, h)
    cx, cy = _xp(cx, cy)
    rx, ry = rx * XFORM[0], ry * XFORM[0]
    d.ellipse([(cx - rx) * SS, (cy - ry) * SS, (cx + rx) * SS, (cy + ry) * SS], fill=255)
    return _down(img, w, h)


def cov_line(w, h, pts, width, closed=False):
    img, d = _ss_image(w, h)
    p = list(pts) + ([pts[0]] if closed else [])
    width = width * XFORM[0]
    d.line(_sp(p), fill=255, width=max(1, int(round(width * SS))), joint="curve")
    r = width * SS / 2.0
    p = [_xp(x, y) for x, y in p]
    for x, y in p:  # round caps
        d.ellipse([x * SS - r, y * SS - r, x * SS + r, y * SS + r], fill=255)
    return _down(img, w, h)


def cov_rrect(w, h, x0, y0, x1, y1, rad, width=None):
    """A rounded rectangle, filled, or only its outline of the given width drawn inside
    its edge (the cov_* scale does not apply)."""
    img, d = _ss_image(w, h)
    xy = [x0 * SS, y0 * SS, x1 * SS, y1 * SS]
    if width is None:
        d.rounded_rectangle(xy, radius=rad * SS, fill=255)
    else:
        d.rounded_rectangle(xy, radius=rad * SS, outline=255, width=int(round(width * SS)))
    return _down(img, w, h)


def ellipse_pts(cx, cy, rx, ry, n=40, a0=0.0):
    return [(cx + rx * math.cos(a0 + 2 * math.pi * i / n),
             cy + ry * math.sin(a0 + 2 * math.pi * i / n)) for i in range(n)]


def stroke_poly(center, widths):
    """Polygon around a centre line with a width per point (tapered strokes)."""
    left, right = [], []
    n = len(center)
    for i in range(n):
        x0, y0 = center[max(0, i - 1)]
        x1, y1 = center[min(n - 1, i + 1)]
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln, dx / ln
        hw = widths[i] / 2.0
        x, y = center[i]
        left.append((x + nx * hw, y + ny * hw))
        right.append((x - nx * hw, y - ny * hw))
    return left + right[::-1]


def blur(a, sigma, wrap=False):
    """Gaussian blur of a 2D array (or the channels of a 3D one) via FFT."""
    if sigma <= 0:
        return a
    if a.ndim == 3:
        return np.stack([blur(a[..., c], sigma, wrap) for c in range(a.shape[2])], axis=-1)
    pad = 0 if wrap else int(3 * sigma) + 2
    b = np.pad(a, pad) if pad else a
    H, W = b.shape
    fy = np.fft.fftfreq(H)[:, None]
    fx = np.fft.rfftfreq(W)[None, :]
    g = np.exp(-2.0 * (math.pi * sigma) ** 2 * (fx ** 2 + fy ** 2))
    r = np.fft.irfft2(np.fft.rfft2(b) * g, s=(H, W))
    if pad:
        r = r[pad:-pad, pad:-pad]
    return np.maximum(r, 0.0).astype(np.float32)


def squeeze(img, w):
    """A premultiplied image resampled by area to width w: art drawn at the width the
    game stretches it to, stored narrow."""
    h = img.shape[0]
    return np.stack([np.asarray(Image.fromarray(np.ascontiguousarray(img[..., c])).resize(
        (w, h), Image.BOX), dtype=np.float32) for c in range(img.shape[2])], axis=-1)


def new_img(w, h):
    return np.zeros((h, w, 4), dtype=np.float32)


def paint(dst, rgb, a):
    """Porter-Duff 'over' of colour rgb (tuple or (h,w,3) field) with coverage a."""
    a = np.clip(a, 0.0, 1.0)[..., None]
    rgb = np.asarray(rgb, dtype=np.float32)
    dst[..., :3] = rgb * a + dst[..., :3] * (1.0 - a)
    dst[..., 3:] = a + dst[..., 3:] * (1.0 - a)


def over(dst, src):
    """Premultiplied src over dst, in place."""
    k = 1.0 - src[..., 3:]
    dst[...] = src + dst * k


def glow_layer(cov, rgb, sigma, strength):
    g = np.clip(blur(cov, sigma) * strength, 0.0, 1.0)
    out = np.zeros(cov.shape + (4,), dtype=np.float32)
    out[..., :3] = np.asarray(rgb, dtype=np.float32) * g[..., None]
    out[..., 3] = g
    return out


def bloom_from(emis_rgb, sigma, strength):
    """A soft additive-looking halo from premultiplied emissive colour."""
    e = blur(emis_rgb, sigma) * strength
    a = np.clip(e.max(axis=2), 0.0, 1.0)
    out = np.zeros(e.shape[:2] + (4,), dtype=np.float32)
    out[..., :3] = np.minimum(e, a[..., None])
    out[..., 3] = a
    return out


def edge_guard(img, name, margin=2, fade=True):
    """Warn if a frame's art touches its cell edge; then fade the outer pixels."""
    a = img[..., 3]
    border = max(a[:margin].max(), a[-margin:].max(), a[:, :margin].max(), a[:, -margin:].max())
    if border > 0.06:
        WARNINGS.append(f"{name}: art reaches the cell edge (alpha {border:.2f})")
    if fade:
        h, w = a.shape
        ry = np.clip((np.minimum(np.arange(h), np.arange(h)[::-1]) + 0.5) / (margin + 1), 0, 1)
        rx = np.clip((np.minimum(np.arange(w), np.arange(w)[::-1]) + 0.5) / (margin + 1), 0, 1)
        img *= (ry[:, None] * rx[None, :])[..., None]
    return img


def to_rgba8(img):
    a = np.clip(img[..., 3], 0.0, 1.0)
    rgb = img[..., :3] / np.maximum(a, 1e-6)[..., None]
    rgb = np.clip(rgb, 0.0, 1.0)
    out = np.zeros(img.shape, dtype=np.uint8)
    a8 = np.round(a * 255.0).astype(np.uint8)
    out[..., :3] = np.round(rgb * 255.0).astype(np.uint8)
    out[..., 3] = a8
    out[a8 == 0, :3] = 0
    return out


def save_png(rel, arr8):
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.fromarray(arr8, "RGBA").save(path, optimize=True, compress_level=9)


def register_sprite(name, frames_imgs, origin=None, mask=None, guard=True):
    """frames_imgs: list of premultiplied float frames, all the same size."""
    h, w = frames_imgs[0].shape[:2]
    strip = np.zeros((h, w * len(frames_imgs), 4), dtype=np.uint8)
    for i, f in enumerate(frames_imgs):
        if guard:
            f = edge_guard(f.copy(), f"{name}[{i}]")
        strip[:, i * w:(i + 1) * w] = to_rgba8(f)
    rel = f"sprites/{name}.png"
    save_png(rel, strip)
    if origin is None:
        origin = [w // 2, h // 2]
    if mask is None:
        mask = {"shape": "box", "x": 0, "y": 0, "w": w, "h": h}
    MANIFEST["sprites"][name] = {"file": rel, "frames": len(frames_imgs), "width": w,
                                 "height": h, "origin": origin, "mask": mask}


def write_manifest(path, manifest):
    """The manifest as indented JSON, except that a path's points, being many, are
    written a few to a line."""
    paths = manifest.get("paths", {})
    slim = dict(manifest)
    slim["paths"] = {name: dict(p, points=f"@points:{name}@") for name, p in paths.items()}
    text = json.dumps(slim, indent=2)
    for name, p in paths.items():
        pts = [json.dumps(q, separators=(",", ":")) for q in p["points"]]
        rows = [", ".join(pts[i:i + 6]) for i in range(0, len(pts), 6)]
        pad = " " * 8
        body = "[\n" + ",\n".join(pad + r for r in rows) + "\n      ]"
        text = text.replace(json.dumps(f"@points:{name}@"), body)
    with open(path, "w") as f:
        f.write(text + "\n")


def box(x, y, w, h):
    return {"shape": "box", "x": int(x), "y": int(y), "w": int(w), "h": int(h)}


def circle(x, y, r):
    return {"shape": "circle", "x": x, "y": y, "r": r}


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def grid(w, h):
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    return xs + 0.5, ys + 0.5


# ---------------------------------------------------------------------------
# Shared art pieces: eyes, outlines, halos and rim lights, used by several families.
# ---------------------------------------------------------------------------

def eye(img, x, y, rx, ry, iris, open_=1.0, look=0.0, slit=False, glowc=None):
    W = img.shape[1]
    ryo = max(0.25, ry * open_)
    sclera = cov_ellipse(W, W, x, y, rx, ryo)
    over(img, glow_layer(sclera, glowc or iris, 1.6, 0.9))
    paint(img, (0.08, 0.02, 0.04), cov_ellipse(W, W, x, y, rx + 0.8, ryo + 0.8))
    paint(img, iris, sclera)
    bright = tuple(min(1.0, v * 0.4 + 0.65) for v in iris)
    paint(img, bright, cov_ellipse(W, W, x + look, y, rx * 0.55, ryo * 0.6) * sclera)
    if slit:
        paint(img, (0.02, 0.0, 0.02), cov_ellipse(W, W, x + look, y, rx * 0.16, ryo * 0.8) * sclera)
    else:
        paint(img, (0.02, 0.0, 0.02), cov_ellipse(W, W, x + look, y, rx * 0.3, ryo * 0.35) * sclera)
    paint(img, (1, 1, 1), cov_ellipse(W, W, x - rx * 0.35 + look * 0.5, y - ryo * 0.35,
                                      rx * 0.18, min(ryo * 0.2, rx * 0.18)) * sclera)


def dark_edge(img, cov, k=0.9):
    """A thin dark outline under a shape so it separates from any body tint."""
    paint(img, (0.10, 0.0, 0.05), np.clip(blur(cov, 0.7) * 2.5, 0, 1) * k)


def halo(w, sigma, fade0, fade1, peak=0.95):
    """A soft white radial light filling a w x w cell (the game tints it): a gaussian
    of sigma px, faded out between radii fade0 and fade1."""
    X, Y = grid(w, w)
    r = np.sqrt((X - w / 2) ** 2 + (Y - w / 2) ** 2)
    a = np.exp(-(r ** 2) / (2 * sigma ** 2)) * (1 - smoothstep(fade0, fade1, r)) * peak
    img = new_img(w, w)
    img[..., :3] = a[..., None]
    img[..., 3] = a
    return img


def neon(img, cov, fill, glow=None, sigma=1.8, strength=0.8, edge=0.9):
    """A filled shape in the enemy style: a coloured glow under it, a thin dark
    outline that separates it from what lies below, then the fill."""
    if glow is not None:
        over(img, glow_layer(cov, glow, sigma, strength))
    if edge:
        dark_edge(img, cov, edge)
    paint(img, fill, cov)


def rim(img, pts, col, width, inside, k=1.0):
    """A bright line along a closed outline, kept on the inside of its shape."""
    h, w = img.shape[:2]
    paint(img, col, cov_line(w, h, pts, width, closed=True) * np.clip(inside * 3, 0, 1) * k)


def polar_pts(cx, cy, radius, n=180, a0=0.0):
    """A closed outline from a radius function of the angle (0 = right, clockwise on
    screen since y grows down)."""
    out = []
    for i in range(n):
        t = a0 + 2 * math.pi * i / n
        r = radius(t)
        out.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return out

