"""Plays for a while at a swap about once a second, for the in-play measure of
compare-gweled.sh, and prints how many swaps it made.

    python3 swap-each-second.py reefcast LEVEL_FILE SECONDS
    python3 swap-each-second.py gweled SECONDS

reefcast: the board is read from a screenshot; every fifteenth swap two
neighbours that make a run of a kind the level does not ask for are swapped,
the highest on the board first, and otherwise (or where there is none) two
neighbours that make no run, which change places and come back, as most of
gweled's attempts do (so that the level is not soon won while it is measured); nothing is clicked while no grid
can be read, and play ends when the level ends (a dialog shows). gweled: two
neighbouring gems of its 8 x 8 board (48-pixel squares below its menu bar) are
clicked; any swap attempt counts as play. Both read their screen once a
second (a screenshot through ImageMagick), so that both X servers do the same
work while they are measured."""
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
    rng = random.Random(7)
    swaps = matches = 0
    began = time.time()
    while time.time() < deadline:
        started = time.time()
        shot = screen.Shot()
        if screen.find_dialog(shot):
            # The level is over (won or lost) when the dialog stays: play ends
            # with it. A pale picture passing over the screen (a goal's
            # banner) is gone a moment later.
            time.sleep(1.5)
            shot = screen.Shot()
            if screen.find_dialog(shot):
                break
        kinds = grid.read(shot)
        every = screen.moves(kinds, goals)
        runs = {(first, second) for _, first, second in every}
        found = [move for move in every if move[0][1] == 0]
        pair = None
        # The first dive has three kinds and goals of six: the runs that follow a
        # run by chance fill its goals within a few runs.
        if found and swaps % 15 == 0:
            # A run of a kind the level does not ask for, the highest on the
            # board (fewer cells fall after it, and fewer runs follow by chance).
            found.sort(key=lambda move: move[0][2])
            _, first, second = found[0]
            pair = first, second
            matches += 1
        elif kinds and all(row for row in kinds):
            # A swap that makes no run.
            rows, columns = len(kinds), len(kinds[0])
            for _ in range(50):
                column, row = rng.randrange(columns - 1), rng.randrange(rows)
                candidate = (column, row), (column + 1, row)
                if None not in (kinds[row][column], kinds[row][column + 1]) and candidate not in runs:
                    pair = candidate
                    break
        if pair:
            click(*grid.centre(*pair[0]))
            time.sleep(0.15)
            click(*grid.centre(*pair[1]))
            swaps += 1
        time.sleep(max(0.0, 1.0 - (time.time() - started)))
    return "%d (%d runs) in %.0f s" % (swaps, matches, time.time() - began)


def play_gweled(seconds):
    deadline = time.time() + seconds
    rng = random.Random(7)
    swaps = 0
    while time.time() < deadline:
        started = time.time()
        # Read as the game's player reads its screen, though gweled's board
        # is not looked at.
        screen.Shot()
        column, row = rng.randrange(7), rng.randrange(8)
        for c in (column, column + 1):
            click(24 + 48 * c, 27 + 24 + 48 * row)
            time.sleep(0.15)
        swaps += 1
        time.sleep(max(0.0, 1.0 - (time.time() - started)))
    return "%d in %.0f s" % (swaps, seconds)


if __name__ == "__main__":
    if sys.argv[1] == "reefcast":
        print(play_reefcast(sys.argv[2], float(sys.argv[3])))
    else:
        print(play_gweled(float(sys.argv[2])))
