"""The browser's copies of the assets, and the page that loads them.

`gen_assets.py --web OUT` reads assets/ (never changing it) and writes into OUT:

- four packages, each the files' bytes one after another (see PACKAGES): `first.data` (what
  the hourly reward draws, the fonts, the manifest), `menu.data` (what the menu adds),
  `rest.data` (every other picture and effect: the level, the selection and shop screens) and
  `music.data` (the two music loops);
- `packages.json`: for each package its name, size and files (path, offset, length, and for a
  picture its width and height), and the packages each room waits for.

Pictures of 40 KB or more as PNG become lossy WebP at quality 90 with exact alpha (the
backdrops, ships, shield, boss hulls: at phone size the eye cannot tell); the others become
lossless WebP, or stay PNG where that is smaller. Effects (WAV) and music become Ogg Vorbis at
a lower bit rate. The fonts stay TTF (the page reads their metrics) with only the characters
a Western European text needs; the server sends them compressed. The manifest is the window's,
with the new file names.

`gen_assets.py --web-page OUT SRC` then writes OUT/index.html from SRC/index.html with the
loader (SRC/loader.js) and the packages' table put in its place, and a brotli and a gzip copy
beside every file of OUT that they make at least a tenth smaller.

The same inputs give the same bytes: the encoders run with fixed settings, the Ogg streams
with a fixed serial, gzip without a time stamp.
"""
import gzip
import io
import json
import os
import subprocess
import tempfile
from concurrent.futures import ProcessPoolExecutor

from .core import ASSETS

# The packages in the order the page fetches them, each with the rooms that need nothing after
# it and what those rooms draw. The first holds what the hourly reward (the first screen) draws:
# the coin, its button, halo, tick and padlock, the counters' health and shield icons, the first
# backdrop and the stars, with the fonts and the manifest; the menu's adds the menu's buttons and tiles (ship 8, enemy A, the boss's
# hull 7 and wing). Every other picture and effect is in `rest`: the level, and the ship, enemy,
# boss and consumables screens, which draw every ship, enemy or boss (or the chosen ship), wait
# for it. The music comes last and no screen waits for it: it starts when it is there.
PACKAGES = [
    ("first", ["room_CARGANDO", "room_RECOMPENSA_DIARIA"],
     ["spr_BOTON_RECOMPENSA", "spr_Monedas", "spr_RECOMPENSA_DIARIA_Candado", "spr_RECOMPENSA_DIARIA_Glow",
      "spr_RECOMPENSA_DIARIA_OK", "spr_bg_estrellas", "spr_bg_fondo_01", "spr_SHOP_SHIELD", "spr_SHOP_VIDA"],
     ["snd_click", "snd_monedas"]),
    ("menu", ["room_MENU"],
     ["spr_BOSS_ALAS_001", "spr_BOSS_CUERPO_007", "spr_BOTON_ATRAS", "spr_BOTON_FLASH", "spr_BOTON_MOREGAMES",
      "spr_BOTON_MUSICA", "spr_BOTON_NEXT", "spr_BOTON_SONIDOS", "spr_BOTON_VALORAR",
      "spr_Button_PoliticaPrivacidad", "spr_ENEMIGO_A_01", "spr_ENEMIGO_A_Cuerpo", "spr_MENU_Boton_Play",
      "spr_MENU_Tile", "spr_PLAYER_08", "spr_SHOP_POWER"],
     []),
    ("rest", [], None, None),    # everything not named before
    ("music", [], [], ["snd_musica_menu", "snd_musica_nivel"]),
]
MUSIC_PACKAGE = "music"

LOSSY_FROM = 40 * 1024  # PNG bytes from which a picture goes lossy
WEBP_LOSSY = dict(quality=90, method=6, alpha_quality=100, exact=True)
WEBP_LOSSLESS = dict(lossless=True, quality=100, method=4, exact=True)
SFX_QUALITY = 2    # oggenc -q for effects
MUSIC_QUALITY = 0  # and for the music loops (the window's are at 3)


