#!/usr/bin/env python3
"""The long run: the autoplay bot plays the game headless for a given number of hours of game
time (60 frames a second) under the address and undefined-behaviour checkers, while this
script samples the process's memory. It fails on any checker report, on a non-zero exit, or
when memory keeps growing after the first tenth of the run.

    tools/soak.py BINARY HOURS [--seed N]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def rss_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("hours", type=float)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--growth", type=float, default=0.15,
                    help="largest growth allowed after the first tenth, as a fraction")
    a = ap.parse_args()
    frames = int(a.hours * 3600 * 60)
    env = dict(os.environ)
    # A small quarantine, so the checker's own holding of freed memory does not look like growth.
    env["ASAN_OPTIONS"] = "quarantine_size_mb=8:detect_leaks=1:abort_on_error=0:halt_on_error=1"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    with tempfile.TemporaryDirectory() as d:
        log = os.path.join(d, "soak.log")
        cmd = [a.binary, "--headless", "--autoplay", "--frames", str(frames), "--seed", str(a.seed),
               "--data-dir", os.path.join(d, "data")]
        start = time.time()
        with open(log, "w") as out:
            p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, env=env)
            samples = []
            while p.poll() is None:
                r = rss_mib(p.pid)
                if r is not None:
                    samples.append((time.time() - start, r))
                time.sleep(1)
        wall = time.time() - start
        text = open(log).read()
    reports = [l for l in text.splitlines() if "ERROR: AddressSanitizer" in l or "runtime error:" in l
               or "LeakSanitizer" in l]
    print(f"soak: {a.hours:g} h of game time ({frames} frames) in {wall:.0f} s wall, exit {p.returncode}")
    if samples:
        peak = max(r for _, r in samples)
        tenth = samples[max(0, len(samples) // 10 - 1)][1]
        late = max(r for _, r in samples[len(samples) // 10:]) if len(samples) >= 10 else peak
        print(f"soak: memory {samples[0][1]:.0f} MiB at start, {tenth:.0f} MiB after the first tenth, "
              f"peak {peak:.0f} MiB over {len(samples)} samples")
    else:
        tenth = late = 0
    ok = p.returncode == 0 and not reports
    for r in reports[:5]:
        print("soak:", r)
    if samples and tenth > 0 and late > tenth * (1 + a.growth):
        print(f"soak: memory grew from {tenth:.0f} to {late:.0f} MiB after the first tenth")
        ok = False
    if p.returncode != 0:
        print("soak: the last lines of the run:")
        print("\n".join(text.splitlines()[-20:]))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
