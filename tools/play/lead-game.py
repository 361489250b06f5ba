"""Leads the game through its screens for compare-gweled.sh, reading the
screen at each step rather than waiting fixed times (a loaded machine is slow
to show each).

    python3 lead-game.py profile NAME
    python3 lead-game.py level LEVEL_FILE

profile: on a first start, once the create-profile dialog shows, NAME typed and
its OK pressed; the pointer then rests away from the buttons. level: from the
main menu, through the tutorial that the first Play opens, to the level map's
first level at rest: Play until the tutorial shows, Escape until the exit
dialog shows, its OK (the helps closed on the way with their box unticked,
so that no help waits for a cell; one that does gets the cell it points at);
the map (no dialog, no grid), the level's icon (its place from
data/levels.xml); then presses that hurry the comics until the field is in
place, the helps closed the same way. LEVEL_FILE is the level's XML
file (for the grid's place). Status 1, with the step that did not come, when a
step takes more than a minute."""
import os
import re
import subprocess
import sys
import time

import player
import screen


def xdotool(*arguments):
    subprocess.run(["xdotool", *map(str, arguments)], check=True)


def red(pixel):
    r, g, b = pixel
    return r > 200 and r - g > 60 and r - b > 70


def exit_button(shot, box):
    """The exit dialog's OK: a red round button with a white tick in its title
    bar, above its pale body. The coral pieces of a grid above a help are as
    red, but spread along a row and without the white tick at their middle."""
    left, top, right, bottom = box
    reds = [(x, y) for y in range(max(0, top - 60), top, 2) for x in range(left, right, 2) if red(shot.pixel(x, y))]
    # The button is a disc of about 36 pixels (some 250 of the pixels looked
    # at); a help's tick, should the pale body begin below it, is far smaller.
    if len(reds) < 120:
        return None
    # Its middle: the red with the most reds near it (the title bar's lower
    # edge is a red line, and the grid may show beneath).
    x, y = max(reds, key=lambda p: sum(abs(q[0] - p[0]) <= 18 and abs(q[1] - p[1]) <= 18 for q in reds))
    disc = [q for q in reds if abs(q[0] - x) <= 22 and abs(q[1] - y) <= 22]
    if len(disc) < 100:
        return None
    x = sum(p[0] for p in disc) // len(disc)
    y = sum(p[1] for p in disc) // len(disc)
    whites = sum(min(shot.pixel(xx, yy)) > 235 for yy in range(y - 10, y + 11) for xx in range(x - 10, x + 11))
    if whites < 20:
        return None
    return x, y


def tick_box(shot, box):
    """The "show helps" box of a help, in its top right corner: the middle of
    its red tick, or None when it is not ticked."""
    left, top, right, bottom = box
    reds = [(x, y) for y in range(top, min(bottom, top + 80)) for x in range(right - 100, right) if red(shot.pixel(x, y))]
    if len(reds) < 15:
        return None
    return sum(p[0] for p in reds) // len(reds), sum(p[1] for p in reds) // len(reds)


def level_icon(path):
    """The centre of a level's icon on the level map, from data/levels.xml."""
    name = os.path.basename(path)
    levels = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(path))), "levels.xml")
    for config, x, y in re.findall(r'<Level config="([^"]+)" x="(\d+)" y="(\d+)"', open(levels, encoding="utf-8").read()):
        if config.replace("\\", "/").split("/")[-1] == name:
            return int(x), int(y)
    sys.exit("lead-game.py: " + name + " is not on the level map")


def close_help(shot, box, button):
    """Unticks a help's box (no more helps, so that no help waits for a cell
    later), then presses its OK."""
    tick = tick_box(shot, box)
    if tick:
        xdotool("mousemove", *tick, "click", "1")
        time.sleep(0.5)
    xdotool("mousemove", *button, "click", "1")


def press_pointed_cell(grid, box):
    """A help that waits for the cell it points at takes every other press and
    key: the cells near its corners are pressed, nearest first, until it goes."""
    for column, row in player.tutorial_targets(grid, box):
        xdotool("mousemove", *grid.centre(column, row))
        time.sleep(0.1)
        xdotool("click", "1")
        time.sleep(0.8)
        if screen.find_dialog(screen.Shot()) != box:
            return