def _picture(src):
    """WebP (or PNG) bytes for one PNG, with its size."""
    from PIL import Image
    raw = open(src, "rb").read()
    im = Image.open(io.BytesIO(raw))
    im.load()
    if im.mode not in ("RGB", "RGBA"):
        im = im.convert("RGBA")
    out = io.BytesIO()
    if len(raw) >= LOSSY_FROM:
        im.save(out, "WEBP", **WEBP_LOSSY)
        data, ext = out.getvalue(), ".webp"
    else:
        im.save(out, "WEBP", **WEBP_LOSSLESS)
        data, ext = out.getvalue(), ".webp"
        if len(data) >= len(raw):
            data, ext = raw, ".png"
    return data, ext, im.size


def _vorbis(src, quality):
    """Ogg Vorbis bytes for a WAV or an OGG, at the given quality, with a fixed stream serial."""
    with tempfile.TemporaryDirectory() as td:
        wav = src
        if src.endswith(".ogg"):
            wav = os.path.join(td, "in.wav")
            subprocess.run(["oggdec", "-Q", "-o", wav, src], check=True)
        out = os.path.join(td, "out.ogg")
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "-s", "1", "-o", out, wav], check=True)
        return open(out, "rb").read()


# What the fonts keep: every character the game writes (its texts are plain ASCII) and the
# rest of Western European text, with the usual punctuation; the rest of the typeface (Cyrillic,
# Greek) is left out.
FONT_CHARACTERS = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + list(range(0x2010, 0x2028)) +
                   [0x20AC, 0x2122, 0x2190, 0x2191, 0x2192, 0x2193, 0xFFFD])


