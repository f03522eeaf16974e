#!/usr/bin/env python3
"""The balance report: many autoplay runs of the level, headless and in parallel, across seeds,
upgrade levels and two ships, summed up in build/balance/report.md with plots.

Each run is the built game with

    --headless --autoplay --room room_NIVEL --seed S --frames N --data-dir D --dump-state out.json

from a prepared data.ini (the ship and its four upgrades), and the report reads the first run
the bot played (the "autoplay" part of the dump): how long the ship lived, its score and round,
the coins it collected and what took its last health. A run still alive after N frames counts
as having lived N frames.

    /usr/bin/python3 tools/balance.py [--seeds 20] [--minutes 60] [--jobs N] [--binary PATH] [--out DIR]
"""

import argparse
import collections
import concurrent.futures
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

FPS = 60
LEVELS = [0, 5, 10, 15]  # every upgrade at this level
SHIPS = [(1, "ship 1"), (6, "ship 6 (mid)")]
SHIP_COLOURS = {1: "#1f77b4", 6: "#ff7f0e"}

# The save entries a config sets (section, key); shot power holds its level + 1.
SAVE = {
    "player": ("001", "global.player"),
    "player_desbloqueo": ("101", "global.player_desbloqueo"),
    "shop_vida": ("021", "global.shop_vida"),
    "shop_iman": ("022", "global.shop_iman"),
    "shop_power": ("023", "global.shop_power"),
    "shop_speed": ("024", "global.shop_speed"),
}


def data_ini(ship, level):
    values = {
        "player": ship,
        "player_desbloqueo": ship,
        "shop_vida": level,
        "shop_iman": level,
        "shop_power": level + 1,
        "shop_speed": level,
    }
    lines = []
    for field, (section, key) in sorted(SAVE.items(), key=lambda kv: kv[1][0]):
        lines += ["[%s]" % section, "%s=%d" % (key, values[field])]
    return "\n".join(lines) + "\n"


def play(binary, ship, level, seed, frames, work):
    """One run; returns the bot's first run with the config's ship, level and seed."""
    folder = os.path.join(work, "s%d_l%d_seed%d" % (ship, level, seed))
    os.makedirs(folder)
    with open(os.path.join(folder, "data.ini"), "w") as f:
        f.write(data_ini(ship, level))
    dump = os.path.join(folder, "out.json")
    cmd = [binary, "--headless", "--autoplay", "--room", "room_NIVEL", "--seed", str(seed), "--frames",
           str(frames), "--data-dir", folder, "--dump-state", dump]
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(cmd), done.stderr.strip()))
    with open(dump) as f:
        runs = json.load(f)["autoplay"]["runs"]
    run = dict(runs[0])
    run.update(ship=ship, level=level, seed=seed)
    run["minutes"] = run["frames"] / FPS / 60
    run["coins_per_minute"] = run["coins"] / max(run["minutes"], 1e-9)
    run["first_hit_minutes"] = (run["first_hit_frame"] - run["start_frame"] + 1) / FPS / 60 if run["hits"] else None
    return run


def by_config(runs):
    groups = collections.OrderedDict()
    for ship, _ in SHIPS:
        for level in LEVELS:
            groups[(ship, level)] = [r for r in runs if r["ship"] == ship and r["level"] == level]
    return groups


def median(values):
    return statistics.median(values) if values else float("nan")


# --- Plots ------------------------------------------------------------------------------------------


def style(ax, title, ylabel):
    ax.set_title(title, fontsize=12, fontweight="bold")
    ax.set_ylabel(ylabel)
    ax.set_xlabel("every upgrade at level")
    ax.grid(axis="y", alpha=0.3)
    ax.set_xticks(range(len(LEVELS)))
    ax.set_xticklabels([str(level) for level in LEVELS])


