#!/usr/bin/env python3
"""Makes single, plausible faults in the game's code, one at a time, and sees whether a test
catches each: a number changed (by one, doubled, halved), a comparison turned, && and ||
swapped, a call or an assignment removed, a branch condition forced. Each fault is built
incrementally in a copy of the tree of its own worker and checked with the whole suite but
the recorded replays (which fail on any change and explain nothing) and the comparisons of the
browser's build with the native one (a fault is in both builds alike). The suite must pass with
no fault in place first. The faults no test caught are the report: build/mutants/report.md,
with the share caught per file.

    tools/mutants.py [FILE ...] [--jobs N] [--max N] [--minutes M] [--seed S] [--out DIR]

With no FILE, every game source under src/ but the platforms. The working tree is never
changed: each worker mutates its own copy (build/mutants/worker-N/), and puts each file back
as it was before the next fault, whatever happens (an interrupt included).
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SKIP_DIRS = ("src/platform/",)


@dataclass
class Mutant:
    file: str    # relative to the tree
    line: int    # 1-based
    before: str  # the whole line as it was
    after: str   # the whole line as the fault makes it
    what: str    # what changed, in a few words
    col: int = 0  # 1-based column of the change (0: the whole line), for telling like faults apart


# ---------------------------------------------------------------------------------------------
# Finding the faults to make

def code_spans(line):
    """The parts of a line that are code: string and char literals and // comments left out.
    Yields (start, end) spans of code."""
    spans, i, start, n = [], 0, 0, len(line)
    while i < n:
        c = line[i]
        if c in "\"'":
            spans.append((start, i))
            q, i = c, i + 1
            while i < n and line[i] != q:
                i += 2 if line[i] == "\\" else 1
            i += 1
            start = i
        elif line.startswith("//", i):
            spans.append((start, i))
            return [s for s in spans if s[1] > s[0]]
        else:
            i += 1
    spans.append((start, n))
    return [s for s in spans if s[1] > s[0]]


NUMBER = re.compile(r"(?<![\w.])(\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?[fFuUlL]*(?![\w.])")
COMPARISONS = [("<=", "<"), (">=", ">"), ("==", "!="), ("!=", "==")]
LONE = [(re.compile(r"(?<![<>=!-])<(?![<=])"), "<", "<="), (re.compile(r"(?<![<>=-])>(?![>=])"), ">", ">=")]
LOGIC = [("&&", "||"), ("||", "&&")]
BRANCH = re.compile(r"\b(if|while)\s*\(")
SKIP_LINE = re.compile(r"^\s*(#|//|\*|/\*|static_assert|template|using|namespace|case\b|default:)")
TEMPLATE_ANGLE = re.compile(r"\b(template|static_cast|dynamic_cast|reinterpret_cast|const_cast|std::\w+|vector|array|span|optional|function|pair|tuple|map|set|unique_ptr|shared_ptr)\s*<")


def number_faults(line, spans):
    for a, b in spans:
        for m in NUMBER.finditer(line, a, b):
            text = m.group(0)
            core = m.group(1)
            suffix = text[len(core):]
            is_float = "." in core or "e" in text.lower().replace("f", "")
            try:
                v = float(core) if is_float else int(core)
            except ValueError:
                continue
            options = []
            if is_float:
                options += [(v * 2, "doubled"), (v / 2, "halved"), (v + 1, "plus one")]
                fmt = lambda x: repr(float(x))
            else:
                options += [(v + 1, "plus one"), (v * 2, "doubled")]
                if v > 1:
                    options += [(v - 1, "minus one"), (v // 2, "halved")]
                elif v == 1:
                    options += [(0, "minus one")]
                fmt = str
            for new, how in options:
                if new == v:
                    continue
                yield (m.start(), m.end(), fmt(new) + suffix, f"{text} {how} to {fmt(new)}{suffix}")


def operator_faults(line, spans):
    if TEMPLATE_ANGLE.search(line) or "#include" in line or "->" in line and "<" not in line and ">" not in line.replace("->", ""):
        angle_ok = False
    else:
        angle_ok = True
    for a, b in spans:
        seg = line[a:b]
        for old, new in COMPARISONS + LOGIC:
            for m in re.finditer(re.escape(old), seg):
                s = a + m.start()
                # `<=` inside `<<=`, `==` inside `===`: not this operator.
                if old in ("<=", ">=") and s > 0 and line[s - 1] in "<>":
                    continue
                yield (s, s + len(old), new, f"{old} turned to {new}")
        if not angle_ok:
            continue
        for rx, old, new in LONE:
            for m in rx.finditer(seg):
                s = a + m.start()
                if line[s:s + 2] in ("<<", ">>") or (s > 0 and line[s - 1:s + 1] in ("<<", ">>", "->")):
                    continue
                yield (s, s + 1, new, f"{old} turned to {new}")


def statement_fault(line):
    """A call or an assignment on a line of its own, removed."""
    s = line.strip()
    if not s.endswith(";") or re.match(r"(return|break|continue|goto|throw|case|default|if|for|while|switch|else|do)\b|}", s):
        return None
    if re.match(r"^(const\s+|static\s+|constexpr\s+)*(auto|bool|int|double|float|long|size_t|std::|[A-Z]\w*[\s&*]+\w+\s*[=({;])", s):
        return None  # a declaration: removing it does not build
    if re.match(r"^[\w.\->\[\]():*&]+\s*(\(|[-+*/|&]?=(?!=)|\+\+|--)", s) or re.match(r"^(\+\+|--)\w", s):
        indent = line[: len(line) - len(line.lstrip())]
        return indent + ";  // removed\n" if line.endswith("\n") else indent + ";  // removed"
    return None


def branch_faults(line, spans):
    for m in BRANCH.finditer(line):
        if not any(a <= m.start() < b for a, b in spans):
            continue
        # The condition: from the opening parenthesis to its match on this line.
        depth, i = 0, m.end() - 1
        while i < len(line):
            if line[i] == "(":
                depth += 1
            elif line[i] == ")":
                depth -= 1
                if depth == 0:
                    break
            i += 1
        if depth != 0 or m.group(1) == "while":
            continue
        cond = line[m.end():i]
        if ";" in cond or not cond.strip():
            continue
        for forced in ("true", "false"):
            yield (m.end(), i, forced, f"if ({cond.strip()}) forced {forced}")


def faults_of(rel, text):
    out, seen = [], set()
    in_block_comment = False
    for no, line in enumerate(text.splitlines(keepends=True), 1):
        stripped = line.strip()
        if in_block_comment:
            if "*/" in stripped:
                in_block_comment = False
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if not stripped or SKIP_LINE.match(line):
            continue
        spans = code_spans(line)
        for start, end, new, what in list(number_faults(line, spans)) + list(operator_faults(line, spans)) + list(branch_faults(line, spans)):
            after = line[:start] + new + line[end:]
            if after != line and (no, after) not in seen:
                seen.add((no, after))
                out.append(Mutant(rel, no, line, after, what, start + 1))
        removed = statement_fault(line)
        if removed:
            out.append(Mutant(rel, no, line, removed, f"`{stripped[:60]}` removed"))
    return out


def where(m):
    """file:line, and :column where the fault is one place on the line: a line often holds the
    same number several times, and "1 minus one to 0" alone does not say which."""
    return f"{m.file}:{m.line}" + (f":{m.col}" if m.col else "")


def default_files():
    files = []
    for p in sorted((ROOT / "src").rglob("*.cpp")):
        rel = p.relative_to(ROOT).as_posix()
        if rel.startswith(SKIP_DIRS) or rel.endswith("_main.cpp"):
            continue
        files.append(rel)
    return files


# ---------------------------------------------------------------------------------------------
# Running them

# Tests a fault is never checked with: the recorded replays (they fail on any change and explain
# nothing), and those that compare the browser's build of the game with the native one (a fault
# in a source is in both builds alike, so they cannot see it; they also need programs and a
# compiler the fault runner does not build).
LEFT_OUT_TESTS = r"^Replays\.|\.browser_build_agrees$"


class Worker:
    def __init__(self, index, out_dir, build_jobs):
        self.index = index
        self.tree = out_dir / f"worker-{index}" / "tree"
        self.build = out_dir / f"worker-{index}" / "build"
        self.build_jobs = build_jobs
        self.lock = threading.Lock()
        self.current = None  # (path, original bytes) while a fault is in place

    def prepare(self):
        """A copy of the tracked tree (only what changed since the last run is copied again)
        and a configured build of the tests."""
        files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout.split(b"\0")
        tracked = {f.decode() for f in files if f}
        # A file the tree no longer has (moved or removed since the last run) goes from the copy
        # too: the build takes every source it finds.
        if self.tree.exists():
            for old in self.tree.rglob("*"):
                if old.is_file() and old.relative_to(self.tree).as_posix() not in tracked:
                    old.unlink()
        for rel in sorted(tracked):
            src, dst = ROOT / rel, self.tree / rel
            if not src.is_file():
                continue
            if dst.exists() and dst.read_bytes() == src.read_bytes():
                continue
            dst.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(src, dst)
        subprocess.run(["cmake", "-S", str(self.tree), "-B", str(self.build), "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DZENTRIX_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL)
        return self.compile()

    def compile(self):
        r = subprocess.run(["cmake", "--build", str(self.build), "-j", str(self.build_jobs), "--target", "zentrix_tests", "zentrix"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return r.returncode == 0

    def run_tests(self, timeout):
        try:
            r = subprocess.run(["ctest", "-E", LEFT_OUT_TESTS, "-j", str(self.build_jobs), "--stop-on-failure",
                                "--timeout", str(timeout), "--output-on-failure"],
                               cwd=self.build, capture_output=True, text=True, timeout=timeout * 4)
        except subprocess.TimeoutExpired:
            return False, "the suite did not end (a hang counts as caught)"
        if r.returncode == 0:
            return True, ""
        failed = [name for name, why in re.findall(r"\d+ - (\S+) \(([^)]*)\)", r.stdout)
                  if why not in ("Skipped", "Not Run", "Disabled")]
        return False, failed[0] if failed else "a test failed"

    def restore(self):
        with self.lock:
            if self.current:
                path, original = self.current
                path.write_bytes(original)
                self.current = None

    def check(self, m, timeout):
        path = self.tree / m.file
        original = path.read_bytes()
        lines = original.decode().splitlines(keepends=True)
        lines[m.line - 1] = m.after
        with self.lock:
            self.current = (path, original)
            path.write_text("".join(lines))
        try:
            if not self.compile():
                return "no build", ""
            passed, by = self.run_tests(timeout)
            return ("survived", "") if passed else ("caught", by)
        finally:
            self.restore()
            # The next fault rebuilds from the file as it was: make sees it changed again.
            os.utime(path, None)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("files", nargs="*", help="sources to mutate (default: the game's sources but the platforms)")
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 4), help="workers, each with its own tree")
    ap.add_argument("--build-jobs", type=int, default=4, help="compile and test processes a worker uses")
    ap.add_argument("--max", type=int, default=0, help="make at most this many faults (a sample, by --seed)")
    ap.add_argument("--minutes", type=float, default=0, help="stop making new faults after this long")
    ap.add_argument("--seed", type=int, default=1, help="which sample --max takes")
    ap.add_argument("--timeout", type=int, default=120, help="seconds one test may take before it counts as caught")
    ap.add_argument("--out", default=str(ROOT / "build" / "mutants"))
    ap.add_argument("--list", action="store_true", help="only list the faults it would make")
    a = ap.parse_args()

    files = a.files or default_files()
    mutants = []
    for f in files:
        rel = Path(f).resolve().relative_to(ROOT).as_posix() if Path(f).is_absolute() or Path(f).exists() else f
        path = ROOT / rel
        if not path.is_file():
            sys.exit(f"mutants: no such source: {f}")
        mutants += faults_of(rel, path.read_text())
    if a.max and len(mutants) > a.max:
        mutants = sorted(random.Random(a.seed).sample(mutants, a.max), key=lambda m: (m.file, m.line))
    if a.list:
        for m in mutants:
            print(f"{where(m)}: {m.what}")
        print(f"{len(mutants)} faults")
        return 0
    if not mutants:
        print("mutants: nothing to mutate")
        return 0

    out = Path(a.out)
    out.mkdir(parents=True, exist_ok=True)
    workers = [Worker(i, out, a.build_jobs) for i in range(max(1, a.jobs))]
    print(f"mutants: {len(mutants)} faults in {len(files)} files, {len(workers)} workers; preparing their trees")
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        if not all(pool.map(lambda w: w.prepare(), workers)):
            sys.exit("mutants: the unmutated tree does not build")
    # A test that fails with no fault in place would be named as catching every fault.
    passed, by = workers[0].run_tests(a.timeout)
    if not passed:
        sys.exit(f"mutants: the suite fails with no fault in place ({by}): mend that first")

    def restore_all(*_):
        for w in workers:
            w.restore()
        sys.exit(130)
    signal.signal(signal.SIGINT, restore_all)
    signal.signal(signal.SIGTERM, restore_all)

    deadline = time.time() + a.minutes * 60 if a.minutes else None
    queue = list(mutants)
    qlock = threading.Lock()
    results = []

    def work(w):
        while True:
            if deadline and time.time() > deadline:
                return
            with qlock:
                if not queue:
                    return
                m = queue.pop(0)
            verdict, by = w.check(m, a.timeout)
            with qlock:
                results.append((m, verdict, by))
                done = len(results)
            mark = {"caught": ".", "survived": "S", "no build": "x"}[verdict]
            print(f"[{done}/{len(mutants)}] {mark} {where(m)}: {m.what}" + (f" (by {by})" if by else ""), flush=True)

    try:
        with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
            list(pool.map(work, workers))
    finally:
        for w in workers:
            w.restore()

    write_report(out / "report.md", results, len(mutants))
    survived = sum(1 for _, v, _ in results if v == "survived")
    print(f"mutants: {len(results)} made, {survived} survived; report: {out / 'report.md'}")
    return 0


def write_report(path, results, planned):
    per_file = {}
    for m, verdict, _ in results:
        per_file.setdefault(m.file, {"caught": 0, "survived": 0, "no build": 0})[verdict] += 1
    lines = ["# Faults made on purpose, and whether a test caught them", "",
             f"{len(results)} of {planned} planned faults made. A fault that does not build is left out of the shares.", "",
             "| file | caught | survived | share caught |", "|---|---|---|---|"]
    tot_c = tot_s = 0
    for f in sorted(per_file):
        c, s = per_file[f]["caught"], per_file[f]["survived"]
        tot_c, tot_s = tot_c + c, tot_s + s
        share = f"{100 * c / (c + s):.0f} %" if c + s else "-"
        lines.append(f"| {f} | {c} | {s} | {share} |")
    if tot_c + tot_s:
        lines.append(f"| **all** | {tot_c} | {tot_s} | {100 * tot_c / (tot_c + tot_s):.0f} % |")
    # The same by area: the folder under src/ (enemies, level, screens, ads, ...).
    per_area = {}
    for f, n in per_file.items():
        parts = f.split("/")
        area = parts[1] if len(parts) > 2 and parts[0] == "src" else parts[0]
        a = per_area.setdefault(area, [0, 0])
        a[0], a[1] = a[0] + n["caught"], a[1] + n["survived"]
    lines += ["", "| area | caught | survived | share caught |", "|---|---|---|---|"]
    for area in sorted(per_area):
        c, s = per_area[area]
        lines.append(f"| {area} | {c} | {s} | " + (f"{100 * c / (c + s):.0f} % |" if c + s else "- |"))
    lines += ["", "## Survivors (no test caught them)", ""]
    for m, verdict, _ in sorted(results, key=lambda r: (r[0].file, r[0].line)):
        if verdict == "survived":
            lines.append(f"- `{where(m)}`: {m.what}")
    path.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
