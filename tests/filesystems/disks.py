"""What the filesystem tests share: real disks made in files and attached as loop devices, the
game started on them, and the save and state dumps read back.

Everything made here is undone by the test's ExitStack in the reverse order it was made, on
success, failure, a timeout or a signal: a frozen disk is thawed, the game is killed, a disk
is unmounted and detached, and the temporary folder goes with all in it. Only commands with
fixed arguments are run, never through a shell.
"""
import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
DEADLINE_S = 150  # for a whole test, well inside CTest's timeout, so the clean-up gets its turn
SBIN = ["/usr/local/sbin", "/usr/sbin", "/sbin"]


class Skip(Exception):
    """The machine cannot run this test: one line says why."""


class Failed(Exception):
    """What the game did wrong: one line, or a few."""


class Stopped(Exception):
    """Out of time (a hang), or interrupted."""


def main(test):
    """Runs `test(stack, scratch)` with everything it makes undone afterwards; exits 0, 1 on a
    failure, or 77 (skipped) with one line when the machine cannot run it."""
    def stop(signum, _frame):
        raise Stopped(f"stopped by signal {signum}")

    def late(_signum, _frame):
        raise Stopped("the test ran out of time (a hang?)")

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGALRM, late)
    signal.alarm(DEADLINE_S)
    name = os.path.basename(sys.argv[0])
    try:
        if os.geteuid() != 0:
            raise Skip("needs root (it makes loop devices and mounts them)")
        with contextlib.ExitStack() as stack:
            scratch = stack.enter_context(tempfile.TemporaryDirectory(prefix="zentrix-fs-"))
            test(stack, scratch)
    except Skip as why:
        print(f"{name}: skipped: {why}")
        sys.exit(SKIPPED)
    except (Failed, Stopped) as why:
        print(f"{name}: FAILED: {why}")
        sys.exit(1)
    finally:
        signal.alarm(0)
    print(f"{name}: passed")


def tool(name, package):
    path = shutil.which(name, path=os.pathsep.join([os.environ.get("PATH", "")] + SBIN))
    if not path:
        raise Skip(f"{name} is missing (apt-get install {package})")
    return path


def run(*cmd, timeout=60, check=True):
    """Runs a command to its end; on failure its output goes into the error."""
    try:
        p = subprocess.run(list(cmd), stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failed(f"{' '.join(cmd)} did not end within {timeout} s")
    if check and p.returncode != 0:
        raise Failed(f"{' '.join(cmd)} failed ({p.returncode}): {(p.stderr or p.stdout).strip()[:300]}")
    return p


def kernel_has(fstype):
    with open("/proc/filesystems") as f:
        return any(line.split()[-1] == fstype for line in f if line.strip())


# --- Loop devices ---------------------------------------------------------------------------

def need_loop_devices():
    if not os.path.exists("/dev/loop-control"):
        raise Skip("no loop devices here (/dev/loop-control is missing)")


def attach(stack, image):
    """A loop device for `image`, detached when the test ends. It writes straight through to
    the file (direct I/O, where the file's own file system allows it), so each write takes
    as long as the disk under it, as on a real device, and no cache stands between."""
    losetup = tool("losetup", "util-linux")
    dev = run(losetup, "--find", "--show", "--direct-io=on", image).stdout.strip()
    if not dev.startswith("/dev/loop"):
        raise Failed(f"losetup gave no loop device for {image}: {dev!r}")
    stack.callback(run, losetup, "--detach", dev, check=False)
    return dev


def mount(stack, dev, where, fstype, options=()):
    """Mounts `dev` at `where` (made here), unmounted when the test ends. A kernel without
    the file system skips the test."""
    os.makedirs(where, exist_ok=True)
    cmd = [tool("mount", "mount"), "-t", fstype]
    if options:
        cmd += ["-o", ",".join(options)]
    p = run(*cmd, dev, where, check=False)
    if p.returncode != 0:
        if not kernel_has(fstype):
            raise Skip(f"this kernel has no {fstype} ({p.stderr.strip()[:120]})")
        raise Failed(f"cannot mount {dev} ({fstype}) at {where}: {p.stderr.strip()[:300]}")
    stack.callback(unmount, where)
    return where


def unmount(where):
    """Unmounts, retrying while something still closes its files; lazily as a last resort."""
    if not os.path.ismount(where):
        return
    for _ in range(20):
        if run(tool("umount", "mount"), where, check=False).returncode == 0 or not os.path.ismount(where):
            return
        time.sleep(0.25)
    run(tool("umount", "mount"), "--lazy", where, check=False)


MKFS = {
    # fstype: (mkfs command, package, least size in MiB, its options)
    "ext4": ("mkfs.ext4", "e2fsprogs", 64, ["-q", "-F"]),
    "xfs": ("mkfs.xfs", "xfsprogs", 300, ["-q", "-f"]),
    "btrfs": ("mkfs.btrfs", "btrfs-progs", 256, ["-q", "-f"]),
}


def need_filesystem(fstype):
    """The tools for `fstype`, or a skip. Whether the kernel has it shows at the first mount."""
    need_loop_devices()
    tool(MKFS[fstype][0], MKFS[fstype][1])
    tool("losetup", "util-linux")


def make_disk(stack, scratch, fstype, name="disk", mount_options=()):
    """A fresh `fstype` file system on a loop device, mounted: (mount point, device, image)."""
    mkfs, package, mib, options = MKFS[fstype]
    image = os.path.join(scratch, name + ".img")
    with open(image, "wb") as f:
        f.truncate(mib * 1024 * 1024)
    dev = attach(stack, image)
    run(tool(mkfs, package), *options, dev)
    where = mount(stack, dev, os.path.join(scratch, name), fstype, mount_options)
    return where, dev, image


# --- The game -------------------------------------------------------------------------------

class Game:
    """One run of the game binary, its output in a file of the scratch folder. Killed when
    the test ends if it is still running."""

    def __init__(self, stack, binary, args, log):
        self.log = log
        self._out = open(log, "wb")
        stack.callback(self._out.close)
        self.args = [os.path.abspath(binary), *args]
        self.proc = subprocess.Popen(self.args, stdin=subprocess.DEVNULL, stdout=self._out,
                                     stderr=subprocess.STDOUT, cwd=os.path.dirname(log))
        stack.callback(self.kill)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass  # stuck in the kernel: what made it stuck is undone after this

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failed(f"the game did not end within {timeout} s; it said:\n{self.output()}")

    def output(self):
        self._out.flush()
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "replace").strip()[-2000:]


