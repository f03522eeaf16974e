#!/bin/bash
# Records the sessions in this folder by playing in a real window (run it under
#   xvfb-run -a -s "-screen 0 720x1000x24" tests/replays/record_in_window.sh BUILD_DIR [NAME...]
# ), all of them or the ones named. The window is 506 x 900 at the centre of the 720 x 1000 screen; taps are given in game
# pixels of the 720 x 1280 screen.
set -e
BIN=$(realpath "${1:-build}")/zentrix
shift || true
ONLY="$*"
wanted() { [ -z "$ONLY" ] || [[ " $ONLY " == *" $1 "* ]]; }
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

at() { echo $((107 + $1 * 506 / 720)) $((50 + $2 * 900 / 1280)); }
tap() { xdotool mousemove $(at "$1" "$2") click 1; sleep "${3:-1.2}"; }
hold() { xdotool mousemove $(at "$1" "$2") mousedown 1; }
drag() { xdotool mousemove $(at "$1" "$2"); sleep "$3"; }
lift() { xdotool mouseup 1; sleep 0.5; }
key() { xdotool key "$1"; sleep 0.3; }
start() {  # NAME SEED [OPTION...]: starts the game recording into NAME.replay
    "$BIN" --seed "$2" --data-dir "$WORK/$1" --ads-sim consent=obtained --record "$HERE/$1.replay" "${@:3}" &
    GAME=$!
    sleep 3
    xdotool mousemove $(at 360 640)
}
stop() {  # Back to the menu, Back again quits; the record ends with the run
    sleep 1; key BackSpace; sleep 1.5; key BackSpace; sleep 1.5
    kill -TERM "$GAME" 2>/dev/null || true  # a window still open closes as by its close button
    wait "$GAME" || true
}

# (1) A first start: the reward, the menu, a purchase on each screen, a run to its end and Next.
if wanted first_start; then
mkdir -p "$WORK/first_start"
start first_start 41
tap 360 210 2          # PRESS TO START on the hourly reward
key Right; key Right   # developer coins: +2000
tap 240 450 2; tap 270 280; tap 630 290; tap 70 1090 2      # ships: the level 2 ship, a magnet step
tap 480 450 2; tap 540 470; tap 70 1090 2                   # consumables: a shield
tap 240 680 2; tap 120 430; tap 70 1090 2                   # enemies: the level 2 of the first
tap 480 680 2; tap 540 280; tap 70 1090 2                   # bosses: the second boss
tap 360 260 2          # PLAY
hold 360 1100; sleep 80; lift   # the ship stays put until it is shot down
sleep 5; tap 650 80 2  # the close button of the interstitial the high scores bring
tap 360 996 3          # NEXT under the high scores
stop
fi

# (2) A long run by the autoplay bot, with upgrades in the save: it meets every wave kind.
if wanted long_run; then
mkdir -p "$WORK/long_run"
printf '[005]\nglobal.monedas=5000\n[021]\nglobal.shop_vida=15\n[023]\nglobal.shop_power=15\n[024]\nglobal.shop_speed=15\n' \
    > "$WORK/long_run/data.ini"
start long_run 7 --autoplay --frames "${FRAMES:-7200}"
wait "$GAME" || true
fi
