#!/usr/bin/python3
"""The capture window under Wine on an X screen of its own, driven by real pointer and key events.

capture_window_test.py WINE_RUN WINE64 PREFIX HOST SCREEN_FOLDER WORK_FOLDER

The host program (tests/win32/capture_host.cpp) shows the window once a round; this script moves
the X pointer, presses buttons and keys with xdotool, reads the X screen with xwd and checks, round
after round in one window:
- the snapshot is the screen, with nothing of the hidden capture window left on it;
- the frozen picture is shown 1:1, with no band of an earlier round in it;
- during a drag the band and its outline are exactly where the selection is, the earlier band
  gone, and visible on black, mid-grey and white;
- the framed bytes are the pattern's pixels of the rectangle from the press to the release,
  whichever way the drag went; a selection without area gives empty bytes; the right button and
  Escape cancel.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

# Under load a round can take seconds; a condition is waited for, never sampled once.
TIMEOUT = 90

# The stripes of the X screen's picture (tests/windows/xvfb_screen.sh).
BLACK, GREY, WHITE = (0, 0, 0), (128, 128, 128), (255, 255, 255)


class Failure(Exception):
    pass


class Screen:
    """Pixels of an X screen as (width, height, RGB bytes from the top-left)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, bytes(rgb)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def crop(self, left, top, right, bottom):
        rows = [self.rgb[(y * self.width + left) * 3:(y * self.width + right) * 3]
                for y in range(top, bottom)]
        return Screen(right - left, bottom - top, b"".join(rows))

    def differences(self, other, limit=5):
        if (self.width, self.height) != (other.width, other.height):
            return [f"size {self.width}x{self.height}, expected {other.width}x{other.height}"]
        found = []
        for at in range(0, len(self.rgb), 3):
            if self.rgb[at:at + 3] != other.rgb[at:at + 3]:
                x, y = at // 3 % self.width, at // 3 // self.width
                found.append(f"({x}, {y}) is {self.pixel(x, y)}, expected {other.pixel(x, y)}")
                if len(found) == limit:
                    break
        return found


def read_bmp(data):
    """A bottom-up BMP of 24 or 32 bits a pixel as a Screen."""
    if len(data) < 54 or data[:2] != b"BM":
        raise Failure(f"not a BMP file ({len(data)} bytes)")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    depth = int.from_bytes(data[28:30], "little")
    offset = int.from_bytes(data[10:14], "little")
    if depth not in (24, 32) or width <= 0 or height <= 0:
        raise Failure(f"unexpected BMP: {width}x{height} at {depth} bits")
    stride = (width * depth + 31) // 32 * 4
    if len(data) < offset + stride * height:
        raise Failure("BMP shorter than its rows")
    step = depth // 8
    rgb = bytearray()
    for y in range(height):
        row = data[offset + (height - 1 - y) * stride:]
        for x in range(width):
            b, g, r = row[x * step:x * step + 3]
            rgb += bytes((r, g, b))
    return Screen(width, height, rgb)


def ring(outer, inner):
    """Pixels of the rectangle `outer` not in `inner` (left, top, right, bottom exclusive)."""
    left, top, right, bottom = outer
    for y in range(top, bottom):
        for x in range(left, right):
            if not (inner[0] <= x < inner[2] and inner[1] <= y < inner[3]):
                yield x, y


def with_band(picture, selection):
    """What the screen shows during a drag: NOT-XOR with red on a ring two pixels wide across the
    selection's edge, and black over light or white over dark pixels on the ring around it."""
    left, top, right, bottom = selection
    band_outer = (left - 1, top - 1, right + 1, bottom + 1)
    band_inner = (left + 1, top + 1, right - 1, bottom - 1)
    outline_outer = (left - 2, top - 2, right + 2, bottom + 2)
    rgb = bytearray(picture.rgb)

    def put(x, y, colour):
        if 0 <= x < picture.width and 0 <= y < picture.height:
            at = (y * picture.width + x) * 3
            rgb[at:at + 3] = bytes(colour)

    for x, y in ring(band_outer, band_inner):
        if 0 <= x < picture.width and 0 <= y < picture.height:
            r, g, b = picture.pixel(x, y)
            put(x, y, (r, 255 - g, 255 - b))
    for x, y in ring(outline_outer, band_outer):
        if 0 <= x < picture.width and 0 <= y < picture.height:
            r, g, b = picture.pixel(x, y)
            light = (r * 11 + g * 16 + b * 5) // 32 >= 128
            put(x, y, BLACK if light else WHITE)
    return Screen(picture.width, picture.height, rgb)


