#!/bin/sh
# Builds tests/trig/trig_digest.cpp with the game's trigonometry (src/engine/trig.cpp) for the
# browser, as the browser's build compiles it (emcc, -O3, the flags that CMake gives the file),
# runs it under Node and sets its digests beside the native build's. Passes when, for every
# function, the port in the browser, the port on this machine and the browser's own C library
# give the same bits over every argument: the native game then computes what the browser's does.
#
#   browser_digest.sh NATIVE_DIGEST_PROGRAM SOURCE_DIR [FLAG...]
#
# Exits 77 (skipped) without emcc or node.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 NATIVE_DIGEST_PROGRAM SOURCE_DIR [FLAG...]" >&2; exit 2; }
native=$1
src=$2
shift 2
for tool in emcc node; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool on this machine: skipped"; exit 77; }
done
# Debian's emscripten finds its JavaScript modules there (./dev web-build sets the same).
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

work=$(mktemp -d "${TMPDIR:-/tmp}/zentrix-trig.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM HUP

emcc -std=c++20 -O3 "$@" -I"$src/src" -sENVIRONMENT=node -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -o "$work/digest.js" \
    "$src/tests/trig/trig_digest.cpp" "$src/src/engine/trig.cpp"
node "$work/digest.js" >"$work/browser"
"$native" >"$work/native"

# Lines are "SOURCE FUNCTION DIGEST"; the native "libc" lines are this machine's C library,
# which is what the port replaces, so they are shown but not required to agree.
status=0
printf '%-16s %-18s %-18s %-18s %s\n' function port-browser port-native libc-browser libc-native
for f in $(awk '$1 == "port" { print $2 }' "$work/browser"); do
    pb=$(awk -v f="$f" '$1 == "port" && $2 == f { print $3 }' "$work/browser")
    pn=$(awk -v f="$f" '$1 == "port" && $2 == f { print $3 }' "$work/native")
    lb=$(awk -v f="$f" '$1 == "libc" && $2 == f { print $3 }' "$work/browser")
    ln=$(awk -v f="$f" '$1 == "libc" && $2 == f { print $3 }' "$work/native")
    verdict=same
    if [ -z "$pb" ] || [ "$pb" != "$pn" ]; then
        verdict="DIFFERS: the port gives other bits natively than in the browser"
        status=1
    elif [ -n "$lb" ] && [ "$lb" != "$pb" ]; then
        verdict="DIFFERS: the browser's C library gives other bits than the port"
        status=1
    fi
    printf '%-16s %-18s %-18s %-18s %-18s %s\n' "$f" "$pb" "$pn" "${lb:--}" "${ln:--}" "$verdict"
done
[ -s "$work/browser" ] || { echo "the browser's program printed nothing"; status=1; }
exit $status
