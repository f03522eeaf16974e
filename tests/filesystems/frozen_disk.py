#!/usr/bin/env python3
"""The disk of the data folder freezes while the game plays (as a backup tool or a stalled
network disk does: every write waits, reads still work).

    frozen_disk.py GAME

The game plays the level and dumps its state every STEP frames into a folder on another
disk. The data folder's disk is frozen. Play must go on (the dumps keep coming), the saves
wait, and after a few seconds of waiting the screen tells that the game cannot save
(`notices.cannot_save`). SIGTERM then ends the run at the end of its frame (no more dumps),
and the game waits for the disk to take its save. Once the disk is thawed the game ends by
that signal, and data.ini holds a whole save with the coins the game had at its end.
"""
import argparse
import json
import os
import signal
import time

import disks

SAVED_COINS = 5000
STEP = 1000              # frames between two dumps
LAST_DUMP = 4_000_000    # a minute or more of play at the headless runner's pace
NOTICE_WITHIN = 15       # seconds frozen by which the screen must tell it cannot save


class Dumps:
    """The state dumps the game writes into a folder, `FRAME.json` each."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder)

    def args(self):
        out = []
        for frame in range(STEP, LAST_DUMP + 1, STEP):
            out += ["--dump-at", f"{frame}:{os.path.join(self.folder, f'{frame}.json')}"]
        return out

    def frames(self):
        return sorted(int(n[:-5]) for n in os.listdir(self.folder) if n.endswith(".json"))

    def newest(self):
        """(frame, dump) of the newest whole dump, or (0, None); older ones are removed."""
        frames = self.frames()
        for i in range(len(frames) - 1, -1, -1):
            try:
                with open(os.path.join(self.folder, f"{frames[i]}.json")) as f:
                    dump = json.load(f)
            except ValueError:
                continue  # still being written
            for older in frames[:i]:
                os.remove(os.path.join(self.folder, f"{older}.json"))
            return frames[i], dump
        return 0, None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    a = ap.parse_args()

    def test(stack, scratch):
        disks.need_filesystem("ext4")
        fsfreeze = disks.tool("fsfreeze", "util-linux")
        entries = disks.whole_save(stack, a.game, scratch, SAVED_COINS)
        where, _, _ = disks.make_disk(stack, scratch, "ext4")
        data_dir = os.path.join(where, "zentrix")
        save = os.path.join(data_dir, "data.ini")
        disks.write_durably(save, disks.save_text(entries).encode())
        dumps = Dumps(os.path.join(scratch, "dumps"))
        end_dump = os.path.join(scratch, "end.json")
        game = disks.Game(stack, a.game,
                          ["--headless", "--room", "room_NIVEL", "--autoplay", "--seed", "5",
                           "--frames", "1000000000", "--data-dir", data_dir, "--dump-state", end_dump]
                          + dumps.args(), os.path.join(scratch, "play.log"))
        # Playing, and saving what it earns.
        disks.wait_for("coins earned in data.ini", lambda: (disks.coins_in(save) or 0) > SAVED_COINS,
                       timeout=60, game=game)
        disks.wait_for("state dump", lambda: dumps.newest()[0], timeout=60, game=game)

        disks.run(fsfreeze, "--freeze", where)
        # Never left frozen, whatever happens next (a game stuck on the disk cannot even be killed).
        stack.callback(disks.run, fsfreeze, "--unfreeze", where, check=False)
        frozen_at = time.monotonic()
        first, _ = dumps.newest()
        newest, told = first, None
        while told is None:
            frame, dump = dumps.newest()
            if frame > newest:
                newest = frame
                if dump["notices"]["cannot_save"]:
                    told = time.monotonic() - frozen_at
            if not game.running():
                raise disks.Failed(f"the game ended ({game.proc.returncode}) while the disk was frozen:\n{game.output()}")
            if told is None and time.monotonic() - frozen_at > NOTICE_WITHIN:
                if newest <= first + 2 * STEP:
                    raise disks.Failed(f"play stopped when the disk froze: no frame after {newest} in "
                                       f"{NOTICE_WITHIN} s (the game waits on the disk)")
                raise disks.Failed(f"play went on (frame {newest}) but in {NOTICE_WITHIN} s frozen the screen "
                                   "never told that the game cannot save")
            time.sleep(0.02)
        dumped = (newest - first) // STEP
        print(f"frozen: play went on ({dumped} dumps, to frame {newest}); cannot_save after {told:.1f} s")

        # Asked to end: the frame ends, no other one runs, and the game waits for the disk.
        last = dumps.frames()[-1]
        game.proc.send_signal(signal.SIGTERM)
        per_dump = max(told, 0.1) / max(dumped, 1)
        time.sleep(min(max(2.0, 10 * per_dump), 20.0))
        after = [f for f in dumps.frames() if f > last]
        if len(after) > 2:
            raise disks.Failed(f"after SIGTERM play went on: {len(after)} more dumps, to frame {after[-1]}")
        if not game.running():
            raise disks.Failed(f"the game ended ({game.proc.returncode}) before the frozen disk took its save")

        disks.run(fsfreeze, "--unfreeze", where)
        status = game.wait(30)
        if status != -signal.SIGTERM:
            raise disks.Failed(f"once the disk thawed the game ended with {status}, not by SIGTERM:\n{game.output()}")
        if not os.path.exists(end_dump):
            raise disks.Failed("the game wrote no --dump-state at its end")
        coins = disks.load_dump(end_dump)["global"]["monedas"]
        disks.check_whole_save(save, exactly=coins)
        print(f"thawed: the game ended by SIGTERM, data.ini holds its {coins:g} coins")

    disks.main(test)


if __name__ == "__main__":
    main()
