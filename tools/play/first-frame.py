"""Watches the root window of the X display in DISPLAY while a program starts,
the same way for any program: used by compare-gweled.sh to time a launch from
the screen.

    python3 first-frame.py READY_FILE TIMEOUT [SETTLED [SHOT]]

It reads the root window's pixels (XGetImage, over one connection kept open)
once, writes READY_FILE, and then reads them again and again. It prints three
wall-clock times, in nanoseconds since the epoch, each taken as the read that
saw it returned:
- the first change of any kind;
- the first frame: pixels unlike those of the empty screen in more than one
  colour (a window mapped with a plain background is not yet a frame), away
  from the pointer;
- with SETTLED (a picture of the whole screen once the program's first
  usable screen is on it and at rest: its main menu, its welcome screen), the
  first frame that shows that screen: on at least SHARE of the pixels where
  SETTLED differs from the empty screen, every channel within TOLERANCE of
  SETTLED's. A logo, a black frame or a screen still fading in does not pass;
  a fish swimming or a bubble rising over a small part of it does. Without
  SETTLED, the first frame's time again.
With SHOT, the frame that ended the watch is written there as a PPM picture.
A time not reached is 0; status 1 when TIMEOUT seconds pass first."""
import ctypes
import ctypes.util
import sys
import time

import numpy

import screen

# One pixel in STEP along every STEP-th row is looked at: a screen differs
# from another over a large area.
STEP = 4
# The largest pointer picture, in pixels either way from its hot spot.
CURSOR = 64
# A frame shows the settled screen when this share of its pixels is within
# TOLERANCE levels of it in every channel.
SHARE = 0.9
TOLERANCE = 24


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)

xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XGetImage.restype = ctypes.POINTER(XImage)
xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                           ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
xlib.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 2 + \
    [ctypes.POINTER(ctypes.c_int)] * 4 + [ctypes.POINTER(ctypes.c_uint)]


def pointer(display, root):
    """Where the pointer is on the screen."""
    child, window = ctypes.c_ulong(), ctypes.c_ulong()
    x, y, window_x, window_y, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint()
    xlib.XQueryPointer(display, root, ctypes.byref(child), ctypes.byref(window), ctypes.byref(x), ctypes.byref(y),
                       ctypes.byref(window_x), ctypes.byref(window_y), ctypes.byref(mask))
    return x.value, y.value


def read_picture(path):
    """A picture file as an array of rows of red, green, blue."""
    shot = screen.Shot(path)
    return numpy.frombuffer(shot.pixels, numpy.uint8, shot.width * shot.height * 3).reshape(shot.height, shot.width, 3)


def main():
    ready, timeout = sys.argv[1], float(sys.argv[2])
    settled_path = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    shot = sys.argv[4] if len(sys.argv) > 4 else None
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("first-frame.py: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    width, height = xlib.XDisplayWidth(display, 0), xlib.XDisplayHeight(display, 0)

    def read():
        """The screen's pixels, red, green, blue, row by row."""
        image = xlib.XGetImage(display, root, 0, 0, width, height, ALL_PLANES, ZPIXMAP)
        if not image:
            sys.exit("first-frame.py: cannot read the root window")
        contents = image.contents
        if contents.bits_per_pixel != 32:
            sys.exit("first-frame.py: the display is not of 32-bit pixels")
        stride = contents.bytes_per_line
        data = numpy.frombuffer(ctypes.string_at(contents.data, stride * height), numpy.uint8)
        xlib.XDestroyImage(image)
        # The pixels are blue, green, red, unused.
        return data.reshape(height, stride // 4, 4)[:, :width, 2::-1].copy()

    empty = read()
    # The pointer's picture changes with the window beneath it (the X server
    # draws it into the screen's pixels): the square it may cover is left out.
    px, py = pointer(display, root)
    looked = numpy.zeros((height, width), bool)
    looked[::STEP, ::STEP] = True
    looked[max(0, py - CURSOR):py + CURSOR, max(0, px - CURSOR):px + CURSOR] = False
    empty_looked = empty[looked].astype(numpy.int16)
    settled = None
    if settled_path:
        picture = read_picture(settled_path)
        if picture.shape != empty.shape:
            sys.exit("first-frame.py: " + settled_path + " is not of the screen's size")
        picture = picture[looked].astype(numpy.int16)
        # Where the settled screen shows anything: the pixels that tell it.
        telling = (picture != empty_looked).any(axis=1)
        if telling.sum() < 100:
            sys.exit("first-frame.py: " + settled_path + " is the empty screen")
        settled = picture[telling]
    open(ready, "w").close()

    deadline = time.time() + timeout
    changed = first = shown = 0
    data = empty
    while time.time() < deadline:
        data = read()
        seen = time.time_ns()
        pixels = data[looked].astype(numpy.int16)
        if not changed and (data != empty).any():
            changed = seen
        if changed and not first:
            different = pixels[(pixels != empty_looked).any(axis=1)]
            if len(different) and (different != different[0]).any():
                first = seen
        if first and settled is None:
            shown = first
        elif first:
            close = (numpy.abs(pixels[telling] - settled) <= TOLERANCE).all(axis=1)
            if close.mean() >= SHARE:
                shown = seen
        if shown:
            break
        time.sleep(0.002)
    print(changed, first, shown)
    if shot:
        with open(shot, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (width, height))
            out.write(data.tobytes())
    return 0 if shown else 1


if __name__ == "__main__":
    sys.exit(main())
