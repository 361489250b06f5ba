"""Reads the virtual display through ImageMagick's `import` (as PPM) and finds
what the play scripts need on it: the kinds of a grid's cells by colour, the
moves they allow, and the game's round OK buttons."""
import subprocess


class Shot:
    def __init__(self, path=None):
        if path:
            data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
        else:
            data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
        # P6 header: magic, width, height, maximum, then the pixels.
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[3] != b"255":
            raise ValueError("not an 8-bit picture")
        self.width = int(fields[1])
        self.height = int(fields[2])
        self.pixels = data[pos + 1:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def mean(self, x, y, radius):
        total = [0, 0, 0]
        count = 0
        for yy in range(y - radius, y + radius + 1):
            for xx in range(x - radius, x + radius + 1):
                p = self.pixel(xx, yy)
                for k in range(3):
                    total[k] += p[k]
                count += 1
        return tuple(t // count for t in total)


# The centre colours of the cell kinds on the board (their pictures over the
# grid's dark squares); the air bubble lets the square show through.
KIND_COLOURS = {
    "coral": (236, 145, 123),
    "sapphire": (89, 131, 213),
    "emerald": (82, 184, 138),
    "amber": (230, 175, 85),
    "pearl": (226, 220, 224),
    "amethyst": (168, 125, 219),
    "oxygen": (70, 124, 146),
    "coin": (200, 156, 52),
}
# Kinds that never make a run.
UNMATCHED = {"coin"}


def classify(colour):
    best, best_distance = None, 1e9
    for name, reference in KIND_COLOURS.items():
        distance = sum((a - b) ** 2 for a, b in zip(colour, reference)) ** 0.5
        if distance < best_distance:
            best, best_distance = name, distance
    return best if best_distance < 24 else None


class Grid:
    """A level's grid as its file places it: columns, rows, cell size and origin
    in design units (the window shows them one for one at 1024 x 768)."""

    def __init__(self, columns, rows, size, left, top):
        self.columns, self.rows, self.size, self.left, self.top = columns, rows, size, left, top

    def centre(self, column, row):
        return (self.left + self.size * column + self.size // 2, self.top + self.size * row + self.size // 2)

    def read(self, shot):
        kinds = []
        for row in range(self.rows):
            line = []
            for column in range(self.columns):
                x, y = self.centre(column, row)
                line.append(classify(shot.mean(x, y, 5)))
            kinds.append(line)
        return kinds

    def nearest_cell(self, x, y):
        column = (x - self.left) // self.size
        row = (y - self.top) // self.size
        if 0 <= column < self.columns and 0 <= row < self.rows:
            return column, row
        return None


def runs_through(kinds, column, row):
    """The longest run (row or column) of the kind at a place."""
    kind = kinds[row][column]
    if kind is None or kind in UNMATCHED:
        return 0
    best = 0
    for dx, dy in ((1, 0), (0, 1)):
        count = 1
        for sign in (1, -1):
            c, r = column + sign * dx, row + sign * dy
            while 0 <= r < len(kinds) and 0 <= c < len(kinds[0]) and kinds[r][c] == kind:
                count += 1
                c, r = c + sign * dx, r + sign * dy
        best = max(best, count)
    return best


def moves(kinds, wanted=()):
    """Every swap of two neighbours that makes a run of three, best first: the
    longest run, then runs of wanted kinds, then the lowest row."""
    found = []
    rows, columns = len(kinds), len(kinds[0])
    for row in range(rows):
        for column in range(columns):
            for dx, dy in ((1, 0), (0, 1)):
                c2, r2 = column + dx, row + dy
                if c2 >= columns or r2 >= rows:
                    continue
                a, b = kinds[row][column], kinds[r2][c2]
                if a is None or b is None or a == b or a in UNMATCHED or b in UNMATCHED:
                    continue
                kinds[row][column], kinds[r2][c2] = b, a
                first = runs_through(kinds, column, row)
                second = runs_through(kinds, c2, r2)
                kinds[row][column], kinds[r2][c2] = a, b
                length = max(first if first >= 3 else 0, second if second >= 3 else 0)
                if not length:
                    continue
                made = ({b} if first >= 3 else set()) | ({a} if second >= 3 else set())
                score = (length, len(made & set(wanted)), max(row, r2))
                found.append((score, (column, row), (c2, r2)))
    found.sort(reverse=True)
    return found


def pale(p):
    return min(p) > 180 and p[1] > 200


def find_dialog(shot, top=60, bottom=635):
    """The bounds of a pale dialog, or None: the tallest block of rows (at most
    80 apart, for the lines of text) with a pale run of 230 pixels or more."""
    blocks = []
    # Below the grids the sand is pale too.
    for y in range(top, min(bottom, shot.height), 2):
        run, start = 0, 0
        best = (0, 0, 0)
        for x in range(0, shot.width, 2):
            if pale(shot.pixel(x, y)):
                if run == 0:
                    start = x
                run += 2
                if run > best[0]:
                    best = (run, start, x)
            else:
                run = 0
        if best[0] < 230:
            continue
        row = (y, best[1], best[2])
        last = blocks[-1][-1] if blocks else None
        if last and y - last[0] <= 80:
            blocks[-1].append(row)
        else:
            blocks.append([row])
    if not blocks:
        return None
    block = max(blocks, key=len)
    if len(block) < 40:
        return None
    return (min(r[1] for r in block), block[0][0], max(r[2] for r in block), block[-1][0])


def ok_button(shot, box):
    """The middle of the red round button in the lower middle of a dialog, or None."""
    left, top, right, bottom = box
    xs, ys = [], []
    # The button sits in the middle of the lowest third; the help's pointer (as
    # red) at a corner, the medal's red ribbon of the statistics above it.
    quarter = (right - left) // 4
    for y in range(bottom - (bottom - top) // 3, min(bottom, shot.height), 2):
        for x in range(left + quarter, right - quarter, 2):
            r, g, b = shot.pixel(x, y)
            if r > 200 and r - g > 60 and r - b > 70:
                xs.append(x)
                ys.append(y)
    if len(xs) < 40:
        return None
    return (sum(xs) // len(xs), sum(ys) // len(ys))
