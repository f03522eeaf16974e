"""The Play typeface, copied with its licence, and the font sizes the game names.
"""

import os
import shutil

from .core import ASSETS, MANIFEST


FONT_SRC = "/usr/share/fonts/truetype/play"
FONT_LICENSE_SRC = "/usr/share/doc/fonts-play/copyright"


def make_fonts():
    d = os.path.join(ASSETS, "fonts")
    os.makedirs(d, exist_ok=True)
    for f in ("Play-Bold.ttf", "Play-Regular.ttf"):
        shutil.copyfile(os.path.join(FONT_SRC, f), os.path.join(d, f))
    shutil.copyfile(FONT_LICENSE_SRC, os.path.join(d, "LICENSE-Play.txt"))
    for size in (20, 30, 40):
        MANIFEST["fonts"][f"fnt_{size}_unicode"] = {"file": "fonts/Play-Bold.ttf", "size": size}
