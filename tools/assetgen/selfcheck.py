"""The self-check: every manifest entry the game asks for exists and matches its
description (frames, cell size, origin and mask where the game relies on them), no
frame is empty, what the game tints is light and what it cycles under one tint looks
steady, every sound plays as long as the manifest says, effects are short, unclipped
and not noise, and every flight path is whole, smooth and in bounds.
"""

import json
import os
import wave

import numpy as np
from PIL import Image

from .audio import SR
from .core import ASSETS
from .paths import check_paths
from .sounds import spectrum_stats


def ogg_samples(path):
    data = open(path, "rb").read()
    pos = data.rfind(b"OggS")
    return int.from_bytes(data[pos + 6:pos + 14], "little")


# What the game asks for: sprite name -> (frames, cell width, cell height).
EXPECTED_SPRITES = {
    "spr_bg_fondo_01": (1, 900, 1280), "spr_bg_fondo_02": (1, 900, 1280),
    "spr_bg_fondo_03": (1, 900, 1280), "spr_bg_estrellas": (1, 900, 1280),
    "spr_PLAYER_SHIELD": (8, 140, 140), "spr_PLAYER_DISPARO": (1, 16, 36),
    "spr_pt_square": (1, 64, 64), "spr_Monedas": (8, 32, 32), "spr_SHOP_VIDA": (8, 64, 64),
    "spr_SHOP_SHIELD": (8, 64, 64), "spr_BOTON_NEXT": (1, 300, 110),
    "spr_NIVEL_Disparo": (1, 28, 28), "spr_ENEMIGO_A": (12, 90, 90),
    "spr_ENEMIGO_A_Glow": (1, 140, 140), "spr_ENEMIGO_A_Cuerpo": (1, 90, 90),
}
EXPECTED_SPRITES.update({f"spr_PLAYER_{i:02d}": (11, 96, 96) for i in range(1, 13)})
EXPECTED_SPRITES.update({f"spr_ENEMIGO_A_{i:02d}": (6, 90, 90) for i in range(1, 6)})
EXPECTED_SPRITES.update({
    "spr_ENEMIGO_B_Cuerpo": (1, 100, 100), "spr_ENEMIGO_B_Glow": (1, 150, 150),
    "spr_ENEMIGO_C_Disparo": (4, 28, 28), "spr_ENEMIGO_C_Glow": (1, 150, 150),
    "spr_BOSS_ALAS_001": (8, 170, 150), "spr_BOSS_A_Glow": (1, 260, 260),
    "spr_BOSS_A_Disparo": (1, 32, 32)})
EXPECTED_SPRITES.update({f"spr_ENEMIGO_B_{i:02d}": (8, 100, 100) for i in range(1, 6)})
EXPECTED_SPRITES.update({f"spr_ENEMIGO_C_{i:02d}": (8, 90, 90) for i in range(1, 6)})
EXPECTED_SPRITES.update({f"spr_BOSS_CUERPO_{i:03d}": (6, 180, 180) for i in range(1, 10)})


def _circle(x, y, r):
    return {"shape": "circle", "x": x, "y": y, "r": r}


def _box(x, y, w, h):
    return {"shape": "box", "x": x, "y": y, "w": w, "h": h}


# Where the game code relies on a sprite's origin and mask: name -> (origin, mask).
EXPECTED_GEOMETRY = {
    "spr_ENEMIGO_B_Cuerpo": ([50, 50], _circle(50, 50, 34)),
    "spr_ENEMIGO_B_Glow": ([75, 75], _box(0, 0, 150, 150)),
    "spr_ENEMIGO_C_Disparo": ([14, 14], _circle(14, 14, 10)),
    "spr_ENEMIGO_C_Glow": ([75, 75], _box(0, 0, 150, 150)),
    "spr_BOSS_ALAS_001": ([20, 75], _box(20, 35, 140, 80)),
    "spr_BOSS_A_Glow": ([130, 130], _box(0, 0, 260, 260)),
    "spr_BOSS_A_Disparo": ([16, 16], _circle(16, 16, 11)),
}
EXPECTED_GEOMETRY.update({f"spr_ENEMIGO_B_{i:02d}": ([50, 50], _circle(50, 50, 34))
                          for i in range(1, 6)})
