"""Plays for a while at a swap about once a second, for the in-play measure of
compare-gweled.sh, and prints how many swaps it made.

    python3 swap-each-second.py reefcast LEVEL_FILE SECONDS
    python3 swap-each-second.py gweled SECONDS

reefcast: the board is read from a screenshot and two neighbours that make a
run are swapped, runs of kinds the level does not ask for and high on the
board first (so that the level is not soon won while it is measured); nothing
is clicked while no grid can be read. gweled: two neighbouring gems of its 8 x 8 board (48-pixel squares
below its menu bar) are clicked; any swap attempt counts as play."""
import random
import subprocess
import sys
import time

import player
import screen


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def play_reefcast(level_path, seconds):
    grid, goals = player.read_level(level_path)
    deadline = time.time() + seconds
    swaps = 0
    while time.time() < deadline:
        started = time.time()
        kinds = grid.read(screen.Shot())
        found = screen.moves(kinds, goals)
        if found:
            # The fewest cells of the goal kinds, then the highest on the board
            # (fewer cells fall after it, and fewer runs follow by chance).
            found.sort(key=lambda move: (move[0][1], move[0][2]))
            _, first, second = found[0]
            click(*grid.centre(*first))
            time.sleep(0.15)
            click(*grid.centre(*second))
            swaps += 1
        time.sleep(max(0.0, 1.0 - (time.time() - started)))
    return swaps


def play_gweled(seconds):
    deadline = time.time() + seconds
    rng = random.Random(7)
    swaps = 0
    while time.time() < deadline:
        started = time.time()
        column, row = rng.randrange(7), rng.randrange(8)
        for c in (column, column + 1):
            click(24 + 48 * c, 27 + 24 + 48 * row)
            time.sleep(0.15)
        swaps += 1
        time.sleep(max(0.0, 1.0 - (time.time() - started)))
    return swaps


if __name__ == "__main__":
    if sys.argv[1] == "reefcast":
        print(play_reefcast(sys.argv[2], float(sys.argv[3])))
    else:
        print(play_gweled(float(sys.argv[2])))
