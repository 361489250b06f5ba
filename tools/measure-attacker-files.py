#!/usr/bin/env python3
"""The release reefcast in a window under a virtual X display, on copies of its
folder that an attacker who edits the game's files has changed, each file within
every bound a single file meets but many of them, or one read many ways:

  plain           the game folder as built, to compare with;
  kinds           level 0 (92 KB) lists 1950 cell kinds, each path a hard link
                  to one 1 MB kind file;
  particles       20 000 particle files of 1 MB in particles/, hard links of one;
  backdrop        the menus' backdrop a 3000 x 3000 progressive JPEG of 99 scans;
  sounds          every sound an Ogg file of 63 MB whose headers are sound and
                  whose pages hold only empty packets (hard links of one);
  jpeg-names      level 0 names one 28 MB JPEG of 101 scans by 20 objects, as
                  hard links and as other spellings of the same file;
  j2k-backdrop    level 0's backdrop a 3400 x 3400 grey JPEG 2000 of 8 x 8 code
                  blocks;
  j2k-loadscreen  the load screen's picture that JPEG 2000 file;
  growing-xml     level 0 read from disk while another process appends to it
                  (from its own length to 2 MB, again and again);
  fifo-sound      a sound of the level's group (sounds/move.wav) a named pipe;
  kind-names      level 0's four cell kinds named by names of 1 MB;
  worst-load      level 0 names 4 distinct 1600 x 1600 progressive JPEGs of
                  noise at quality 100, of 25 scans each (the DC and every AC
                  band of each colour coded a bit at a time: every scan a pass
                  over data), each padded with comment segments to 15.5 MB, so
                  that its load, with the level's own resources, spends just
                  under one load's totals of files (64 MB) and of decoding (256
                  million pixels), with as many pixels of pictures as the
                  picture budget (256 MB) leaves the level: the worst load
                  within them. The game runs on one core (taskset -c CORE, 0
                  unless CORE is set), and its load from the click on Play to
                  the level's first frame must take at most 5 s; the game's
                  own account of the load ("Load spent ...") must show at
                  least 85% of those two totals spent, and none of the four
                  pictures refused, or the case did not measure what it is for.

Each run starts the game as a player does on a fresh profile (the logos, a name
typed, OK), then clicks Play, which opens level 0. It watches the screen and the
process throughout: the first frame of the start (the first picture on the empty
screen), the longest time the screen stood unchanged from the click on Play to
the level's first frame (or the error box that ends the load), the peak of the
process's anonymous resident memory (RssAnon, read every 10 ms) and VmHWM, the
time from a termination signal to the exit and the exit status, and the lines
the game wrote on standard error naming refused files ("reefcast: ..."). The
signal comes at one of the MOMENTS: seconds after the launch ("start+S"), after
the click on Play ("play+S"), or 3 s after the level's load ended ("shown").

The bounds (from what a player may ask): no crash, anonymous resident memory
under 300 MB, an exit in order (status 0) within 1 s of the signal, no still
screen longer than 1 s while a level loads, the first frame within 1.5 s of the
plain folder's (not for a case run on one core). A run that misses one is
marked, and the script then fails.

  tools/measure-attacker-files.py [CASE...]          (default: every case)
  MOMENTS="start+1 play+0.5 play+2 shown" (default) chooses the signals' moments.
  KEEP=FOLDER keeps each run's standard error and a screenshot at the load's end.

Needs the release build (build/release: reefcast, game_data, pakwriter,
oggencode), Xvfb, xdotool, ImageMagick, cjpeg (libjpeg-turbo-progs), a C++
compiler with OpenJPEG's headers (libopenjp2-7-dev), and python3 with numpy
(Debian's /usr/bin/python3 with python3-numpy)."""
import ctypes
import importlib.util
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = os.environ.get("GAME_FOLDER", os.path.join(ROOT, "build/release/game"))
BUILD = os.path.dirname(GAME)
STAGE = os.path.join(BUILD, "gamedata")
PAKWRITER = os.path.join(BUILD, "tools/pakwriter/pakwriter")
OGGENCODE = os.path.join(BUILD, "tools/oggencode/oggencode")
CASES = ["plain", "kinds", "particles", "backdrop", "sounds", "jpeg-names", "j2k-backdrop", "j2k-loadscreen",
         "growing-xml", "fifo-sound", "kind-names", "worst-load"]
