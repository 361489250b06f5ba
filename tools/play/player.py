"""Plays a match-three level of the game in the window with the mouse, reading
the board only from screenshots: closes the helps (their OK button, or the cell
a tutorial step points at), swaps neighbours that make runs (the level's goal
kinds first), and clicks through the win banner. Used by tools/play/*.sh.

    python3 player.py LEVEL_FILE SECONDS [SHOT_PREFIX]

LEVEL_FILE is the level's XML file (for the grid's place and its goal kinds).
Ends with status 0 once the level was left after a win, 1 when the time ran
out. With SHOT_PREFIX, screenshots of the board in play, the banner and the
statistics are written as SHOT_PREFIX-*.png."""
import re
import subprocess
import sys
import time

import screen


def xdotool(*arguments):
    subprocess.run(["xdotool", *map(str, arguments)], check=True)


def click(x, y):
    xdotool("mousemove", x, y)
    time.sleep(0.05)
    xdotool("click", "1")


def read_level(path):
    text = open(path, encoding="utf-8").read()

    def number(name):
        return int(re.search(name + r'="(-?\d+)"', text).group(1))

    grid = screen.Grid(number("x_cells_count"), number("y_cells_count"), number("cell_size"),
                       number("game_arey_x_start"), number("game_arey_y_start"))
    goals = re.findall(r'<Cell name="([a-z_]+)" count="\d+"', text)
    return grid, goals


def save(shot_prefix, name):
    if shot_prefix:
        subprocess.run(["import", "-window", "root", "%s-%s.png" % (shot_prefix, name)], check=True)


def tutorial_targets(grid, box):
    """The cells a help that waits for a cell may point at: its pointer leaves
    one corner of the help for the cell, so the cells near a corner, nearest
    first. A press elsewhere is taken by the help and goes nowhere."""
    left, top, right, bottom = box
    corners = [(left, top), (left, bottom), (right, top), (right, bottom)]
    near = []
    for row in range(grid.rows):
        for column in range(grid.columns):
            x, y = grid.centre(column, row)
            distance = min(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 for cx, cy in corners)
            if distance < 1.6 * grid.size:
                near.append((distance, (column, row)))
    return [cell for _, cell in sorted(near)]


def same_grid(kinds, previous):
    """Whether two readings agree on every cell both could read."""
    if previous is None:
        return False
    return all(a == b or a is None or b is None
               for line, before in zip(kinds, previous) for a, b in zip(line, before))


def play(level_path, seconds, shot_prefix=None):
    grid, goals = read_level(level_path)
    deadline = time.time() + seconds
    previous = None
    moves_made = 0
    board_saved = False
    quiet = 0
    stuck, stuck_box = 0, None
    unsettled = 0
    last_box = None
    while time.time() < deadline:
        shot = screen.Shot()
        box = screen.find_dialog(shot)
        if box and box != last_box:
            # A dialog slides in and its statistics fill: read it once it stands.
            last_box = box
            time.sleep(0.3)
            continue
        last_box = box
        if box:
            quiet = 0
            ok = screen.ok_button(shot, box)
            if ok:
                # The statistics are the widest of the game's dialogs (the helps
                # are 420 wide), tall, and stand in the screen's middle (the end
                # story's text panel is wide but low and at the top, and its
                # closing help touches it): the level ends with their OK.
                statistics = moves_made and box[2] - box[0] > 470 and box[3] - box[1] > 300 and box[1] > 150
                if statistics:
                    # The dialog counts the time up to the level clock, then the
                    # score, then fades the medal in (about 5.5 s from its
                    # opening); an OK before that closes it on the values reached.
                    time.sleep(6.0)
                    save(shot_prefix, "statistics")
                print("dialog at %s: OK at %s" % (box, ok), flush=True)
                click(*ok)
                time.sleep(1.0)
                if statistics:
                    return 0
                continue
            targets = tutorial_targets(grid, box)
            print("dialog at %s waits for a cell: trying %s" % (box, targets), flush=True)
            stuck = stuck + 1 if box == stuck_box else 0
            stuck_box = box
            if stuck in (3, 30):
                save(shot_prefix, "stuck-%d" % int(time.time()))
            for column, row in targets:
                click(*grid.centre(column, row))
                time.sleep(0.8)
                if screen.find_dialog(screen.Shot()) != box:
                    break
            time.sleep(0.5)
            continue
        kinds = grid.read(shot)
        known = sum(kind is not None for line in kinds for kind in line)
        if known < grid.columns * grid.rows * 0.8:
            # No grid to read: the banner of a won level, or a screen on its way.
            quiet += 1
            if quiet in (10, 60):
                save(shot_prefix, "no-grid-%d" % quiet)
                print("no grid to read: %d of %d cells known" % (known, grid.columns * grid.rows), flush=True)
            # A press on the board leads on from the banner and the end pictures.
            middle = grid.centre(grid.columns // 2, grid.rows // 2)
            if moves_made and quiet == 2:
                save(shot_prefix, "banner")
                print("the grid is gone: clicking through the banner", flush=True)
                click(*middle)
            if moves_made and quiet > 2 and quiet % 4 == 0:
                click(*middle)
            time.sleep(0.5)
            continue
        quiet = 0
        if not same_grid(kinds, previous) and unsettled < 5:
            # Wait for a still grid: the same reading twice (cells that could not
            # be read, such as an animated one caught mid-frame, aside).
            previous = kinds
            unsettled += 1
            time.sleep(0.3)
            continue
        unsettled = 0
        found = screen.moves(kinds, goals)
        if not found:
            time.sleep(0.5)
            continue
        _, first, second = found[0]
        if moves_made == 6 and not board_saved:
            save(shot_prefix, "board")
            board_saved = True
        click(*grid.centre(*first))
        time.sleep(0.15)
        click(*grid.centre(*second))
        moves_made += 1
        print("move %d: %s <-> %s" % (moves_made, first, second), flush=True)
        previous = None
        time.sleep(1.0)
    return 1


if __name__ == "__main__":
    sys.exit(play(sys.argv[1], float(sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else None))
