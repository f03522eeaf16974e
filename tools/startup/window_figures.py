#!/usr/bin/env python3
"""The window's start-up figures, whole process, for one or more builds of the game side by side.

    tools/startup/window_figures.py [--runs N] [--play FRAMES] BINARY [BINARY ...]

For each binary, in turn (A B A B ...: a drift of the machine's speed touches every binary
alike), the game starts in a window on a fresh data folder and the script reads:

- first frame: from the process's start to its first frame on the screen (the game's first
  SDL_RenderPresent or SDL_UpdateWindowSurface, seen by tools/startup/first_present.c loaded
  with LD_PRELOAD, so any build of the game is measured the same way, unchanged);
- start peak: the peak memory of a run of 2 frames (the hourly reward's first screen);
- with --play FRAMES (900: 15 s): the peak memory of a run where the autoplay bot plays FRAMES
  frames of the level (`--room room_NIVEL --autoplay`).

It prints the median, min and max of each. Without a DISPLAY it runs itself again under
xvfb-run with a 720 x 1280 screen; SDL_AUDIODRIVER=dummy (set unless given) gives a sound
device, so the sounds and the music are loaded as on a player's machine.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def build_shim(out_dir):
    src = os.path.join(HERE, "first_present.c")
    so = os.path.join(out_dir, "first_present.so")
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", so, src, "-ldl"], check=True)
    return so


def run(binary, args, shim, stamp):
    """Runs the game once; returns (seconds to the first frame or None, peak RSS in MB)."""
    with tempfile.TemporaryDirectory(prefix="zentrix-figures-") as data:
        env = dict(os.environ)
        env["LD_PRELOAD"] = shim
        env["ZENTRIX_FIRST_PRESENT_FILE"] = stamp
        if os.path.exists(stamp):
            os.unlink(stamp)
        start = time.monotonic_ns()
        p = subprocess.Popen([binary, "--data-dir", data] + args, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            sys.exit(f"{binary} {' '.join(args)} ended with status {p.returncode}")
        first = None
        if os.path.exists(stamp):
            with open(stamp) as f:
                first = (int(f.read()) - start) / 1e9
        return first, usage.ru_maxrss / 1024.0


def spread(values, unit, digits):
    if not values:
        return "n/a"
    med = statistics.median(values)
    return (f"{med:.{digits}f} {unit} (min {min(values):.{digits}f}, max {max(values):.{digits}f}, "
            f"{len(values)} runs)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--play", type=int, default=0, metavar="FRAMES",
                    help="also the peak memory of FRAMES frames of autoplay in the level")
    ap.add_argument("--play-runs", type=int, default=3)
    a = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 720x1280x24",
                               sys.executable] + sys.argv)
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    binaries = [os.path.abspath(b) for b in a.binaries]
    with tempfile.TemporaryDirectory(prefix="zentrix-shim-") as tmp:
        shim = build_shim(tmp)
        stamp = os.path.join(tmp, "first_present")
        first = {b: [] for b in binaries}
        start_peak = {b: [] for b in binaries}
        play_peak = {b: [] for b in binaries}
        for b in binaries:  # one run each not counted: the files come into the page cache
            run(b, ["--frames", "2"], shim, stamp)
        for _ in range(a.runs):
            for b in binaries:
                t, peak = run(b, ["--frames", "2"], shim, stamp)
                if t is not None:
                    first[b].append(t)
                start_peak[b].append(peak)
        if a.play:
            for _ in range(a.play_runs):
                for b in binaries:
                    _, peak = run(b, ["--frames", str(a.play), "--room", "room_NIVEL", "--autoplay"],
                                  shim, stamp)
                    play_peak[b].append(peak)
    for b in binaries:
        print(b)
        print(f"  first frame  {spread(first[b], 's', 3)}")
        print(f"  start peak   {spread(start_peak[b], 'MB', 1)}")
        if a.play:
            print(f"  play peak    {spread(play_peak[b], 'MB', 1)}  ({a.play} frames of the level)")
    if len(binaries) > 1 and first[binaries[0]] and first[binaries[-1]]:
        ref = binaries[-1]
        for b in binaries[:-1]:
            ratio = statistics.median(first[b]) / statistics.median(first[ref])
            line = f"{os.path.basename(os.path.dirname(b))}/{os.path.basename(b)} / last: first frame x{ratio:.2f}"
            if a.play:
                line += f", play peak x{statistics.median(play_peak[b]) / statistics.median(play_peak[ref]):.2f}"
            print(line)


if __name__ == "__main__":
    main()