EXPECTED_GEOMETRY.update({f"spr_ENEMIGO_C_{i:02d}": ([45, 45], _circle(45, 45, 30))
                          for i in range(1, 6)})
EXPECTED_GEOMETRY.update({f"spr_BOSS_CUERPO_{i:03d}": ([90, 90], _circle(90, 90, 62))
                          for i in range(1, 10)})

# The menu and meta screens: name -> (frames, cell width, cell height, origin, mask).
SCREEN_SPRITES = {
    "spr_MENU_Boton_Play": (2, 200, 110, [100, 55], _box(10, 10, 180, 90)),
    "spr_MENU_Tile": (1, 200, 200, [100, 100], _box(10, 10, 180, 180)),
    "spr_BOTON_ATRAS": (1, 120, 120, [60, 60], _circle(60, 60, 55)),
    "spr_BOTON_MOREGAMES": (1, 110, 110, [55, 55], _circle(55, 55, 50)),
    "spr_BOTON_VALORAR": (1, 110, 110, [55, 55], _circle(55, 55, 50)),
    "spr_BOTON_MUSICA": (2, 110, 110, [55, 55], _circle(55, 55, 50)),
    "spr_BOTON_SONIDOS": (2, 110, 110, [55, 55], _circle(55, 55, 50)),
    "spr_BOTON_FLASH": (2, 110, 110, [55, 55], _circle(55, 55, 50)),
    "spr_Button_PoliticaPrivacidad": (1, 260, 60, [130, 30], _box(0, 0, 260, 60)),
    "spr_BOTON_RECOMPENSA": (1, 120, 120, [60, 60], _circle(60, 60, 55)),
    "spr_SHOP_POWER": (8, 64, 64, [32, 32], _circle(32, 32, 28)),
    "spr_SHOP_IMAN": (8, 64, 64, [32, 32], _circle(32, 32, 28)),
    "spr_SHOP_SPEED": (8, 64, 64, [32, 32], _circle(32, 32, 28)),
    "spr_SHOP_Glow": (1, 160, 160, [80, 80], _box(0, 0, 160, 160)),
    "spr_SHOP_Tile": (1, 150, 150, [75, 75], _box(0, 0, 150, 150)),
    "spr_RECOMPENSA_DIARIA_Glow": (1, 170, 170, [85, 85], _box(0, 0, 170, 170)),
    "spr_RECOMPENSA_DIARIA_OK": (1, 64, 64, [32, 32], _box(0, 0, 64, 64)),
    "spr_RECOMPENSA_DIARIA_Candado": (1, 64, 64, [32, 32], _box(0, 0, 64, 64)),
    "spr_SELECT_PLAYER_Glow": (1, 150, 150, [75, 75], _box(0, 0, 150, 150)),
    "spr_SELECT_BOSS_Candado": (1, 64, 64, [32, 32], _box(0, 0, 64, 64)),
    "spr_SELECT_Tile": (1, 130, 130, [65, 65], _box(0, 0, 130, 130)),
}
for _name, (_fr, _w, _h, _origin, _mask) in SCREEN_SPRITES.items():
    EXPECTED_SPRITES[_name] = (_fr, _w, _h)
    EXPECTED_GEOMETRY[_name] = (_origin, _mask)

