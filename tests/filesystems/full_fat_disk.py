#!/usr/bin/env python3
"""A damaged save on a FAT disk that is full.

    full_fat_disk.py GAME

FAT gives a file no second name, so a damaged save can only be kept aside by renaming it.
The disk holds a damaged data.ini (5000 coins and a few other entries, then a line that is
no line of the game) and is filled to the last byte. The game starts (the hourly reward pays
at once, so it tries to save), fails to write, and ends. Once the space is freed, the next
start must still find the 5000 coins, and the damaged file's bytes must still be on the disk,
as data.ini or as data.ini.damaged.
"""
import argparse
import os
import subprocess
import time

import disks

SAVED_COINS = 5000
JUNK = b"~~ this line is none of the game's ~~\n"


def need_fat():
    """The tools for a FAT disk through FUSE (the kernel here may have no FAT of its own)."""
    disks.tool("mkfs.fat", "dosfstools")
    disks.tool("fusefat", "fusefat")
    disks.tool("fusermount", "fuse")
    if not os.path.exists("/dev/fuse") or not disks.kernel_has("fuse"):
        raise disks.Skip("this kernel has no FUSE (/dev/fuse)")


def make_fat_image(scratch, mib, name="fat"):
    image = os.path.join(scratch, name + ".img")
    with open(image, "wb") as f:
        f.truncate(mib * 1024 * 1024)
    disks.run(disks.tool("mkfs.fat", "dosfstools"), image)
    return image


def mount_fat(stack, image, where):
    """Mounts the FAT image at `where`, writable, through fusefat run as a child of this
    test; unmounted (and the child ended) when the test ends, or earlier by the returned
    function."""
    os.makedirs(where, exist_ok=True)
    log = open(where + ".fusefat.log", "wb")
    stack.callback(log.close)
    proc = subprocess.Popen([disks.tool("fusefat", "fusefat"), "-f", "-s", "-o", "rw+", image, where],
                            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def put_away():
        if os.path.ismount(where):
            if disks.run(disks.tool("fusermount", "fuse"), "-u", where, check=False).returncode != 0:
                disks.unmount(where)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=20)

    stack.callback(put_away)
    end = time.monotonic() + 20
    while not os.path.ismount(where):
        if proc.poll() is not None:
            with open(where + ".fusefat.log", "rb") as f:
                said = f.read().decode("utf-8", "replace").strip()[-300:]
            raise disks.Failed(f"fusefat could not mount {image} ({proc.returncode}): {said}")
        if time.monotonic() > end:
            raise disks.Failed(f"fusefat did not mount {image} within 20 s")
        time.sleep(0.02)
    return put_away


def fill(folder):
    """Writes a file into `folder` until the disk takes no more; returns its path."""
    path = os.path.join(folder, "filler")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        for piece in (64 * 1024, 512, 1):
            block = b"\xaa" * piece
            try:
                while os.write(fd, block) > 0:
                    pass
            except OSError:
                pass  # full (fusefat says so as EPERM, not ENOSPC)
    finally:
        os.close(fd)
    if os.statvfs(folder).f_bavail != 0:
        raise disks.Failed(f"the disk at {folder} still has room after filling it")
    return path


def damaged_save(entries):
    """5000 coins and the first few other entries of a whole save, then a line of junk."""
    few = dict(list(entries.items())[:6])
    few[disks.COINS] = str(SAVED_COINS)
    return disks.save_text(few).encode() + JUNK


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    a = ap.parse_args()

    def test(stack, scratch):
        need_fat()
        entries = disks.whole_save(stack, a.game, scratch, SAVED_COINS)
        image = make_fat_image(scratch, 4)
        where = os.path.join(scratch, "fat")
        data_dir = os.path.join(where, "zentrix")

        def start(name, frames):
            dump = os.path.join(scratch, name + ".json")
            status = disks.play(stack, a.game, ["--headless", "--frames", str(frames), "--data-dir", data_dir,
                                                "--dump-state", dump], os.path.join(scratch, name + ".log"))
            if status < 0:
                raise disks.Failed(f"the {name} start was ended by signal {-status}")
            return disks.load_dump(dump)

        put_away = mount_fat(stack, image, where)
        damaged = damaged_save(entries)
        os.makedirs(data_dir)
        with open(os.path.join(data_dir, "data.ini"), "wb") as f:
            f.write(damaged)
        filler = fill(where)
        full = start("first", 300)
        # Its saves are written beside the frames, so the failure may be told by the screen or,
        # once the last write was tried, on stderr as the game ends.
        with open(os.path.join(scratch, "first.log"), errors="replace") as f:
            told = "could not save" in f.read()
        if not (full["notices"]["cannot_save"] or told):
            raise disks.Failed("the game on the full disk never told that it could not save")
        put_away()

        # The space freed, on the disk mounted afresh.
        put_away = mount_fat(stack, image, where)
        os.remove(filler)
        later = start("second", 60)
        coins = later["global"]["monedas"]
        put_away()

        put_away = mount_fat(stack, image, where)
        kept = []
        for name in ("data.ini", "data.ini.damaged"):
            try:
                with open(os.path.join(data_dir, name), "rb") as f:
                    if f.read() == damaged:
                        kept.append(name)
            except FileNotFoundError:
                pass
        on_disk = sorted(os.listdir(data_dir))
        if coins < SAVED_COINS:
            raise disks.Failed(f"after the full disk the next start has {coins:g} coins, not the {SAVED_COINS} "
                               f"of the damaged save (the folder holds {on_disk})")
        if not kept:
            raise disks.Failed(f"the damaged save's bytes are gone from the disk (the folder holds {on_disk})")

    disks.main(test)


if __name__ == "__main__":
    main()
