#!/bin/sh
# Plays recorded runs with the browser's build of the game under Node (tests/replays/
# browser_player.cpp, built by emcmake as the page is, in BUILD_DIR) and passes when each one
# plays as it was recorded natively: every digest the same.
#
#   browser_replays.sh SOURCE_DIR BUILD_DIR REPLAY...
#
# Exits 77 (skipped) without emcc or node.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR REPLAY..." >&2; exit 2; }
src=$1
build=$2
shift 2
for tool in emcc emcmake node; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool on this machine: skipped"; exit 77; }
done
# Debian's emscripten finds its JavaScript modules there (./dev web-build sets the same).
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j3 --target zentrix_replay_node
node "$build/node/zentrix_replay_node.js" "$@"