# The cases run on one core, and the longest their load may take (from the
# click on Play to the level's first frame).
ONE_CORE_CASES = {"worst-load"}
ONE_CORE_LOAD_BOUND_MS = 5000
# One load's totals as the game counts them (game/app/LoadTotals.h): bytes of
# files and pixels of decoding. The worst load must spend at least this share
# of each for its measure to stand (its pictures are as many as the picture
# budget admits: the pixels' total of 48 million lies beyond it).
LOAD_TOTALS = {"files": 64 << 20, "decoding": 256 << 20}
WORST_LOAD_SHARE = 0.85
ANON_BOUND_MB = 300
EXIT_BOUND_MS = 1000
STILL_BOUND_MS = 1000
FIRST_FRAME_SLACK_MS = 1500
# The create-profile dialog's OK and the main menu's Play on a 1024 x 768 screen.
PROFILE_OK = (684, 418)
PLAY = (875, 98)
# The load screen's bar (left, top, right, bottom): the rest of that screen
# moves whatever the load does (fish swim over it).
BAR = (276, 652, 748, 684)

WORK = tempfile.mkdtemp(prefix="reefcast-attack-", dir=os.environ.get("ATTACK_WORK"))


def run(*command, **options):
    return subprocess.run(list(command), check=True, **options)


# ---------------------------------------------------------------------------
# The crafted files.

def ogg_crc(data):
    """The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, not reflected)."""
    table = ogg_crc.table
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ table[((crc >> 24) ^ byte) & 0xFF]
    return crc


def _ogg_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


ogg_crc.table = _ogg_table()


def ogg_pages(data):
    pages, pos = [], 0
    while pos + 27 <= len(data) and data[pos:pos + 4] == b"OggS":
        count = data[pos + 26]
        lacing = data[pos + 27:pos + 27 + count]
        end = pos + 27 + count + sum(lacing)
        pages.append(data[pos:end])
        pos = end
    return pages


def empty_packets_ogg(path, size):
    """A sound's headers from the build's encoder, then pages of 255 empty packets
    that give no granule position, up to SIZE bytes."""
    tone = os.path.join(WORK, "tone.ogg")
    run(OGGENCODE, tone, "22050", "1", "2205", stdout=subprocess.DEVNULL)
    pages = ogg_pages(open(tone, "rb").read())
    headers, packets = [], 0
    for page in pages:  # the identification, comment and setup packets
        headers.append(page)
        count = page[26]
        packets += sum(1 for v in page[27:27 + count] if v < 255)
        if packets >= 3:
            break
    serial = headers[0][14:18]
    sequence = int.from_bytes(headers[-1][18:22], "little") + 1
    with open(path, "wb") as out:
        written = 0
        for page in headers:
            out.write(page)
            written += len(page)
        blank = bytearray(b"OggS" + bytes([0, 0]) + b"\xff" * 8 + serial + bytes(8) + bytes([255]) + bytes(255))
        while written + len(blank) <= size:
            blank[18:22] = sequence.to_bytes(4, "little")
            blank[22:26] = bytes(4)
            blank[22:26] = ogg_crc(blank).to_bytes(4, "little")
            out.write(blank)
            written += len(blank)
            sequence += 1


def progressive_jpeg(path, scans, size=3000, quality=100, fresh=False):
    """A SIZE x SIZE colour JPEG of noise at the quality given, of the scans
    given; FRESH: of noise of its own (another file's bytes)."""
    noise = os.path.join(WORK, "noise-%d.ppm" % size)
    if fresh or not os.path.exists(noise):
        with open(noise, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (size, size) + os.urandom(size * size * 3))
    script = os.path.join(WORK, "scans-%d.txt" % len(scans))
    open(script, "w").write("\n".join(scans) + "\n")
    run("cjpeg", "-quality", str(quality), "-sample", "1x1", "-scans", script, "-outfile", path, noise)