def play(stack, binary, args, log, timeout=60):
    """Runs the game to its end; returns its exit status."""
    return Game(stack, binary, args, log).wait(timeout)


def load_dump(path):
    with open(path) as f:
        return json.load(f)


# --- The save -------------------------------------------------------------------------------

ENTRIES = 54
COINS = ("005", "global.monedas")
SECTION = re.compile(r"^\[([^\]]*)\]$")
ENTRY = re.compile(r"^([^=:]+)[=:](.*)$")


def parse_save(text):
    """The save's entries as {(section, key): value} and the lines that are none of a section,
    an entry, a comment or blank."""
    entries, junk, section = {}, [], None
    for line in text.split("\n"):
        line = line.rstrip("\r").strip()
        if not line or line[0] in ";#":
            continue
        if m := SECTION.match(line):
            section = m.group(1).strip()
        elif (m := ENTRY.match(line)) and section is not None:
            entries[(section, m.group(1).strip())] = m.group(2).strip()
        else:
            junk.append(line)
    return entries, junk


def save_text(entries):
    return "".join(f"[{s}]\n{k}={v}\n" for (s, k), v in entries.items())


def whole_save(stack, binary, scratch, coins):
    """The entries of a whole save as the game writes one (a first start on a folder of its
    own), with `coins` coins."""
    folder = os.path.join(scratch, "first-start")
    status = play(stack, binary, ["--headless", "--frames", "1", "--data-dir", folder],
                  os.path.join(scratch, "first-start.log"))
    with open(os.path.join(folder, "data.ini"), encoding="utf-8") as f:
        entries, junk = parse_save(f.read())
    if status != 0 or junk or len(entries) != ENTRIES or COINS not in entries:
        raise Failed(f"a first start (status {status}) wrote no whole save: {len(entries)} entries, junk {junk[:3]}")
    entries[COINS] = str(coins)
    return entries


def write_durably(path, data):
    """Writes `data` to `path` and flushes it and its folder to the device."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.write(fd, data)
        os.fsync(fd)
    finally:
        os.close(fd)
    dfd = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(dfd)
    finally:
        os.close(dfd)


def shown(line):
    """A line of a file for a message: a run of NUL bytes by its length, else its start."""
    if line.strip("\0") == "":
        return f"{len(line)} zero bytes"
    return repr(line[:40]) + ("..." if len(line) > 40 else "")


def check_whole_save(path, at_least=None, exactly=None):
    """Raises Failed unless `path` holds every entry of a save on lines the game can read, with
    at least (or exactly) the given coins. Returns its coins."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except FileNotFoundError:
        raise Failed(f"{os.path.basename(path)} is missing")
    entries, junk = parse_save(raw.decode("utf-8", "replace"))
    if junk or len(entries) != ENTRIES:
        raise Failed(f"{os.path.basename(path)} ({len(raw)} bytes) is not a whole save: {len(entries)} of {ENTRIES} entries"
                     + (f", {len(junk)} unreadable lines, the first {shown(junk[0])}" if junk else ""))
    try:
        coins = float(entries.get(COINS, ""))
    except ValueError:
        raise Failed(f"{os.path.basename(path)} has no number of coins: {entries.get(COINS)!r}")
    if at_least is not None and coins < at_least:
        raise Failed(f"{os.path.basename(path)} holds {coins:g} coins, fewer than the {at_least:g} saved before")
    if exactly is not None and coins != exactly:
        raise Failed(f"{os.path.basename(path)} holds {coins:g} coins, not the {exactly:g} the game had")
    return coins


def coins_in(path):
    """The coins a save file holds now, or None while it has none (missing, being replaced)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            entries, _ = parse_save(f.read())
        return float(entries[COINS])
    except (OSError, KeyError, ValueError):
        return None


def inode_of(path):
    try:
        return os.stat(path).st_ino
    except OSError:
        return None


def wait_for(what, condition, timeout, game=None, step=0.01):
    """Polls `condition` until it gives something true; Failed after `timeout` seconds or when
    the game ends first."""
    end = time.monotonic() + timeout
    while True:
        got = condition()
        if got:
            return got
        if game is not None and not game.running():
            raise Failed(f"the game ended ({game.proc.returncode}) before {what}; it said:\n{game.output()}")
        if time.monotonic() > end:
            raise Failed(f"no {what} within {timeout} s")
        time.sleep(step)