def cells_read(grid, shot):
    return sum(kind is not None for row in grid.read(shot) for kind in row)


def step(name, attempt, pause):
    """Runs attempt() every pause seconds until it returns true (a minute at most)."""
    deadline = time.time() + 60
    while time.time() < deadline:
        if attempt():
            return
        time.sleep(pause)
    sys.exit("lead-game.py: no " + name + " within a minute")


def make_profile(name):
    def dialog_shown():
        return screen.find_dialog(screen.Shot()) is not None

    step("create-profile dialog", dialog_shown, 1)
    time.sleep(1)  # its fade
    xdotool("type", "--delay", "60", name)

    def accepted():
        xdotool("mousemove", 684, 418, "click", "1")  # its OK
        time.sleep(2)
        return not dialog_shown()

    step("profile", accepted, 0)
    xdotool("mousemove", 1000, 740)  # away from the buttons


def enter_level(path):
    grid, _ = player.read_level(path)
    cells = grid.rows * grid.columns
    icon = level_icon(path)

    def leave_tutorial():
        # The pointer, white, rests on the sand, away from the pieces.
        xdotool("mousemove", 1000, 740)
        time.sleep(0.2)
        shot = screen.Shot()
        box = screen.find_dialog(shot)
        if box:
            # A help with its OK takes the keys: it is closed first.
            button = screen.ok_button(shot, box)
            if button:
                close_help(shot, box, button)
                return False
            button = exit_button(shot, box)
            if button:
                xdotool("mousemove", *button, "click", "1")
                return True
            press_pointed_cell(grid, box)
            return False
        xdotool("key", "Escape")
        return False

    def board_or_dialog(seconds):
        # A look a second until a dialog or most of the grid shows.
        for _ in range(seconds):
            time.sleep(1)
            shot = screen.Shot()
            if screen.find_dialog(shot) or cells_read(grid, shot) > cells // 4:
                return True
        return False

    def play():
        # The menu's buttons wake when the pointer moves; Play opens the
        # tutorial (its grid, or its first help).
        for x, y in ((500, 300), (700, 200), (875, 98)):
            xdotool("mousemove", x, y)
            time.sleep(0.5)
        time.sleep(2.5)
        xdotool("click", "1")
        return board_or_dialog(20)

    step("tutorial", play, 0)
    step("exit dialog", leave_tutorial, 3)

    seen_map = []

    def map_shown():
        # Two looks in a row without a dialog or a grid: the map, faded in.
        shot = screen.Shot()
        seen_map.append(not screen.find_dialog(shot) and cells_read(grid, shot) < cells // 4)
        return seen_map[-2:] == [True, True]

    step("level map", map_shown, 1)

    def level_opened():
        # The map takes the level under the pointer as it last moved: the
        # pointer comes to the icon, rests, then presses.
        xdotool("mousemove", icon[0] - 40, icon[1] - 40)
        time.sleep(0.3)
        xdotool("mousemove", *icon)
        time.sleep(0.5)
        xdotool("click", "1")
        return board_or_dialog(10)

    step("level", level_opened, 0)

    in_place = []

    def level_at_rest():
        shot = screen.Shot()
        box = screen.find_dialog(shot)
        button = screen.ok_button(shot, box) if box else None
        if button:
            close_help(shot, box, button)
            in_place.clear()
            return False
        if box:
            press_pointed_cell(grid, box)
            in_place.clear()
            return False
        if cells_read(grid, shot) > cells * 3 // 4:
            # In place on three looks in a row: a help may still come.
            in_place.append(True)
            return len(in_place) >= 3
        in_place.clear()
        # A press hurries the comics and the field's slide.
        xdotool("mousemove", 512, 740, "click", "1")
        return False

    step("level in place", level_at_rest, 1.5)
    xdotool("mousemove", 1000, 740)


if __name__ == "__main__":
    if sys.argv[1] == "profile":
        make_profile(sys.argv[2])
    else:
        enter_level(sys.argv[2])
