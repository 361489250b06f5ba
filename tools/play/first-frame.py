"""Watches the root window of the X display in DISPLAY until a program's first
frame shows on it, the same way for any program: used by compare-gweled.sh to
time a launch from the screen.

    python3 first-frame.py READY_FILE TIMEOUT [SHOT]

It reads the root window's pixels (XGetImage, over one connection kept open)
once, writes READY_FILE, and then reads them again and again until they show a
frame: pixels unlike those of the empty screen in more than one colour (a
window mapped with a plain background is not yet a frame), away from the
pointer. It prints the
wall-clock times, in nanoseconds since the epoch, of the first change of any
kind and of the first frame, each taken as the read that saw it returned; with
SHOT, that frame is written there as a PPM picture. Status 1 when TIMEOUT
seconds pass first."""
import ctypes
import ctypes.util
import sys
import time


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
# One pixel in STEP along every STEP-th row is enough to tell a frame from a
# plain window: a frame differs from the empty screen over a large area.
STEP = 4
# The largest pointer picture, in pixels either way from its hot spot.
CURSOR = 64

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


def main():
    ready, timeout = sys.argv[1], float(sys.argv[2])
    shot = sys.argv[3] if len(sys.argv) > 3 else None
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("first-frame.py: cannot open the display")
    root = xlib.XDefaultRootWindow(display)
    width, height = xlib.XDisplayWidth(display, 0), xlib.XDisplayHeight(display, 0)

    def read():
        image = xlib.XGetImage(display, root, 0, 0, width, height, ALL_PLANES, ZPIXMAP)
        if not image:
            sys.exit("first-frame.py: cannot read the root window")
        contents = image.contents
        if contents.bits_per_pixel != 32:
            sys.exit("first-frame.py: the display is not of 32-bit pixels")
        data = ctypes.string_at(contents.data, contents.bytes_per_line * height)
        stride = contents.bytes_per_line
        xlib.XDestroyImage(image)
        return data, stride

    empty, stride = read()
    # The pointer's picture changes with the window beneath it (the X server
    # draws it into the screen's pixels): the square it may cover is left out.
    px, py = pointer(display, root)
    every = [x * 4 for x in range(0, width, STEP)]
    beside = [x * 4 for x in range(0, width, STEP) if not px - CURSOR <= x < px + CURSOR]
    rows = [(y * stride, y * stride + width * 4, beside if py - CURSOR <= y < py + CURSOR else every)
            for y in range(0, height, STEP)]
    open(ready, "w").close()
    deadline = time.time() + timeout
    changed = None
    while time.time() < deadline:
        data, _ = read()
        seen = time.time_ns()
        if data == empty:
            time.sleep(0.002)
            continue
        if changed is None:
            changed = seen
        colours = set()
        for begin, end, columns in rows:
            if data[begin:end] == empty[begin:end]:
                continue
            for column in columns:
                at = begin + column
                pixel = data[at:at + 3]
                if pixel != empty[at:at + 3]:
                    colours.add(pixel)
            if len(colours) > 1:
                break
        if len(colours) > 1:
            print(changed, seen)
            if shot:
                with open(shot, "wb") as out:
                    out.write(b"P6\n%d %d\n255\n" % (width, height))
                    lines = []
                    for y in range(height):
                        row = data[y * stride:y * stride + width * 4]
                        # The pixels are blue, green, red, unused: in PPM, red first.
                        pixels = bytearray(width * 3)
                        pixels[0::3] = row[2::4]
                        pixels[1::3] = row[1::4]
                        pixels[2::3] = row[0::4]
                        lines.append(bytes(pixels))
                    out.write(b"".join(lines))
            return 0
        time.sleep(0.002)
    print(changed or 0, 0)
    return 1


if __name__ == "__main__":
    sys.exit(main())