def _font(src):
    """The TTF with only FONT_CHARACTERS, its own metrics tables kept (the page reads them)."""
    from fontTools import subset
    from fontTools.ttLib import TTFont
    font = TTFont(src, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = True
    options.drop_tables += ["FFTM", "feat", "morx"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=FONT_CHARACTERS)
    sub.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def _convert(job):
    kind, src, extra = job
    if kind == "picture":
        return _picture(src)
    if kind == "font":
        return _font(src), ".ttf", None
    if kind == "sound":
        return _vorbis(src, extra), ".ogg", None
    return open(src, "rb").read(), os.path.splitext(src)[1], None


def make_web(out_dir, assets=ASSETS, jobs=6):
    with open(os.path.join(assets, "manifest.json")) as f:
        manifest = json.load(f)
    sprites, sounds, fonts = manifest["sprites"], manifest["sounds"], manifest.get("fonts", {})
    home = {}  # sprite or sound name -> its package
    for pack, _, names, sound_names in PACKAGES:
        for name in (names or []) + (sound_names or []):
            if name not in sprites and name not in sounds:
                raise SystemExit(f"web: {name} is neither a sprite nor a sound of the manifest")
            home.setdefault(name, pack)
    music = set(n for p in PACKAGES if p[0] == MUSIC_PACKAGE for n in p[3])
    by_file = {}  # manifest file -> (package, conversion)
    for name, e in sorted(sprites.items()):
        job = ("picture", os.path.join(assets, e["file"]), None)
        pack = home.get(name, "rest")
        if e["file"] not in by_file or _earlier(pack, by_file[e["file"]][0]):
            by_file[e["file"]] = (pack, job)
    for name, e in sorted(sounds.items()):
        quality = MUSIC_QUALITY if name in music else SFX_QUALITY
        job = ("sound", os.path.join(assets, e["file"]), quality)
        pack = home.get(name, "rest")
        if e["file"] not in by_file or _earlier(pack, by_file[e["file"]][0]):
            by_file[e["file"]] = (pack, job)
    for e in fonts.values():
        by_file.setdefault(e["file"], ("first", ("font", os.path.join(assets, e["file"]), None)))
    # The overlays and the pause screen draw with every font of the folder.
    for font in sorted(os.listdir(os.path.join(assets, "fonts"))):
        if font.endswith(".ttf"):
            by_file.setdefault("fonts/" + font, ("first", ("font", os.path.join(assets, "fonts", font), None)))

    files = sorted(by_file)
    with ProcessPoolExecutor(max_workers=jobs) as pool:
        results = dict(zip(files, pool.map(_convert, [by_file[f][1] for f in files])))

    renamed = {}
    entries = {p[0]: [] for p in PACKAGES}
    for f in files:
        data, ext, size = results[f]
        new = os.path.splitext(f)[0] + ext
        renamed[f] = new
        entries[by_file[f][0]].append((new, data, size))
    for table in (sprites, sounds, fonts):
        for e in table.values():
            e["file"] = renamed[e["file"]]
    text = json.dumps(manifest, separators=(",", ":"), sort_keys=True).encode()
    entries["first"].insert(0, ("manifest.json", text, None))

    os.makedirs(out_dir, exist_ok=True)
    # What each room waits for: the packages up to the one that names it; a room no package
    # names waits for every package of pictures.
    table = {"rooms": {}, "every_room": [], "packages": []}
    before = []
    for pack, rooms, _, _ in PACKAGES:
        name = pack + ".data"
        if pack != MUSIC_PACKAGE:
            before.append(name)
            table["every_room"].append(name)
        for room in rooms:
            table["rooms"][room] = list(before)
    for pack, _, _, _ in PACKAGES:
        blob, listing = bytearray(), []
        for path, data, size in entries[pack]:
            item = {"path": "/assets/" + path, "offset": len(blob), "length": len(data)}
            if size:
                item["width"], item["height"] = size
            listing.append(item)
            blob += data
        name = pack + ".data"
        _write_if_changed(os.path.join(out_dir, name), bytes(blob))
        table["packages"].append({"name": name, "bytes": len(blob), "files": listing})
    _write_if_changed(os.path.join(out_dir, "packages.json"),
                      json.dumps(table, indent=1, sort_keys=True).encode())
    for p in table["packages"]:
        print(f"[web] {p['name']}: {len(p['files'])} files, {p['bytes']} bytes")


def _earlier(a, b):
    order = [p[0] for p in PACKAGES]
    return order.index(a) < order.index(b)


def _write_if_changed(path, data):
    try:
        if open(path, "rb").read() == data:
            return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def make_page(out_dir, src_dir):
    """index.html with the loader and the packages' table in it, and the compressed copies."""
    with open(os.path.join(out_dir, "packages.json")) as f:
        table = json.load(f)
    sizes = {name: os.path.getsize(os.path.join(out_dir, name)) for name in ("index.js", "index.wasm")}
    config = {
        "rooms": table["rooms"],
        "every_room": table["every_room"],
        "script": {"name": "index.js", "bytes": sizes["index.js"]},
        "wasm": {"name": "index.wasm", "bytes": sizes["index.wasm"]},
        "packages": table["packages"],
    }
    page = open(os.path.join(src_dir, "index.html")).read()
    loader = open(os.path.join(src_dir, "loader.js")).read()
    marker = '<script src="loader.js"></script>'
    if marker not in page:
        raise SystemExit(f"web: {src_dir}/index.html has no {marker}")
    inline = ("<script>\nvar ZENTRIX_PACKAGES = " + json.dumps(config, separators=(",", ":")) +
              ";\n" + loader.replace("</script", "<\\/script") + "</script>")
    _write_if_changed(os.path.join(out_dir, "index.html"), page.replace(marker, inline).encode())
    precompress(out_dir)


def precompress(out_dir):
    import brotli
    for name in sorted(os.listdir(out_dir)):
        path = os.path.join(out_dir, name)
        if not os.path.isfile(path) or not name.endswith((".html", ".js", ".wasm", ".data", ".json")):
            continue
        data = open(path, "rb").read()
        copies = {".gz": gzip.compress(data, compresslevel=9, mtime=0)}
        # What gzip cannot shrink (pictures, sounds) brotli does not either: not worth its time.
        if len(copies[".gz"]) <= len(data) * 0.95:
            copies[".br"] = brotli.compress(data, quality=11)
        for suffix, packed in copies.items():
            if len(packed) <= len(data) * 0.9:
                _write_if_changed(path + suffix, packed)
            elif os.path.exists(path + suffix):
                os.remove(path + suffix)