# Frames the game tints are drawn light, near grey, so the tint shows: name -> frames.
LIGHT_FRAMES = {
    "spr_MENU_Boton_Play": [1], "spr_MENU_Tile": [0], "spr_BOTON_ATRAS": [0],
    "spr_SHOP_Glow": [0], "spr_RECOMPENSA_DIARIA_Glow": [0], "spr_SELECT_PLAYER_Glow": [0],
    "spr_BOTON_NEXT": [0], "spr_ENEMIGO_A_Glow": [0], "spr_ENEMIGO_B_Glow": [0],
    "spr_ENEMIGO_C_Glow": [0], "spr_BOSS_A_Glow": [0],
}
LIGHT_MAX_SPREAD = 24   # max - min of R, G, B where alpha >= 16
LIGHT_MIN_PEAK = 200    # the brightest such pixel's value at least
# Sprites whose frames the game cycles through under one tint (0xRRGGBB) must look the
# same under it: the Play plate alternates its two frames under pure green.
TINT_STEADY = {"spr_MENU_Boton_Play": 0x00FF00}
TINT_STEADY_MAX_DIFF = 3  # levels of 255, tinted and premultiplied

EXPECTED_SOUNDS = ["snd_shop", "snd_click", "snd_cannon_disparo", "snd_player_disparo", "snd_explosion",
                   "snd_monedas", "snd_musica_menu", "snd_musica_nivel", "snd_enemigo_b_disparo",
                   "snd_enemigo_c_disparo", "snd_enemigo_c_destroy", "snd_boss_disparo"]

# Every effect (a WAV) is short, below clipping, audible, and has a spectrum with shape:
# seconds, peak dBFS, RMS dBFS and spectral flatness limits.
EFFECT_MAX_SECONDS = 1.0
EFFECT_MAX_PEAK_DB = -1.0
EFFECT_MIN_RMS_DB = -40.0
EFFECT_MAX_FLATNESS = 0.3
EXPECTED_FONTS = {"fnt_20_unicode": 20, "fnt_30_unicode": 30, "fnt_40_unicode": 40}


def verify(assets=None):
    assets = assets or ASSETS
    errors = []
    with open(os.path.join(assets, "manifest.json")) as f:
        man = json.load(f)
    for name, (fr, w, h) in EXPECTED_SPRITES.items():
        s = man["sprites"].get(name)
        if s is None:
            errors.append(f"{name}: not in the manifest")
        elif (s["frames"], s["width"], s["height"]) != (fr, w, h):
            errors.append(f"{name}: {s['frames']} frames of {s['width']}x{s['height']}, "
                          f"expected {fr} of {w}x{h}")
    for name, (origin, mask) in EXPECTED_GEOMETRY.items():
        s = man["sprites"].get(name)
        if s is not None and (s["origin"], s["mask"]) != (origin, mask):
            errors.append(f"{name}: origin {s['origin']} mask {s['mask']}, "
                          f"expected {origin} {mask}")
    for name in EXPECTED_SOUNDS:
        if name not in man["sounds"]:
            errors.append(f"{name}: not in the manifest")
    for name, size in EXPECTED_FONTS.items():
        if man["fonts"].get(name, {}).get("size") != size:
            errors.append(f"{name}: missing or not size {size}")
    for name, s in man["sprites"].items():
        path = os.path.join(assets, s["file"])
        if not os.path.isfile(path):
            errors.append(f"{name}: missing {s['file']}")
            continue
        im = Image.open(path)
        if im.mode != "RGBA":
            errors.append(f"{name}: mode {im.mode}, expected RGBA")
        if im.size != (s["frames"] * s["width"], s["height"]):
            errors.append(f"{name}: size {im.size} != {s['frames']} x {s['width']} by {s['height']}")
        m = s["mask"]
        if m["shape"] == "box":
            ok = 0 <= m["x"] and 0 <= m["y"] and m["x"] + m["w"] <= s["width"] and \
                m["y"] + m["h"] <= s["height"] and m["w"] > 0 and m["h"] > 0
        else:
            ok = m["r"] > 0 and 0 <= m["x"] - m["r"] and m["x"] + m["r"] <= s["width"] and \
                0 <= m["y"] - m["r"] and m["y"] + m["r"] <= s["height"]
        if not ok:
            errors.append(f"{name}: mask outside the frame {m}")
        a = np.asarray(im)[..., 3]
        for i in range(s["frames"]):
            if a[:, i * s["width"]:(i + 1) * s["width"]].max() == 0:
                errors.append(f"{name}: frame {i} is empty")
    for name, frames in LIGHT_FRAMES.items():
        errors += light_errors(name, man["sprites"].get(name), assets, frames)
    for name, tint in TINT_STEADY.items():
        errors += tint_steady_errors(name, man["sprites"].get(name), assets, tint)
    for name, s in man["sounds"].items():
        path = os.path.join(assets, s["file"])
        if not os.path.isfile(path):
            errors.append(f"{name}: missing {s['file']}")
            continue
        if path.endswith(".wav"):
            with wave.open(path) as w:
                secs = w.getnframes() / w.getframerate()
                if w.getsampwidth() != 2 or w.getframerate() != SR:
                    errors.append(f"{name}: not 16-bit {SR} Hz")
                x = np.frombuffer(w.readframes(w.getnframes()), "<i2")
            errors += effect_errors(name, secs, x)
        else:
            secs = ogg_samples(path) / SR
        if abs(secs - s["seconds"]) > 1e-4:
            errors.append(f"{name}: plays {secs:.6f} s, manifest says {s['seconds']}")
    for name, s in man["fonts"].items():
        if not os.path.isfile(os.path.join(assets, s["file"])):
            errors.append(f"{name}: missing {s['file']}")
    errors += check_paths(man.get("paths", {}))
    return errors