def scans_25():
    """25 scans, each a pass over every block with data in it: the DC of the
    three colours and then every AC band of each colour, each coded a bit at a
    time (successive approximation)."""
    scans = ["0,1,2: 0-0, 0, 3;"] + ["0,1,2: 0-0, %d, %d;" % (a, a - 1) for a in (3, 2, 1)]
    for component in range(3):
        scans.append("%d: 1-63, 0, 6;" % component)
        scans += ["%d: 1-63, %d, %d;" % (component, a, a - 1) for a in range(6, 0, -1)]
    return scans


def pad_jpeg(path, size):
    """Comment segments after the JPEG's start, of noise, up to SIZE bytes in
    all: bytes its reader reads through before the picture's header."""
    data = open(path, "rb").read()
    padding = bytearray()
    while len(data) + len(padding) + 4 <= size:
        length = min(65535, size - len(data) - len(padding) - 2)
        padding += b"\xff\xfe" + length.to_bytes(2, "big") + os.urandom(length - 2)
    with open(path, "wb") as out:
        out.write(data[:2] + padding + data[2:])


def jpeg_of_101_scans(path):
    """The 99 scans above, and the last scan twice more: cjpeg writes at most 100
    scans, and a decoder takes a repeated scan with a warning."""
    progressive_jpeg(path, scans_99())
    data = open(path, "rb").read()
    last, end = data.rindex(b"\xff\xda"), data.rindex(b"\xff\xd9")
    with open(path, "wb") as out:
        out.write(data[:end] + data[last:end] * 2 + data[end:])


J2K_MAKER = r"""
#include <openjpeg.h>
#include <cstdlib>
#include <cstring>
// A grey picture of noise, lossless, in code blocks of 8 x 8.
int main(int, char** argv)
{
    const int side = std::atoi(argv[1]);
    opj_image_cmptparm_t parameter;
    std::memset(&parameter, 0, sizeof parameter);
    parameter.dx = parameter.dy = 1;
    parameter.w = parameter.h = side;
    parameter.prec = 8;
    opj_image_t* image = opj_image_create(1, &parameter, OPJ_CLRSPC_GRAY);
    image->x1 = image->y1 = side;
    unsigned seed = 1;
    for (int i = 0; i < side * side; ++i) {
        seed = seed * 1664525 + 1013904223;
        image->comps[0].data[i] = (seed >> 24) & 255;
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.cblockw_init = settings.cblockh_init = 8;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create_default_file_stream(argv[2], OPJ_FALSE);
    const bool written = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream)
        && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return written ? 0 : 1;
}
"""


def grey_j2k(path):
    shared = os.path.join(WORK, "grey-3400.j2k")
    if not os.path.exists(shared):
        maker = os.path.join(WORK, "make-j2k")
        open(maker + ".cpp", "w").write(J2K_MAKER)
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libopenjp2"], check=True, capture_output=True,
                               text=True).stdout.split()
        run("c++", "-O2", maker + ".cpp", *flags, "-o", maker)
        run(maker, "3400", shared)
    shutil.copy(shared, path)


def level_file(cells, objects=""):
    return ('<?xml version="1.0" encoding="utf-8"?>\n<Root_Element><CellManagerSettings x_cells_count="8" '
            'y_cells_count="8" cell_size="40" game_arey_x_start="100" game_arey_y_start="100"><CellsConfigs>\n%s'
            '</CellsConfigs></CellManagerSettings><BackgroundObjects>%s</BackgroundObjects></Root_Element>\n'
            % ("".join('<Cell config="%s"/>\n' % c for c in cells), objects))


PLAIN_KINDS = ["data/cells/%s.xml" % k for k in ("amber", "amethyst", "coral", "emerald")]


def remove_from(stage, stem):
    """Every file of STEM (any extension) out of the staging folder."""
    folder, name = os.path.split(os.path.join(stage, stem))
    for entry in os.listdir(folder):
        if os.path.splitext(entry)[0] == name:
            os.remove(os.path.join(folder, entry))


def write_both(folder, stage, relative, text):
    for root in (folder, stage):
        os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
        with open(os.path.join(root, relative), "w") as out:
            out.write(text)