def spread_plot(path, groups, key, title, ylabel, cap=None, log=False, note=None):
    """Each run as a dot, the median as a bar across, one colour per ship, side by side."""
    fig, ax = plt.subplots(figsize=(8, 5), dpi=110)
    width = 0.36
    for s, (ship, name) in enumerate(SHIPS):
        offset = (s - 0.5) * width
        medians = []
        for i, level in enumerate(LEVELS):
            runs = groups[(ship, level)]
            values = [r[key] for r in runs if r[key] is not None]
            jitter = np.linspace(-width * 0.3, width * 0.3, len(values)) if values else []
            ax.scatter(np.full(len(values), i + offset) + jitter, values, s=14, alpha=0.55,
                       color=SHIP_COLOURS[ship], edgecolors="none")
            med = median(values)
            medians.append(med)
            ax.plot([i + offset - width * 0.4, i + offset + width * 0.4], [med, med], color=SHIP_COLOURS[ship],
                    linewidth=2.5)
            if cap is not None:
                alive = sum(1 for r in runs if not r["ended"])
                ax.text(i + offset, cap * 1.02, "%d/%d" % (alive, len(runs)), ha="center", va="bottom", fontsize=8,
                        color=SHIP_COLOURS[ship])
        ax.plot([i + offset for i in range(len(LEVELS))], medians, color=SHIP_COLOURS[ship], linewidth=1,
                linestyle=":", label=name + " (bar: median)")
    if cap is not None:
        ax.axhline(cap, color="grey", linestyle="--", linewidth=1)
        ax.set_ylim(0, cap * 1.1)
        note = (note + "; " if note else "") + "dashed: cut-off, with the runs still flying there"
    if log:
        ax.set_yscale("log")
    style(ax, title, ylabel)
    if note:
        ax.text(0.5, 1.01, note, transform=ax.transAxes, ha="center", va="bottom", fontsize=8, color="#555555")
        ax.set_title(title, fontsize=12, fontweight="bold", pad=16)
    fig.legend(loc="lower center", ncol=len(SHIPS), fontsize=9, frameon=False)
    fig.tight_layout(rect=(0, 0.06, 1, 1))
    fig.savefig(path)
    plt.close(fig)


def endings_plot(path, groups):
    """How the runs ended: the kind that took the last health, or still flying at the cut-off."""
    kinds = collections.Counter()
    for runs in groups.values():
        for r in runs:
            kinds[ending(r)] += 1
    order = [k for k, _ in kinds.most_common()]
    # tab20 without its two greys, which are for the runs still flying.
    palette = [c for i, c in enumerate(plt.get_cmap("tab20").colors) if i not in (14, 15)]
    colours = [palette[(2 * k) % len(palette)] for k in range(len(order))]
    labels = ["ship %d, level %d" % (ship, level) for ship, _ in SHIPS for level in LEVELS]
    fig, ax = plt.subplots(figsize=(10, 5.2), dpi=110)
    bottoms = np.zeros(len(groups))
    for k, kind in enumerate(order):
        counts = np.array([sum(1 for r in runs if ending(r) == kind) for runs in groups.values()], dtype=float)
        colour = "#bbbbbb" if kind == ALIVE else colours[k]
        ax.bar(range(len(groups)), counts, bottom=bottoms, color=colour, label=kind, edgecolor="white",
               linewidth=0.5)
        bottoms += counts
    ax.set_xticks(range(len(groups)))
    ax.set_xticklabels(labels, rotation=30, ha="right")
    ax.set_ylabel("runs (of %d)" % max(len(runs) for runs in groups.values()))
    ax.set_title("How the runs ended: what took the ship's last health", fontsize=12, fontweight="bold")
    ax.legend(loc="center left", bbox_to_anchor=(1.01, 0.5), fontsize=9)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


ALIVE = "still flying at the cut-off"


def ending(run):
    return run["last_hit_by"] if run["ended"] else ALIVE


# --- The report -------------------------------------------------------------------------------------