class Lane:
    def __init__(self, wine_run, wine64, prefix, host, screen_folder, work):
        self.work = work
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        with open(os.path.join(screen_folder, "display"), encoding="ascii") as f:
            self.display = f.read().strip()
        self.environment = dict(os.environ, DISPLAY=self.display,
                                QUILLORN_WINE_DISPLAY_FILE=os.path.join(screen_folder, "display"))
        self.pattern = self.read_png(os.path.join(screen_folder, "pattern.png"))
        self.command = [wine_run, wine64, prefix, host, "Z:" + work.replace("/", "\\")]
        self.host = None

    def run(self, *command, stdin=None):
        return subprocess.run(command, env=self.environment, check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, input=stdin, timeout=TIMEOUT).stdout

    def read_png(self, path):
        rgb = self.run("convert", path, "-depth", "8", "rgb:-")
        size = self.run("identify", "-format", "%w %h", path).split()
        return Screen(int(size[0]), int(size[1]), rgb)

    def screenshot(self):
        dump = self.run("xwd", "-root", "-silent")
        rgb = self.run("convert", "xwd:-", "-depth", "8", "rgb:-", stdin=dump)
        return Screen(self.pattern.width, self.pattern.height, rgb)

    def xdotool(self, *arguments):
        self.run("xdotool", *[str(a) for a in arguments])

    def path(self, name):
        return os.path.join(self.work, name)

    def start_host(self, rounds):
        self.host = subprocess.Popen(self.command + [str(rounds)], env=self.environment,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.wait_for(lambda: os.path.exists(self.path("ready")), "the host to start")

    def stop_host(self):
        if self.host is None:
            return ""
        try:
            output, _ = self.host.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(self.host.pid, signal.SIGKILL)
            output, _ = self.host.communicate()
            raise Failure("the host did not end after its last round")
        if self.host.returncode != 0:
            raise Failure(f"the host ended with {self.host.returncode}: {output.decode()}")
        return output.decode()

    def wait_for(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        while True:
            if self.host is not None and self.host.poll() not in (None, 0):
                raise Failure(f"the host ended while waiting for {what}: "
                              f"{self.host.stdout.read().decode()}")
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"no {what} within {TIMEOUT} s")
            time.sleep(0.1)

    def window_shown(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "capture_host"],
                               env=self.environment, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=TIMEOUT, check=False)
        return found.returncode == 0 and found.stdout.strip() != b""

    def wait_for_screen(self, expected, what):
        last = []

        def matches():
            last[:] = self.screenshot().differences(expected)
            return not last

        try:
            self.wait_for(matches, what)
        except Failure as failure:
            raise Failure(f"{failure}; {'; '.join(last)}") from None


def check_visible_on_stripes(shown, selection):
    """The band's top edge crosses the three stripes: on each, band or outline stands out."""
    left, top, right, _ = selection
    for background, x in ((BLACK, 160), (GREY, 220), (WHITE, 270)):
        if not left < x < right:
            continue
        colours = [shown.pixel(x, top - 2), shown.pixel(x, top - 1), shown.pixel(x, top)]
        if max(max(abs(a - b) for a, b in zip(c, background)) for c in colours) < 127:
            raise Failure(f"the band is not to be seen on {background}: {colours}")