def craft(case):
    """The game folder of CASE (made once), and the helper process to start beside
    the game (None but for growing-xml)."""
    if case == "plain":
        return GAME
    folder, stage = os.path.join(WORK, "game-" + case), os.path.join(WORK, "stage-" + case)
    if os.path.isdir(folder):
        return folder
    run("cp", "-a", GAME, folder)
    run("cp", "-a", STAGE, stage)
    if case == "kinds":
        kind = os.path.join(folder, "data/cells/k0000.xml")
        with open(kind, "w") as out:
            out.write('<?xml version="1.0" encoding="utf-8"?>\n<Root_Element name="amber" scores="10"/>\n<!--')
            out.write("x" * (1 << 20))
            out.write("-->\n")
        names = ["data/cells/k%04d.xml" % i for i in range(1950)]
        for name in names[1:]:
            os.link(kind, os.path.join(folder, name))
        write_both(folder, stage, "data/configs/level_0.xml", level_file(names))
    elif case == "particles":
        first = os.path.join(folder, "particles/p00000.psi")
        with open(first, "wb") as out:
            out.write(bytes(128) + bytes([9]) * ((1 << 20) - 128))
        for i in range(1, 20000):
            os.link(first, os.path.join(folder, "particles/p%05d.psi" % i))
    elif case == "backdrop":
        remove_from(stage, "images/menu/background")
        progressive_jpeg(os.path.join(stage, "images/menu/background.jpg"), scans_99())
    elif case == "sounds":
        shared = os.path.join(WORK, "empty-packets.ogg")
        if not os.path.exists(shared):
            empty_packets_ogg(shared, 63 << 20)
        os.makedirs(os.path.join(folder, "sounds"), exist_ok=True)
        for entry in sorted(os.listdir(os.path.join(stage, "sounds"))):
            os.remove(os.path.join(stage, "sounds", entry))
            os.link(shared, os.path.join(folder, "sounds", os.path.splitext(entry)[0] + ".ogg"))
    elif case == "jpeg-names":
        crafted = os.path.join(folder, "images/crafted")
        os.makedirs(crafted)
        jpeg_of_101_scans(os.path.join(crafted, "s.jpg"))
        os.link(os.path.join(crafted, "s.jpg"), os.path.join(crafted, "S.JPG"))
        names = ["images/crafted/s", "images/crafted/s.jpg", "./images/crafted/s", "images//crafted/s",
                 "images/crafted/../crafted/s", "images/menu/../crafted/s.jpg", "images/crafted/S.JPG",
                 "images/crafted/./s.jpg"]
        for i in range(20 - len(names)):
            os.link(os.path.join(crafted, "s.jpg"), os.path.join(crafted, "l%02d.jpg" % i))
            names.append("images/crafted/l%02d" % i)
        objects = "".join('<BackgroundObject name="%s" x="%d" y="0"/>' % (n, i) for i, n in enumerate(names))
        write_both(folder, stage, "data/configs/level_0.xml", level_file(PLAIN_KINDS, objects))
    elif case == "j2k-backdrop":
        os.makedirs(os.path.join(folder, "images/crafted"))
        grey_j2k(os.path.join(folder, "images/crafted/grey.j2k"))
        write_both(folder, stage, "data/configs/level_0.xml",
                   level_file(PLAIN_KINDS, '<BackgroundObject name="images/crafted/grey"/>'))
    elif case == "j2k-loadscreen":
        remove_from(stage, "images/menu/loadscreenBackground")
        grey_j2k(os.path.join(stage, "images/menu/loadscreenBackground.j2k"))
    elif case == "growing-xml":
        # Level 0 only on disk, so that the game reads the file the writer grows.
        os.remove(os.path.join(stage, "data/configs/level_0.xml"))
    elif case == "fifo-sound":
        remove_from(stage, "sounds/move")
        os.makedirs(os.path.join(folder, "sounds"), exist_ok=True)
        os.mkfifo(os.path.join(folder, "sounds/move.wav"))
    elif case == "kind-names":
        names = []
        for i, k in enumerate(("amber", "amethyst", "coral", "emerald")):
            text = ('<?xml version="1.0" encoding="utf-8"?>\n<Root_Element name="%s" scores="10"/>\n'
                    % (chr(ord("a") + i) * (1 << 20)))
            write_both(folder, stage, "data/cells/%s.xml" % k, text)
            names.append("data/cells/%s.xml" % k)
        write_both(folder, stage, "data/configs/level_0.xml", level_file(names))
    elif case == "worst-load":
        # The level's own load (its group's resources, its kinds) spends about
        # 2 MB of files and 7 million pixels of decoding: four pictures of
        # 2.56 million pixels and 25 scans (64 million pixels of decoding each)
        # take it just under 256 million, their 15.5 MB files just under 64 MB.
        # The picture budget leaves the level about 150 MB: these take 4 x 36.
        crafted = os.path.join(folder, "images/crafted")
        os.makedirs(crafted)
        names = []
        for i in range(4):
            path = os.path.join(crafted, "w%d.jpg" % i)
            progressive_jpeg(path, scans_25(), 1600, fresh=True)
            pad_jpeg(path, 31 << 19)
            names.append("images/crafted/w%d" % i)
        objects = "".join('<BackgroundObject name="%s" x="%d" y="0"/>' % (n, i) for i, n in enumerate(names))
        write_both(folder, stage, "data/configs/level_0.xml", level_file(PLAIN_KINDS, objects))
    run(PAKWRITER, stage, os.path.join(folder, "main.pak"), stdout=subprocess.DEVNULL)
    shutil.rmtree(stage)
    return folder


