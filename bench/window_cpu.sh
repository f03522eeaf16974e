#!/usr/bin/env bash
# What a second of play costs the window: the game's processor time (all its threads, a software
# OpenGL's included) per second of play, and the frames a second it delivers, with the autoplay
# bot in the level for 15 s, in a virtual display (xvfb-run). Given a second game binary, the two
# run in turn, A B A B ..., and the ratio A/B is printed pair by pair (the machine may drift).
#
#   bench/window_cpu.sh [-n RUNS] [-a 'OPTIONS OF A'] [-b 'OPTIONS OF B'] GAME_A [GAME_B]
#   e.g. bench/window_cpu.sh -n 5 build/zentrix /path/to/older/zentrix
#        bench/window_cpu.sh -a '--renderer software' -b '--renderer accelerated' build/zentrix build/zentrix
#
# A second of play is the 900 frames' run less a one-frame run of the same binary (start-up and
# loading cancel out); the frames a second are 899 over that same time.
set -euo pipefail

runs=3
opts=("" "")
while getopts "n:a:b:" o; do
    case "$o" in
        n) runs="$OPTARG" ;;
        a) opts[0]="$OPTARG" ;;
        b) opts[1]="$OPTARG" ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,12p' "$0"; exit 2; }
games=("$@")
for g in "${games[@]}"; do [ -x "$g" ] || { echo "not a program: $g" >&2; exit 2; }; done
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (apt install xvfb)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One run: prints "wall user sys" of FRAMES frames of the level by game number N.
run() {
    local n="$1" frames="$2" dir
    local -a extra
    read -r -a extra <<< "${opts[$n]}"
    dir=$(mktemp -d -p "$scratch")
    /usr/bin/time -f "%e %U %S" -o "$scratch/time" \
        xvfb-run -a -s "-screen 0 720x1280x24" "${games[$n]}" "${extra[@]}" --autoplay --frames "$frames" \
        --room room_NIVEL --ads-sim consent=obtained --seed 7 --data-dir "$dir" >/dev/null 2>&1
    cat "$scratch/time"
}

# One measurement: "cpu_per_second fps" of game number N.
measure() {
    local w1 u1 s1 w u s
    read -r w1 u1 s1 < <(run "$1" 1)
    read -r w u s < <(run "$1" 900)
    awk -v w="$w" -v u="$u" -v s="$s" -v w1="$w1" -v u1="$u1" -v s1="$s1" \
        'BEGIN { t = w - w1; printf "%.3f %.1f\n", (u + s - u1 - s1) / t, 899 / t }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$scratch/a"; : > "$scratch/b"; : > "$scratch/ratio"
for ((i = 1; i <= runs; ++i)); do
    read -r ca fa < <(measure 0)
    echo "$ca $fa" >> "$scratch/a"
    line="run $i: A ${ca} cores, ${fa} frames/s"
    if [ ${#games[@]} -ge 2 ]; then
        read -r cb fb < <(measure 1)
        echo "$cb $fb" >> "$scratch/b"
        r=$(awk -v a="$ca" -v b="$cb" 'BEGIN { printf "%.3f", a / b }')
        echo "$r" >> "$scratch/ratio"
        line="$line; B ${cb} cores, ${fb} frames/s; A/B ${r}"
    fi
    echo "$line"
done
echo "median A: $(cut -d' ' -f1 "$scratch/a" | median) cores a second of play, $(cut -d' ' -f2 "$scratch/a" | median) frames/s (${games[0]} ${opts[0]})"
if [ ${#games[@]} -ge 2 ]; then
    echo "median B: $(cut -d' ' -f1 "$scratch/b" | median) cores a second of play, $(cut -d' ' -f2 "$scratch/b" | median) frames/s (${games[1]} ${opts[1]})"
    echo "median A/B: $(median < "$scratch/ratio")"
fi