# Each round: where the left button goes down (None: not at all), the moves with it held (each
# checked on the screen when `watch` says so), how the round ends, and what it gives: the framed
# rectangle (left, top, right, bottom), "empty" or "cancelled".
ROUNDS = [
    dict(name="a drag down and to the right", press=(140, 110), moves=[(200, 130), (280, 170)],
         watch=True, end="release", expect=(140, 110, 280, 170)),
    dict(name="a drag up and to the left", press=(105, 150), moves=[(60, 80), (5, 15)],
         watch=True, end="release", expect=(5, 15, 105, 150)),
    dict(name="a press and release in one place", press=(60, 60), moves=[], watch=False,
         end="release", expect="empty"),
    dict(name="a drag along a vertical line", press=(50, 50), moves=[(50, 120)], watch=False,
         end="release", expect="empty"),
    dict(name="a right click", press=None, moves=[], watch=False, end="right",
         expect="cancelled"),
    dict(name="the right button during a drag", press=(150, 120), moves=[(230, 160)], watch=True,
         end="right", expect="cancelled"),
    dict(name="Escape during a drag", press=(135, 105), moves=[(300, 185)], watch=True,
         end="escape", expect="cancelled"),
    dict(name="a drag after the cancelled ones", press=(20, 110), moves=[(100, 150)], watch=True,
         end="release", expect=(20, 110, 100, 150)),
]


def play(lane, number, step):
    n = str(number)
    open(lane.path("start-" + n), "w", encoding="ascii").close()
    lane.wait_for(lambda: os.path.exists(lane.path(f"snapshot-{n}.bmp")), "snapshot")
    with open(lane.path(f"snapshot-{n}.bmp"), "rb") as f:
        snapshot = read_bmp(f.read())
    problems = snapshot.differences(lane.pattern)
    if problems:
        raise Failure("the snapshot is not the screen: " + "; ".join(problems))
    lane.wait_for(lane.window_shown, "capture window on the screen")
    lane.wait_for_screen(lane.pattern, "frozen picture without a band")

    if step["press"] is not None:
        lane.xdotool("mousemove", *step["press"])
        lane.xdotool("mousedown", 1)
        for x, y in step["moves"]:
            lane.xdotool("mousemove", x, y)
            if step["watch"]:
                px, py = step["press"]
                selection = (min(px, x), min(py, y), max(px, x), max(py, y))
                expected = with_band(lane.pattern, selection)
                lane.wait_for_screen(expected, f"band around {selection}")
                check_visible_on_stripes(expected, selection)
    else:
        lane.xdotool("mousemove", 200, 60)

    if step["end"] == "release":
        lane.xdotool("mouseup", 1)
    elif step["end"] == "right":
        lane.xdotool("mousedown", 3)
        lane.xdotool("mouseup", 3)
    else:
        lane.xdotool("key", "Escape")
    framed, cancelled = lane.path(f"result-{n}.bmp"), lane.path(f"result-{n}.cancelled")
    lane.wait_for(lambda: os.path.exists(framed) or os.path.exists(cancelled), "end of the round")
    if step["press"] is not None and step["end"] != "release":
        # The window is gone; the left button comes up over the picture window, which ignores it.
        lane.xdotool("mouseup", 1)

    if step["expect"] == "cancelled":
        if not os.path.exists(cancelled):
            raise Failure("not cancelled")
        return
    if not os.path.exists(framed):
        raise Failure("cancelled")
    with open(framed, "rb") as f:
        data = f.read()
    if step["expect"] == "empty":
        if data:
            raise Failure(f"{len(data)} bytes framed, expected none")
        return
    problems = read_bmp(data).differences(lane.pattern.crop(*step["expect"]))
    if problems:
        raise Failure("the framed pixels differ: " + "; ".join(problems))


def main():
    lane = Lane(*sys.argv[1:7])
    failures = 0
    lane.start_host(len(ROUNDS))
    try:
        for number, step in enumerate(ROUNDS, start=1):
            try:
                play(lane, number, step)
                print(f"ok: {step['name']}")
            except Failure as failure:
                failures += 1
                print(f"FAILED: {step['name']}: {failure}")
                if not os.path.exists(lane.path(f"result-{number}.bmp")) and not os.path.exists(
                        lane.path(f"result-{number}.cancelled")):
                    # The host is stuck in this round; the rest cannot be played.
                    raise
        print(lane.stop_host(), end="")
    except Failure as failure:
        print(f"FAILED: {failure}")
        if lane.host is not None and lane.host.poll() is None:
            os.killpg(lane.host.pid, signal.SIGKILL)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