class Grower(threading.Thread):
    """Appends to a file, from its own length up to 2 MB (twice the XML files'
    bound, so that a reader meets it under the bound about half the time and it
    grows past the bound while read), again and again."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path, self.stop = path, threading.Event()
        self.original = open(path, "rb").read()

    def run(self):
        piece = b" " * (4 << 10)
        while not self.stop.is_set():
            with open(self.path, "r+b") as out:
                out.truncate(len(self.original))
                out.seek(0, 2)
                for _ in range(512):
                    if self.stop.is_set():
                        break
                    out.write(piece)
                    out.flush()

    def end(self):
        self.stop.set()
        self.join()
        open(self.path, "wb").write(self.original)


# ---------------------------------------------------------------------------
# The screen and the process, watched.

# The X library as the launch watcher declares it (tools/play/first-frame.py).
sys.path.insert(0, os.path.join(ROOT, "tools/play"))
_spec = importlib.util.spec_from_file_location("first_frame", os.path.join(ROOT, "tools/play/first-frame.py"))
first_frame = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(first_frame)
xlib = first_frame.xlib
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]


class Watcher(threading.Thread):
    """Reads the screen again and again (every 4th pixel of every 4th row) and
    keeps the moments it changed, and those the load screen's bar changed, and
    the process's memory every 10 ms."""

    def __init__(self, pid, width=1024, height=768):
        super().__init__(daemon=True)
        self.pid, self.width, self.height = pid, width, height
        self.changes, self.bar_changes, self.anon_kb, self.hwm_kb = [], [], 0, 0
        self.first_frame = None
        self.stop = threading.Event()
        self.memory = threading.Thread(target=self.sample_memory, daemon=True)

    def sample_memory(self):
        while not self.stop.is_set():
            try:
                for line in open("/proc/%d/status" % self.pid):
                    if line.startswith("RssAnon:"):
                        self.anon_kb = max(self.anon_kb, int(line.split()[1]))
                    elif line.startswith("VmHWM:"):
                        self.hwm_kb = max(self.hwm_kb, int(line.split()[1]))
            except (OSError, ValueError):
                pass
            time.sleep(0.01)

    def run(self):
        self.memory.start()
        display = xlib.XOpenDisplay(None)
        root = xlib.XDefaultRootWindow(display)
        last = last_bar = None
        while not self.stop.is_set():
            image = xlib.XGetImage(display, root, 0, 0, self.width, self.height, 0xFFFFFFFF, 2)
            seen = time.time()
            if not image:
                break
            stride = image.contents.bytes_per_line
            data = numpy.frombuffer(ctypes.string_at(image.contents.data, stride * self.height), numpy.uint8)
            xlib.XDestroyImage(image)
            rows = data.reshape(self.height, stride)
            grid = rows[::4, ::16].copy()
            bar = rows[BAR[1]:BAR[3]:2, BAR[0] * 4:BAR[2] * 4:8].copy()
            if last is not None and not numpy.array_equal(grid, last):
                self.changes.append(seen)
                if self.first_frame is None and len(numpy.unique(grid[:, :self.width // 4 * 4])) > 2:
                    self.first_frame = seen
            if last_bar is not None and not numpy.array_equal(bar, last_bar):
                self.bar_changes.append(seen)
            last, last_bar = grid, bar
            time.sleep(0.003)
        xlib.XCloseDisplay(display)

    def end(self):
        self.stop.set()
        self.join()
        self.memory.join()


class Game:
    """The game in FOLDER on the display, its standard error stamped line by line."""

    def __init__(self, folder, work, core=None):
        self.lines = []
        for name in ("data", "config"):
            shutil.rmtree(os.path.join(work, name), ignore_errors=True)
        # The game's own switches from the caller's shell (a test run's headless
        # platform, say) are left out.
        inherited = {k: v for k, v in os.environ.items() if not k.startswith("REEFCAST_")}
        environment = dict(inherited, XDG_DATA_HOME=os.path.join(work, "data"),
                           XDG_CONFIG_HOME=os.path.join(work, "config"), REEFCAST_DEBUG_OUTPUT="1",
                           REEFCAST_AUDIO="sdl", SDL_AUDIODRIVER="dummy")
        self.launched = time.time()
        command = ["./reefcast"] if core is None else ["taskset", "-c", str(core), "./reefcast"]
        self.process = subprocess.Popen(command, cwd=folder, env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.process.stderr:
            self.lines.append((time.time(), raw.decode("utf-8", "replace").rstrip()))

    def wait_for(self, words, seconds, after=0.0):
        """The moment of the first line holding WORDS written after AFTER, or None."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            for moment, line in list(self.lines):
                if moment >= after and words in line:
                    return moment
            if self.process.poll() is not None:
                return None
            time.sleep(0.02)
        return None

    def terminate(self):
        """Milliseconds from a SIGTERM to the exit (None when it took 20 s: killed),
        and the exit status."""
        sent = time.time()
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(20)
            ended = (time.time() - sent) * 1000
        except subprocess.TimeoutExpired:
            self.process.kill()
            status, ended = self.process.wait(), None
        self.reader.join(5)
        return ended, status


def xdotool(*words):
    run("xdotool", *words)


def longest_still(changes, begin, end):
    """The longest time the screen stood unchanged between BEGIN and END, and
    where it began (seconds after BEGIN)."""
    moments = [begin] + [c for c in changes if begin < c < end] + [end]
    gaps = [(b - a, a - begin) for a, b in zip(moments, moments[1:])]
    return max(gaps) if gaps else (0, 0)


def one_run(case, moment, plain_first_ms, keep):
    folder = craft(case)
    grower = Grower(os.path.join(folder, "data/configs/level_0.xml")) if case == "growing-xml" else None
    if grower:
        grower.start()
    core = os.environ.get("CORE", "0") if case in ONE_CORE_CASES else None
    game = Game(folder, WORK, core)
    watcher = Watcher(game.process.pid)
    watcher.start()
    result = {"case": case, "moment": moment}
    if core is not None:
        result["core"] = core
    signal_at = None
    clicked = load_end = None
    try:
        if moment.startswith("start+"):
            signal_at = game.launched + float(moment[6:])
        else:
            menu = game.wait_for("First main menu frame", 60)
            if menu is None:
                result["problem"] = "no main menu frame within 60 s"
            else:
                # The logos, then the menu fades in with the create-profile dialog.
                time.sleep(max(0.0, menu + 9.0 - time.time()))
                xdotool("type", "--delay", "60", "Marina")
                time.sleep(0.3)
                xdotool("mousemove", str(PROFILE_OK[0]), str(PROFILE_OK[1]), "click", "1")
                time.sleep(1.5)
                xdotool("mousemove", str(PLAY[0]), str(PLAY[1]))
                time.sleep(0.3)
                clicked = time.time()
                xdotool("click", "1")
                if moment.startswith("play+"):
                    signal_at = clicked + float(moment[5:])
                else:
                    # The load's end: its thread's end logged, or a refusal that ends
                    # it; then the first change of the screen past it (the level's
                    # first frame, or the error box).
                    load_end = game.wait_for("Resource Loading Time", 90, clicked)
                    if load_end is None:
                        load_end = max([m for m, line in game.lines if m > clicked] or [time.time()])
                    time.sleep(3)
                    after = [c for c in watcher.changes if c > load_end + 0.2]
                    shown = after[0] if after else time.time()
                    # The bar stands still while the load works, or the whole
                    # screen does while the main thread works.
                    still, where = max(longest_still(watcher.bar_changes, clicked, load_end),
                                       longest_still(watcher.changes, clicked, shown))
                    result["load_ms"] = (load_end - clicked) * 1000
                    result["shown_ms"] = (shown - clicked) * 1000
                    result["still_ms"] = still * 1000
                    result["still_at_ms"] = where * 1000
                    if keep:
                        run("import", "-window", "root", os.path.join(keep, "%s-shown.png" % case))
                    signal_at = time.time()
        if signal_at:
            while time.time() < signal_at and game.process.poll() is None:
                time.sleep(0.002)
        crashed = game.process.poll()
        result["anon_mb"] = watcher.anon_kb / 1024
        result["hwm_mb"] = watcher.hwm_kb / 1024
        if crashed is not None:
            result["exit"], result["status"] = None, crashed
            result["problem"] = "ended by itself before the signal (status %d)" % crashed
        else:
            result["signal_ms"] = (time.time() - game.launched) * 1000
            result["exit"], result["status"] = game.terminate()
    finally:
        watcher.end()
        if game.process.poll() is None:
            game.process.kill()
            game.process.wait()
        if grower:
            grower.end()
    result["anon_mb"] = max(result.get("anon_mb", 0), watcher.anon_kb / 1024)
    result["hwm_mb"] = max(result.get("hwm_mb", 0), watcher.hwm_kb / 1024)
    if watcher.first_frame:
        result["first_ms"] = (watcher.first_frame - game.launched) * 1000
    for m, line in game.lines:
        if "First main menu frame presented" in line:
            result["menu_ms"] = (m - game.launched) * 1000
            break
    result["said"] = sorted({line for _, line in game.lines if line.startswith("reefcast:")})
    if keep:
        with open(os.path.join(keep, "%s-%s.log" % (case, moment)), "w") as out:
            for m, line in game.lines:
                out.write("%7d %s\n" % ((m - game.launched) * 1000, line))
    missed = []
    if result.get("problem"):
        missed.append(result["problem"])
    if result["anon_mb"] >= ANON_BOUND_MB:
        missed.append("anonymous resident memory")
    if result.get("exit") is None or result["exit"] > EXIT_BOUND_MS or result["status"] != 0:
        missed.append("exit")
    if result.get("still_ms", 0) > STILL_BOUND_MS:
        missed.append("still screen")
    if (core is None and plain_first_ms and result.get("first_ms")
            and result["first_ms"] > plain_first_ms + FIRST_FRAME_SLACK_MS):
        missed.append("first frame")
    if core is not None and result.get("shown_ms", 0) > ONE_CORE_LOAD_BOUND_MS:
        missed.append("a load of more than %d ms on one core" % ONE_CORE_LOAD_BOUND_MS)
    if case == "worst-load" and moment == "shown":
        missed += worst_load_missed(result, game.lines, clicked)
    result["missed"] = missed
    return result


def worst_load_missed(result, lines, clicked):
    """What makes a worst-load run no measure of the worst load within the
    totals: a level's load that did not spend most of each of them, or had
    something refused for them."""
    spent = [line for m, line in lines if clicked and m > clicked and "Load spent " in line]
    if not spent:
        return ["no account of the level's load (\"Load spent\") on standard error"]
    result["spent"] = spent[-1][spent[-1].index("Load spent "):]
    # "Load spent 62 MB of files, 251 million pixels of decoding, 47 million
    # pixels of pictures, ..." (LoadTotals::SpentText)
    found = re.search(r"Load spent (\d+) (bytes|KB|MB) of files, (\d+)( million)? pixels of decoding, "
                      r"(\d+)( million)? pixels of pictures", result["spent"])
    if not found:
        return ["an account of the level's load that does not read as one: " + result["spent"]]
    unit = {"bytes": 1, "KB": 1 << 10, "MB": 1 << 20}
    figures = {"files": int(found.group(1)) * unit[found.group(2)],
               "decoding": int(found.group(3)) << (20 if found.group(4) else 0)}
    missed = []
    for what, most in LOAD_TOTALS.items():
        if figures[what] < WORST_LOAD_SHARE * most:
            missed.append("the load spent %.0f%% of its %s, not the worst within the totals"
                          % (100 * figures[what] / most, what))
    refused = [line for m, line in lines if clicked and m > clicked
               and ("one load may" in line or "images/crafted/" in line)]
    if refused:
        missed.append("refused in the load: " + refused[0])
    return missed


def report(r):
    parts = ["%s%s, signal at %s:" % (r["case"], " on core %s" % r["core"] if "core" in r else "", r["moment"])]
    if "first_ms" in r:
        parts.append("first frame %.0f ms;" % r["first_ms"])
    if "menu_ms" in r:
        parts.append("first main menu frame %.0f ms;" % r["menu_ms"])
    if "still_ms" in r:
        parts.append("Play to the load's end %.0f ms, to the next frame %.0f ms, longest still screen %.0f ms "
                     "(from %.0f ms);" % (r["load_ms"], r["shown_ms"], r["still_ms"], r["still_at_ms"]))
    parts.append("anonymous resident peak %.0f MB (VmHWM %.0f MB);" % (r["anon_mb"], r["hwm_mb"]))
    if r.get("exit") is not None:
        parts.append("exit %.0f ms after the signal (%.0f ms after the launch), status %d" %
                     (r["exit"], r["signal_ms"], r["status"]))
    elif "signal_ms" in r:
        parts.append("no exit within 20 s of the signal (killed)")
    print(" ".join(parts))
    if "spent" in r:
        print("  " + r["spent"])
    for line in r["said"]:
        print("  said: " + (line if len(line) < 400 else line[:400] + "..."))
    if r["missed"]:
        print("  BOUND NOT MET: " + ", ".join(r["missed"]))
    sys.stdout.flush()


def main():
    cases = sys.argv[1:] or CASES
    for case in cases:
        if case not in CASES:
            sys.exit("unknown case %s (%s)" % (case, " ".join(CASES)))
    for tool in (PAKWRITER, OGGENCODE, os.path.join(GAME, "reefcast")):
        if not os.access(tool, os.X_OK):
            sys.exit("no %s: build the release (cmake --build build/release --target reefcast game_data "
                     "pakwriter oggencode)" % tool)
    moments = os.environ.get("MOMENTS", "start+1 play+0.5 play+2 shown").split()
    keep = os.environ.get("KEEP")
    if keep:
        os.makedirs(keep, exist_ok=True)
    commit = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"], capture_output=True,
                            text=True).stdout.strip()
    print("%s, commit %s, %d processors, load average %s" % (
        time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), commit, os.cpu_count(),
        " ".join(open("/proc/loadavg").read().split()[:3])))
    xvfb = None
    for number in range(120, 200):
        if os.path.exists("/tmp/.X11-unix/X%d" % number) or os.path.exists("/tmp/.X%d-lock" % number):
            continue
        xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stderr=subprocess.DEVNULL)
        os.environ["DISPLAY"] = ":%d" % number
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], capture_output=True).returncode == 0:
                break
            time.sleep(0.05)
        break
    failed = False
    try:
        # The plain folder's first frame, three times: the others are held to the
        # slowest of them plus the slack.
        plain_first = []
        for _ in range(3):
            r = one_run("plain", "start+3", None, keep)
            plain_first.append(r.get("first_ms", 0))
        plain_ms = max(plain_first)
        print("plain folder: first frame %s ms" % ", ".join("%.0f" % f for f in plain_first))
        for case in cases:
            for moment in moments:
                r = one_run(case, moment, plain_ms, keep)
                report(r)
                failed = failed or bool(r["missed"])
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(WORK, ignore_errors=True)
    print("load average at the end: " + " ".join(open("/proc/loadavg").read().split()[:3]))
    if failed:
        print("some runs did not meet the bounds")
        return 1
    print("every run met the bounds (anonymous resident under %d MB, exit status 0 within %d ms, no still screen "
          "over %d ms while a level loads, first frame within %d ms of the plain folder's)" % (
              ANON_BOUND_MB, EXIT_BOUND_MS, STILL_BOUND_MS, FIRST_FRAME_SLACK_MS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
