#!/usr/bin/env bash
# Installs the game's .deb on this machine, as a player would, and checks the installed game:
#   tools/check_package.sh build-package/zentrix_0.1.0_amd64.deb
# Its files are where the desktop looks for them, the menu entry and the metainfo validate, and
# the game plays headless from a fresh folder outside the source tree with ZENTRIX_ASSETS unset,
# reading the assets it was installed with. Needs root (or sudo), desktop-file-utils, appstream
# and file (`./dev package` installs them).
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: tools/check_package.sh PACKAGE.deb" >&2; exit 2; }
deb="$1"
case "$deb" in /* | ./*) ;; *) deb="./$deb" ;; esac  # apt takes a path, not a package name
[ -f "$deb" ] || { echo "check: no such package $deb" >&2; exit 2; }
source_tree="$(cd "$(dirname "$0")/.." && pwd)"
id=example.zentrix.Zentrix

fail() {
    echo "check: $*" >&2
    exit 1
}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "== installing $deb"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --reinstall "$deb" >/dev/null

echo "== its files"
listed="$(dpkg -L zentrix)"
for f in /usr/games/zentrix /usr/share/games/zentrix/manifest.json \
         /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/$id.png /usr/share/icons/hicolor/256x256/apps/$id.png; do
    grep -qxF "$f" <<<"$listed" || fail "$f is not in the package"
    [ -s "$f" ] || fail "$f is missing or empty"
done
[ -x /usr/games/zentrix ] || fail "/usr/games/zentrix cannot be run"
# Each icon is as large as the folder it is in says.
for icon in $(grep -E "^/usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/$id\.png$" <<<"$listed"); do
    size="$(basename "$(dirname "$(dirname "$icon")")")"
    file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," || fail "$icon is not a $size PNG: $(file -b "$icon")"
done
# Nothing but the game: no tests, no benchmarks, nothing of the build.
if grep -vE '^/(\.|usr|usr/share|usr/share/games|usr/share/icons)$|^/usr/(games|share/(games/zentrix|applications|metainfo|icons/hicolor))(/|$)' <<<"$listed"; then
    fail "the package holds more than the game (above)"
fi

echo "== the menu entry and the metainfo"
desktop-file-validate /usr/share/applications/$id.desktop
appstreamcli validate --no-net --no-color /usr/share/metainfo/$id.metainfo.xml >/dev/null ||
    appstreamcli validate --no-net --no-color /usr/share/metainfo/$id.metainfo.xml

echo "== ten seconds of play"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
play=(/usr/games/zentrix --headless --frames 600 --data-dir "$tmp/data"
      --dump-state "$tmp/state.json" --screenshot-at "300:$tmp/shot.png")
# The installed game must not lean on the assets of the tree it was built from: where the
# machine allows it, they are hidden from the game behind an empty folder.
hide="mount -t tmpfs -o ro,size=4k zentrix-hidden \"\$0\" && exec \"\$@\""
hidden() { unshare --mount --propagation private sh -c "$hide" "$source_tree/assets" "$@"; }
if [ "$(id -u)" -eq 0 ] && [ -d "$source_tree/assets" ] && hidden true 2>/dev/null; then
    (cd "$tmp" && unset ZENTRIX_ASSETS && hidden "${play[@]}")
else
    echo "(the source tree's assets could not be hidden from the game here: it plays beside them)"
    (cd "$tmp" && unset ZENTRIX_ASSETS && "${play[@]}")
fi
# The dump (one space of indent) names the screen the game is on and the last frame.
grep -qE '^ "room": "room_[A-Za-z0-9_]+",?$' "$tmp/state.json" || fail "the state dump names no room"
grep -qE '^ "frame": 600,?$' "$tmp/state.json" || fail "the state dump is not of frame 600"
# A first start saves at once: the defaults, then the hourly reward's coins.
[ -s "$tmp/data/data.ini" ] || fail "no data.ini in $tmp/data"
grep -q '^global\.monedas=' "$tmp/data/data.ini" || fail "data.ini holds no coins"
file -b "$tmp/shot.png" | grep -q '^PNG image data, 720 x 1280,' || fail "no 720 x 1280 screenshot: $(file -b "$tmp/shot.png" 2>&1)"
echo "$(grep -E '^ "room"' "$tmp/state.json" | tr -d ' ,'), data.ini and the screenshot written"
echo "check: the installed package works"