def report(runs, args, seconds):
    groups = by_config(runs)
    cap = args.minutes
    out = args.out
    spread_plot(os.path.join(out, "survival.png"), groups, "minutes", "How long the ship lives", "minutes",
                cap=cap)
    spread_plot(os.path.join(out, "score.png"), groups, "score", "Score of the run", "score (log scale)", log=True)
    spread_plot(os.path.join(out, "ronda.png"), groups, "ronda", "Round reached", "ronda")
    spread_plot(os.path.join(out, "coins.png"), groups, "coins_per_minute", "Coins collected per minute",
                "coins / minute")
    spread_plot(os.path.join(out, "first_hit.png"), groups, "first_hit_minutes", "When the ship first loses a health",
                "minutes into the run", note="runs that never lost one are left out")
    endings_plot(os.path.join(out, "endings.png"), groups)

    lines = ["# Balance report", ""]
    lines.append("%d autoplay runs of the level: %d seeds (1 to %d) for each of %d ship and upgrade set-ups, each "
                 "run cut off after %g minutes of play (%d frames). Made by `./dev balance` in %.0f s on %d "
                 "parallel processes." % (len(runs), args.seeds, args.seeds, len(groups), cap, frames_of(cap),
                                          seconds, args.jobs))
    lines.append("")
    lines.append("The bot sees the whole game state every frame and reacts at once; a person does not, so read "
                 "these as what the game allows at best, not as what players will reach.")
    lines.append("")
    lines.append("## Headline")
    lines.append("")
    lines += headline(groups, cap)
    lines.append("")
    lines.append("## By set-up")
    lines.append("")
    lines.append("Medians over the seeds. *Cut off*: runs still flying when the run was cut off; their time "
                 "counts as the cut-off.")
    lines.append("")
    lines.append("| ship | upgrades | runs | lived (min) | cut off | first health lost (min) | ronda | score | "
                 "coins / min | most common last hit |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|")
    for (ship, level), rs in groups.items():
        alive = sum(1 for r in rs if not r["ended"])
        firsts = [r["first_hit_minutes"] for r in rs if r["first_hit_minutes"] is not None]
        endings = collections.Counter(r["last_hit_by"] for r in rs if r["ended"])
        common = ", ".join("%s (%d)" % (k, n) for k, n in endings.most_common(2)) or "-"
        lines.append("| %d | %d | %d | %.1f | %d | %s | %.0f | %s | %.1f | %s |" % (
            ship, level, len(rs), median([r["minutes"] for r in rs]), alive,
            "%.1f" % median(firsts) if firsts else "never", median([r["ronda"] for r in rs]),
            "{:,.0f}".format(median([r["score"] for r in rs])), median([r["coins_per_minute"] for r in rs]),
            common))
    lines.append("")
    for name, title in [("survival", "Survival time"), ("first_hit", "The first health lost"),
                        ("ronda", "Round reached"), ("score", "Score"), ("coins", "Coins per minute"),
                        ("endings", "How runs end")]:
        lines += ["## " + title, "", "![%s](%s.png)" % (title, name), ""]
    lines.append("Ship 6 is flown with ships 1 to 6 bought. Upgrade level L means health, magnet, shot speed and "
                 "shot power all at L (shot power is stored as L + 1). Every run starts in the level with no "
                 "consumables; the raw figures of every run are in `runs.json`.")
    with open(os.path.join(out, "report.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(out, "runs.json"), "w") as f:
        json.dump(runs, f, indent=1)


def frames_of(minutes):
    return int(round(minutes * 60 * FPS))


def headline(groups, cap):
    out = []
    base = groups[(1, 0)]
    if base:
        lived = [r["minutes"] for r in base]
        firsts = [r["first_hit_minutes"] for r in base if r["first_hit_minutes"] is not None]
        out.append("- A new player's ship (ship 1, no upgrades) lives %.1f minutes at the median (shortest %.1f, "
                   "longest %.1f); %d of %d runs are still flying at the %g-minute cut-off; it reaches round %.0f." % (
                       median(lived), min(lived), max(lived), sum(1 for r in base if not r["ended"]), len(base), cap,
                       median([r["ronda"] for r in base])))
        if firsts:
            out.append("- Its first health goes after %.1f minutes at the median (earliest %.1f): the opening "
                       "rounds cost the bot nothing." % (median(firsts), min(firsts)))
    top = groups[(6, LEVELS[-1])] or groups[(1, LEVELS[-1])]
    if top:
        out.append("- Fully upgraded (ship %d, every upgrade at %d) it lives %.1f minutes at the median and reaches "
                   "round %.0f; %d of %d runs outlast the cut-off." % (
                       top[0]["ship"], LEVELS[-1], median([r["minutes"] for r in top]),
                       median([r["ronda"] for r in top]), sum(1 for r in top if not r["ended"]), len(top)))
    ended = [r for rs in groups.values() for r in rs if r["ended"]]
    if ended:
        kinds = collections.Counter(r["last_hit_by"] for r in ended)
        kind, n = kinds.most_common(1)[0]
        out.append("- Of the %d runs that ended, %d (%.0f%%) ended on `%s`." % (len(ended), n, 100 * n / len(ended),
                                                                              kind))
    coins = [r["coins_per_minute"] for r in base] if base else []
    if coins:
        out.append("- Coins come at %.0f a minute on a new ship (median); the first upgrades cost 50 to 75." %
                   median(coins))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--binary", default=os.path.join(root, "build", "zentrix"))
    p.add_argument("--seeds", type=int, default=20)
    p.add_argument("--minutes", type=float, default=60, help="minutes of play after which a run is cut off")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    p.add_argument("--out", default=os.path.join(root, "build", "balance"))
    args = p.parse_args()
    if not os.access(args.binary, os.X_OK):
        sys.exit("balance: no game binary at %s (build first)" % args.binary)
    os.makedirs(args.out, exist_ok=True)
    frames = frames_of(args.minutes)
    jobs = [(ship, level, seed) for ship, _ in SHIPS for level in LEVELS for seed in range(1, args.seeds + 1)]
    start = time.time()
    runs = []
    with tempfile.TemporaryDirectory(prefix="zentrix-balance-") as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(play, args.binary, ship, level, seed, frames, work) for ship, level, seed in jobs]
            for i, fut in enumerate(concurrent.futures.as_completed(futures), 1):
                runs.append(fut.result())
                print("\rbalance: %d/%d runs" % (i, len(jobs)), end="", flush=True)
    print()
    runs.sort(key=lambda r: (r["ship"], r["level"], r["seed"]))
    report(runs, args, time.time() - start)
    print("balance: wrote %s" % os.path.join(args.out, "report.md"))


if __name__ == "__main__":
    main()