def effect_errors(name, secs, samples):
    errors = []
    if secs >= EFFECT_MAX_SECONDS:
        errors.append(f"{name}: an effect of {secs:.2f} s (under {EFFECT_MAX_SECONDS} s expected)")
    if np.abs(samples.astype(np.int32)).max() >= 32767:
        errors.append(f"{name}: clips")
    peak, rms, flat, _ = spectrum_stats(samples / 32768.0)
    if peak > EFFECT_MAX_PEAK_DB:
        errors.append(f"{name}: peaks at {peak:.1f} dBFS (at most {EFFECT_MAX_PEAK_DB})")
    if rms < EFFECT_MIN_RMS_DB:
        errors.append(f"{name}: all but silent ({rms:.1f} dBFS RMS)")
    if flat > EFFECT_MAX_FLATNESS:
        errors.append(f"{name}: a spectrum as flat as noise ({flat:.2f})")
    return errors


def _frames(s, assets):
    """A sprite's frames as (h, w, 4) float arrays in 0..255 (none if it is missing)."""
    if s is None or not os.path.isfile(os.path.join(assets, s["file"])):
        return []
    im = np.asarray(Image.open(os.path.join(assets, s["file"])).convert("RGBA"), np.float64)
    w = s["width"]
    return [im[:, i * w:(i + 1) * w] for i in range(im.shape[1] // w)]


def light_errors(name, s, assets, frames):
    strip = _frames(s, assets)
    errors = []
    for i in frames if strip else []:
        if i >= len(strip):
            errors.append(f"{name}: no frame {i} to be light")
            continue
        f = strip[i]
        seen = f[..., 3] >= 16
        if not seen.any():
            continue
        rgb = f[..., :3][seen]
        spread = (rgb.max(axis=1) - rgb.min(axis=1)).max()
        if spread > LIGHT_MAX_SPREAD:
            errors.append(f"{name}[{i}]: coloured (channels {spread:.0f} apart), the game tints "
                          f"it so it should be light")
        if rgb.max() < LIGHT_MIN_PEAK:
            errors.append(f"{name}[{i}]: too dark for a tint (brightest {rgb.max():.0f})")
    return errors


def tint_steady_errors(name, s, assets, tint):
    k = np.array([(tint >> 16) & 255, (tint >> 8) & 255, tint & 255], np.float64) / 255
    seen = [f[..., :3] * k * (f[..., 3:] / 255) for f in _frames(s, assets)]
    errors = []
    for i, f in enumerate(seen[1:], 1):
        d = np.abs(f - seen[0]).max()
        if d > TINT_STEADY_MAX_DIFF:
            errors.append(f"{name}: frames 0 and {i} differ by {d:.0f} under the tint "
                          f"#{tint:06X}, so it flickers as it cycles them")
    return errors
