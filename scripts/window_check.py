#!/usr/bin/env python3
"""Drives the desktop window on an X display (Xvfb) as a person would, leaves
screenshots of it and measures how it answers while a long analysis runs.

    scripts/window_check.py BUILD_DIR OUT_DIR

Needs xdotool, xwd (x11-apps) and ImageMagick's import. Prints one line per
measurement and exits 1 when one misses its bound."""
import ctypes
import ctypes.util
import os
import shutil
import struct
import subprocess
import sys
import time

BUILD, OUT = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP = os.path.join(BUILD, "app", "shapetrace-gui")
CLI = os.path.join(BUILD, "cli", "shapetrace")
MAKE = os.path.join(BUILD, "tests", "app", "write_synthetic_picture")
WORK = os.path.join(OUT, "work")
# Where the items of a menu are, below the window's top (Fusion style, 96
# dots per inch): the first item's middle and the step to the next.
MENU_FIRST, MENU_ITEM = 29, 22


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def xdo(*args):
    return run("xdotool", *map(str, args))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Pixels of the screen read straight from the X server (a few
    milliseconds a read, so that short delays can be timed)."""
    _x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    _x.XOpenDisplay.restype = ctypes.c_void_p
    _x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    _x.XDefaultRootWindow.restype = ctypes.c_ulong
    _x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    _x.XGetImage.restype = ctypes.POINTER(XImage)
    _x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                             ctypes.c_ulong, ctypes.c_int]
    _display = None

    @classmethod
    def region(cls, x0, y0, x1, y1):
        """The pixels of the rectangle as rows of (red, green, blue)."""
        if cls._display is None:
            cls._display = cls._x.XOpenDisplay(None)
        image = cls._x.XGetImage(cls._display, cls._x.XDefaultRootWindow(cls._display), x0, y0, x1 - x0, y1 - y0,
                                 0xFFFFFFFF, 2).contents  # AllPlanes, ZPixmap
        step, line = image.bits_per_pixel // 8, image.bytes_per_line
        raw = ctypes.string_at(image.data, line * image.height)
        return [[(raw[y * line + step * x + 2], raw[y * line + step * x + 1], raw[y * line + step * x])
                 for x in range(image.width)] for y in range(image.height)]

    @classmethod
    def rgb(cls, x, y):
        return cls.region(x, y, x + 1, y + 1)[0][0]


def shot(name, geometry=None):
    path = os.path.join(OUT, name + ".png")
    args = ["import", "-window", "root"]
    if geometry:
        args += ["-crop", geometry]
    subprocess.run(args + [path], check=True)
    return path


def wait_until(test, timeout, step=0.01):
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if test():
            return time.monotonic() - start
        time.sleep(step)
    return None


def window_geometry(wid):
    values = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell", str(wid)).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def focus(name):
    """Gives the keyboard to the window of this title (no window manager does)."""
    for _ in range(50):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True).stdout.split()
        if found:
            xdo("windowfocus", "--sync", found[-1])
            return found[-1]
        time.sleep(0.1)
    shot("failed")
    raise SystemExit(f"no window {name} (see failed.png)")


def type_path_in_dialog(path, title):
    time.sleep(0.5)
    focus(title)
    time.sleep(0.3)
    xdo("key", "ctrl+a")
    xdo("type", "--delay", 5, path)
    time.sleep(0.3)
    # The first Return may only take the completion list's entry.
    for _ in range(3):
        xdo("key", "Return")
        time.sleep(0.5)
        if not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True).stdout:
            return


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    slow = os.path.join(WORK, "textscan.bmp")
    run(MAKE, "textscan", "1600", "1200", slow)  # minutes to analyse: long enough to cancel
    sample = os.path.join(ROOT, "samples", "shapes.bmp")
    broken = os.path.join(WORK, "broken.bmp")  # the sample cut short
    with open(sample, "rb") as f, open(broken, "wb") as out:
        out.write(f.read()[:40000])

    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(WORK, "config"))
    app = subprocess.Popen([APP], env=env, cwd=WORK)
    failures = []
    try:
        wid = None
        for _ in range(100):
            found = subprocess.run(["xdotool", "search", "--name", "^Form1$"], capture_output=True, text=True).stdout.split()
            if found:
                wid = found[0]
                break
            time.sleep(0.1)
        if wid is None:
            raise SystemExit("the window did not appear")
        time.sleep(1.0)
        x, y, w, h = window_geometry(wid)
        frame = f"{w}x{h}+{x}+{y}"
        shot("1-empty", frame)

        # A long analysis: the picture at once, then progress.
        xdo("windowfocus", "--sync", wid)
        xdo("key", "ctrl+o")
        type_path_in_dialog(slow, "^Open$")
        time.sleep(3.0)
        shot("2-analysing", frame)

        # The status bar changes at least once a second.
        x, y, w, h = window_geometry(wid)
        status = (x + 2, y + h - 18, x + w - 80, y + h - 2)
        last, changes, start = None, [], time.monotonic()
        while time.monotonic() - start < 6.0:
            now = Screen.region(*status)
            if now != last:
                changes.append(time.monotonic())
                last = now
            time.sleep(0.05)
        gaps = [b - a for a, b in zip(changes, changes[1:])]
        longest = max(gaps) if gaps else float("inf")
        print(f"status bar: {len(changes) - 1} changes in 6 s, longest gap {longest:.2f} s (bound 1 s)")
        if longest > 1.0:
            failures.append("status")

        # A resize repaints within 0.2 s (the newly shown part is no longer
        # the black of the root window).
        probe = (x + w + 100, y + 100)
        start = time.monotonic()
        xdo("windowsize", wid, w + 200, h + 100)
        took = wait_until(lambda: Screen.rgb(*probe) != (0, 0, 0), 2.0, 0.002)
        took = None if took is None else time.monotonic() - start
        print(f"resize while analysing: repainted after {took if took is None else round(took, 3)} s (bound 0.2 s)")
        if took is None or took > 0.2:
            failures.append("resize")
        time.sleep(0.5)
        x, y, w, h = window_geometry(wid)
        frame = f"{w}x{h}+{x}+{y}"

        # Cancel (Esc): the status bar says "Cancelled" once the run has ended.
        word = (x + 4, y + h - 16, x + 44, y + h - 4)  # where "Analysing" is written (elapsed time next)
        before = Screen.region(*word)
        xdo("windowfocus", "--sync", wid)
        start = time.monotonic()
        xdo("key", "Escape")
        took = wait_until(lambda: Screen.region(*word) != before, 5.0, 0.002)
        took = None if took is None else time.monotonic() - start
        print(f"cancel: run ended and shown after {took if took is None else round(took, 3)} s (bound 0.5 s)")
        if took is None or took > 0.5:
            failures.append("cancel")
        time.sleep(0.3)
        # Save is disabled (the earlier result is not this picture's), and
        # its status tip says why.
        xdo("mousemove", x + 12, y + 10)
        xdo("click", 1)
        time.sleep(0.5)
        xdo("mousemove", x + 50, y + MENU_FIRST + 2 * MENU_ITEM)  # Save Result As
        time.sleep(0.5)
        shot("3-cancelled-save-disabled", frame)
        xdo("key", "Escape")
        time.sleep(0.3)

        # A result, the overlay, and the result saved as SVG.
        xdo("windowfocus", "--sync", wid)
        xdo("key", "ctrl+o")
        type_path_in_dialog(sample, "^Open$")
        time.sleep(3.0)
        shot("4-result", frame)

        # The summary outlives a menu opened and closed (Alt+F, Esc).
        status = (x + 2, y + h - 18, x + w // 2, y + h - 2)
        summary = Screen.region(*status)
        xdo("windowfocus", "--sync", wid)
        xdo("key", "alt+f")
        time.sleep(0.4)
        xdo("mousemove", x + 50, y + MENU_FIRST)  # over Load, which has no status tip
        time.sleep(0.4)
        xdo("key", "Escape", "Escape")
        time.sleep(0.4)
        kept = Screen.region(*status) == summary
        print(f"summary after a menu: {'kept' if kept else 'LOST'}")
        if not kept:
            failures.append("summary")

        # The legend, under View: a panel that stays open beside the view.
        xdo("windowfocus", "--sync", wid)
        xdo("key", "alt+v")
        time.sleep(0.4)
        xdo("key", "l")
        time.sleep(0.8)
        xdo("mousemove", x + w // 3, y + h // 2)  # away from the menu: the panel stays
        time.sleep(0.4)
        shot("5-legend", frame)
        xdo("windowfocus", "--sync", wid)
        xdo("key", "ctrl+3")
        time.sleep(0.5)
        shot("6-overlay", frame)
        xdo("key", "ctrl+alt+0", "ctrl+plus", "ctrl+plus", "ctrl+plus")
        time.sleep(0.5)
        shot("7-overlay-zoomed", frame)
        # The result drawn as vectors: sharp when zoomed in.
        xdo("key", "ctrl+2")
        xdo("key", "ctrl+plus", "ctrl+plus", "ctrl+plus")
        time.sleep(0.5)
        shot("9-result-zoomed", frame)
        xdo("key", "ctrl+0")
        # The analysis bar: Clean shapes analyses the picture on screen again.
        xdo("key", "alt+a")
        time.sleep(0.4)
        xdo("key", "c")
        time.sleep(3.0)
        shot("10-clean-shapes", frame)
        xdo("key", "alt+a")
        time.sleep(0.4)
        xdo("key", "s")
        time.sleep(3.0)
        xdo("key", "ctrl+2")
        saved = os.path.join(WORK, "window.svg")
        xdo("key", "ctrl+s")
        type_path_in_dialog(saved, "^Save As$")
        tool = os.path.join(WORK, "tool.svg")
        run(CLI, "--quiet", sample, "-o", tool)
        wait_until(lambda: os.path.exists(saved), 5.0, 0.1)
        same = os.path.exists(saved) and open(saved, "rb").read() == open(tool, "rb").read()
        print(f"saved SVG equals the command-line tool's: {'yes' if same else 'NO'} ({os.path.getsize(tool)} bytes)")
        if not same:
            failures.append("svg")

        # An error box.
        xdo("windowfocus", "--sync", wid)
        xdo("key", "ctrl+o")
        type_path_in_dialog(broken, "^Open$")
        time.sleep(1.5)
        shot("8-error")  # without a window manager the box opens at the screen's corner
        focus("^shapetrace$")
        xdo("key", "Return")
        time.sleep(0.5)
        xdo("windowfocus", "--sync", wid)
        xdo("key", "ctrl+q")
        app.wait(timeout=10)
        print(f"quit: exit status {app.returncode}")
    finally:
        if app.poll() is None:
            app.kill()
    if not failures:
        shutil.rmtree(WORK, ignore_errors=True)
    print("screenshots in " + OUT)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
