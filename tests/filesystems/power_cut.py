#!/usr/bin/env python3
"""A power cut in the middle of play, on a real file system.

    power_cut.py GAME FSTYPE [--cuts N] [--mount-options OPTS]

A save of 5000 coins is on the disk, flushed. The game then plays the level and earns coins,
replacing data.ini as it goes. Right after one of its saves, while it plays, another program
writes and flushes a file of its own on the same disk (on XFS that writes the log out, with
the game's last rename in it; on ext4 the journal); the game is stopped where it stands and the disk's blocks are copied as they are on the
device: that copy is the disk after the power went. The game is killed. The copy, mounted
(its journal replayed), must hold a whole save with at least the 5000 coins, and the game
started on it must play from that save. This is done N times on fresh disks; every cut must
come through.
"""
import argparse
import contextlib
import os
import signal

import disks

SAVED_COINS = 5000


def cut_once(stack, scratch, game_binary, fstype, mount_options, entries, n):
    where, dev, _ = disks.make_disk(stack, scratch, fstype, f"disk{n}", mount_options)
    data_dir = os.path.join(where, "zentrix")
    save = os.path.join(data_dir, "data.ini")
    disks.write_durably(save, disks.save_text(entries).encode())
    os.sync()

    game = disks.Game(stack, game_binary,
                      ["--headless", "--room", "room_NIVEL", "--autoplay", "--seed", str(n + 1),
                       "--frames", "1000000000", "--data-dir", data_dir],
                      os.path.join(scratch, f"play{n}.log"))
    # The game has earned coins and replaced the flushed save with a newer one.
    disks.wait_for("coins earned in data.ini",
                   lambda: (disks.coins_in(save) or 0) > SAVED_COINS, timeout=60, game=game)
    # Right after the game's next save lands, someone else's durable write on the same disk.
    replaced = disks.inode_of(save)
    disks.wait_for("another save", lambda: disks.inode_of(save) not in (None, replaced), timeout=60, game=game,
                   step=0)
    disks.write_durably(os.path.join(where, "other-program.log"), b"another program's line\n" * 64)
    # The game stands still (no more writes of its own), and the device's blocks are read
    # past every cache: what the disk holds at this moment is what a power cut leaves.
    game.proc.send_signal(signal.SIGSTOP)
    copy = os.path.join(scratch, f"after-cut{n}.img")
    disks.run(disks.tool("dd", "coreutils"), f"if={dev}", f"of={copy}", "bs=1M", "iflag=direct",
              "conv=sparse", "status=none", timeout=120)
    game.kill()
    # The disk that went on running is put away before its copy comes up (same identity).
    disks.unmount(where)

    copy_dev = disks.attach(stack, copy)
    options = mount_options + (["nouuid"] if fstype == "xfs" else [])
    after = disks.mount(stack, copy_dev, os.path.join(scratch, f"after{n}"), fstype, options)
    after_dir = os.path.join(after, "zentrix")
    after_save = os.path.join(after_dir, "data.ini")
    try:
        disks.check_whole_save(after_save, at_least=SAVED_COINS)
        # The game started on the disk after the cut plays from that save.
        dump = os.path.join(scratch, f"after{n}.json")
        status = disks.play(stack, game_binary,
                            ["--headless", "--room", "room_NIVEL", "--frames", "60", "--data-dir", after_dir,
                             "--dump-state", dump], os.path.join(scratch, f"after{n}.log"))
        if status != 0:
            raise disks.Failed(f"the game on the disk after the cut exited {status}")
        coins = disks.load_dump(dump)["global"]["monedas"]
        if coins < SAVED_COINS:
            raise disks.Failed(f"the game on the disk after the cut plays with {coins:g} coins")
        for kept in ("data.ini.unreadable", "data.ini.damaged"):
            if os.path.exists(os.path.join(after_dir, kept)):
                raise disks.Failed(f"the game on the disk after the cut found its save spoilt ({kept})")
    except disks.Failed as why:
        return str(why)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    ap.add_argument("fstype", choices=sorted(disks.MKFS))
    ap.add_argument("--cuts", type=int, default=3)
    ap.add_argument("--mount-options", default="", help="comma-separated, for both mounts")
    a = ap.parse_args()
    mount_options = [o for o in a.mount_options.split(",") if o]
    disk = a.fstype + (f" ({a.mount_options})" if mount_options else "")

    def test(stack, scratch):
        disks.need_filesystem(a.fstype)
        disks.tool("dd", "coreutils")
        entries = disks.whole_save(stack, a.game, scratch, SAVED_COINS)
        wrong = []
        for n in range(a.cuts):
            # Each cut on fresh disks, put away before the next.
            with contextlib.ExitStack() as one:
                what = cut_once(one, scratch, a.game, a.fstype, mount_options, entries, n)
            for name in os.listdir(scratch):
                if name.endswith(".img"):
                    os.remove(os.path.join(scratch, name))
            print(f"{disk} cut {n + 1} of {a.cuts}: {what or 'the save came through whole'}")
            if what:
                wrong.append(f"cut {n + 1}: {what}")
        if wrong:
            raise disks.Failed(f"on {disk} {len(wrong)} of {a.cuts} power cuts lost the save:\n  "
                               + "\n  ".join(wrong))

    disks.main(test)


if __name__ == "__main__":
    main()
