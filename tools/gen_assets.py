#!/usr/bin/python3
"""ZENTRIX asset generator.

Builds every sprite, sound, font and flight path the game loads, under assets/, and
writes assets/manifest.json; also the desktop icons, under packaging/icons/. Everything is procedural and seeded, so two runs give the
same PNG and WAV bytes (the music OGGs are encoded with a fixed stream serial).

The work is done by the modules of tools/assetgen/, one per asset family around a
shared drawing core; this script picks the groups to build, writes the manifest and
runs the self-check.

Run from anywhere:  /usr/bin/python3 tools/gen_assets.py [GROUP ...]
                    /usr/bin/python3 tools/gen_assets.py --check [ASSET_DIR]
                    /usr/bin/python3 tools/gen_assets.py --paths-preview OUT.png
Needs: python3-pil python3-numpy vorbis-tools (oggenc) fonts-play.
"""

import json
import os
import sys

from assetgen.backgrounds import make_backgrounds
from assetgen.bosses import make_bosses
from assetgen.core import ASSETS, MANIFEST, WARNINGS, write_manifest
from assetgen.enemy_a import make_enemy_body, make_enemy_glow, make_enemy_heads, make_hazard
from assetgen.enemy_b import make_enemy_b
from assetgen.enemy_c import make_enemy_c
from assetgen.fonts import make_fonts
from assetgen.icons import make_icons
from assetgen.interface import make_button, make_coin, make_shop_icons
from assetgen.music import make_music
from assetgen.paths import make_paths, preview
from assetgen.screens import make_screens
from assetgen.selfcheck import verify
from assetgen.ships import make_particle_square, make_player_bullet, make_shield, make_ships
from assetgen.sounds import make_enemy_sfx, make_screen_sfx, make_sfx
from assetgen.web import make_page, make_web


def main():
    os.makedirs(ASSETS, exist_ok=True)
    if sys.argv[1:2] == ["--check"]:  # verify assets (default: ours) without rebuilding
        errors = verify(sys.argv[2] if len(sys.argv) > 2 else None)
        for e in errors:
            print("[error]", e)
        print("[check]", "FAILED" if errors else "ok")
        return 1 if errors else 0
    if sys.argv[1:2] == ["--paths-preview"]:  # draw the manifest's paths onto one picture
        if len(sys.argv) != 3:
            print("usage: gen_assets.py --paths-preview OUT.png")
            return 2
        with open(os.path.join(ASSETS, "manifest.json")) as f:
            preview(sys.argv[2], json.load(f).get("paths", {}))
        print("[preview]", sys.argv[2])
        return 0
    if sys.argv[1:2] == ["--web"]:  # the browser's copies and packages, into a build folder
        if len(sys.argv) != 3:
            print("usage: gen_assets.py --web OUT_DIR")
            return 2
        make_web(sys.argv[2])
        return 0
    if sys.argv[1:2] == ["--web-page"]:  # the page with its loader, and compressed copies
        if len(sys.argv) != 4:
            print("usage: gen_assets.py --web-page OUT_DIR PAGE_SRC_DIR")
            return 2
        make_page(sys.argv[2], sys.argv[3])
        return 0
    only = set(sys.argv[1:])

    def want(k):
        return not only or k in only

    steps = [("fonts", make_fonts), ("backgrounds", make_backgrounds), ("ships", make_ships),
             ("shield", make_shield), ("bullet", make_player_bullet),
             ("square", make_particle_square), ("coin", make_coin), ("shop", make_shop_icons),
             ("button", make_button), ("hazard", make_hazard), ("enemy", make_enemy_body),
             ("glow", make_enemy_glow), ("heads", make_enemy_heads), ("enemy_b", make_enemy_b),
             ("enemy_c", make_enemy_c), ("boss", make_bosses), ("screens", make_screens),
             ("sfx", make_sfx), ("enemy_sfx", make_enemy_sfx), ("screen_sfx", make_screen_sfx),
             ("music", make_music), ("paths", make_paths), ("icons", make_icons)]
    man_path = os.path.join(ASSETS, "manifest.json")
    if only and os.path.isfile(man_path):  # partial rebuild keeps the other entries
        with open(man_path) as f:
            old = json.load(f)
        for k in MANIFEST:
            MANIFEST[k].update(old.get(k, {}))
    for key, fn in steps:
        if want(key):
            print(f"[gen] {key}", flush=True)
            fn()
    out = {k: dict(sorted(v.items())) for k, v in MANIFEST.items()}
    write_manifest(man_path, out)
    for w in WARNINGS:
        print("[warn]", w)
    errors = verify()
    for e in errors:
        print("[error]", e)
    total = 0
    for dp, _, fs in os.walk(ASSETS):
        total += sum(os.path.getsize(os.path.join(dp, f)) for f in fs)
    print(f"[gen] {len(out['sprites'])} sprites, {len(out['sounds'])} sounds, "
          f"{len(out['fonts'])} fonts, {total / 1e6:.2f} MB")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
