#!/usr/bin/python3
"""quillorn.exe as a whole, under Wine on an X screen of its own, against a fake OCR service.

program_test.py --wine-run SCRIPT --wine64 WINE64 --prefix PREFIX --program EXE --driver EXE
                --fake-service PROGRAM --work FOLDER --artifacts FOLDER [CASE...]

The fake service runs natively on 127.0.0.1 and is named to the program by the [endpoints] of the
ZOzoz.ini beside its copy of the executable. The driver program (tests/win32/dialog_driver.cpp)
runs on the same Wine desktop and types into, clicks and reads the dialog's controls; the drag on
the frozen screen is made with real X input by xdotool. Every condition is waited for, never
sampled once. A failing case leaves a screenshot and the program's output in the artifacts folder.
"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import time
import traceback
import urllib.parse
import urllib.request

# Under load a step can take seconds; waits are generous.
TIMEOUT_MS = 60000
WIDTH, HEIGHT = 1280, 800

PICTURE_BOX, RESULT_BOX = 1001, 1002
SECRET_KEY_EDIT, API_KEY_EDIT = 1006, 1007
HELP_LINK = 1005
SAVE, CAPTURE, BAIDU, PADDLE, RENEW = 1008, 1009, 1010, 1011, 1012
CANCEL = 501

API_KEY, SECRET_KEY = "win-api-key", "win-secret-key"
TOKEN_PATH = "/oauth/2.0/token"
GENERAL_PATH = "/rest/2.0/ocr/v1/general"
PADDLE_PATH = "/paddlehub-api/image_classification/chinese_ocr_db_crnn_mobile"
SEALED = "quillorn-sealed:v1:"
HELP_URL = "https://cloud.baidu.com/doc/OCR/s/dk3iqnq51"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}: {actual!r}, expected {expected!r}")


def pattern_pixel(x, y):
    """A screen in which neighbouring pixels all differ, so a shifted region never matches."""
    return (x & 0xFF, y & 0xFF, 0x11 + (x >> 8) * 5 + (y >> 8) * 40)


def write_pattern(path):
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rows += bytes(pattern_pixel(x, y))
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + bytes(rows))


def bmp_pixels(data):
    """A BMP of 24 or 32 bits a pixel as (width, height, rows of RGB tuples from the top)."""
    check(len(data) >= 54 and data[:2] == b"BM", f"not a BMP file ({len(data)} bytes)")
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    depth = int.from_bytes(data[28:30], "little")
    check(depth in (24, 32) and width > 0 and height != 0, f"BMP {width}x{height}x{depth}")
    stride = (width * depth + 31) // 32 * 4
    step = depth // 8
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        row = data[offset + stored * stride:offset + stored * stride + width * step]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, width * step, step)])
    return width, abs(height), rows


def region_differences(picture, left, top):
    """Pixels of a picture that differ from the pattern's region whose top-left is (left, top)."""
    width, height, rows = picture
    wrong = []
    for y in range(height):
        for x in range(width):
            if rows[y][x] != pattern_pixel(left + x, top + y):
                wrong.append((x, y))
    return wrong


class Desktop:
    """The X screen with the pattern at its origin, and Wine's programs on it."""

    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.xvfb = None
        self.picture = None
        self.display = None

    def start(self):
        # The server picks a free display number itself and writes it once it accepts clients,
        # so that screens started at the same moment never share one.
        reader, writer = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writer), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
             "-nolisten", "tcp"], pass_fds=(writer,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(writer)
        with os.fdopen(reader) as numbers:
            number = numbers.readline().strip()
        check(number.isdigit(), "no X screen could be started")
        self.display = f":{number}"
        ppm = os.path.join(self.work, "pattern.ppm")
        xwd = os.path.join(self.work, "pattern.xwd")
        write_pattern(ppm)
        subprocess.run(["convert", ppm, "-depth", "8", f"xwd:{xwd}"], check=True)
        # A window at the origin that no click or key changes: Wine reads what windows show.
        self.picture = subprocess.Popen(
            ["xwud", "-noclick", "-geometry", "+0+0", "-in", xwd], env=self.x_env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        check(wait_for(lambda: self.screen_pixel(300, 260) == pattern_pixel(300, 260), 20),
              "the pattern is not on the X screen")
        with open(os.path.join(self.work, "display"), "w") as out:
            out.write(self.display + "\n")

    def stop(self):
        for process in (self.picture, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait(10)
        self.picture = self.xvfb = None

    def x_env(self):
        return dict(os.environ, DISPLAY=self.display)

    def screen_pixel(self, x, y):
        shot = subprocess.run(f"xwd -root -silent | convert xwd:- -crop 1x1+{x}+{y} -depth 8 rgb:-",
                              shell=True, env=self.x_env(), capture_output=True)
        return tuple(shot.stdout[:3]) if len(shot.stdout) >= 3 else None

    def screenshot(self, path):
        subprocess.run(f"xwd -root -silent | convert xwd:- '{path}'", shell=True,
                       env=self.x_env(), capture_output=True)

    def xdotool(self, *arguments):
        run = subprocess.run(["xdotool", *map(str, arguments)], env=self.x_env(),
                             capture_output=True, text=True)
        check(run.returncode == 0, f"xdotool {' '.join(map(str, arguments))}: {run.stderr}")
        return run.stdout

    def program_window(self, fits):
        """A mapped X window of the program whose size (width, height) `fits`, or None."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "quillorn.exe"],
                               env=self.x_env(), capture_output=True, text=True)
        for window in found.stdout.split():
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                      env=self.x_env(), capture_output=True, text=True).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if "WIDTH" in values and fits(int(values["WIDTH"]), int(values["HEIGHT"])):
                return window
        return None

    def program_window_covers_screen(self):
        return self.program_window(lambda width, height: (width, height) == (WIDTH, HEIGHT))

    def click_at(self, point, button):
        self.xdotool("mousemove", point[0], point[1])
        time.sleep(0.3)
        self.xdotool("click", button)

    def drag(self, start, end):
        """A real press at `start`, moves on the way, and the release at `end`."""
        self.xdotool("mousemove", start[0], start[1])
        time.sleep(0.3)
        self.xdotool("mousedown", 1)
        for step in range(1, 5):
            x = start[0] + (end[0] - start[0]) * step // 4
            y = start[1] + (end[1] - start[1]) * step // 4
            time.sleep(0.1)
            self.xdotool("mousemove", x, y)
        time.sleep(0.3)
        self.xdotool("mouseup", 1)


def windows_path(path):
    """A Unix path as Wine's programs name it, on the drive of the Unix root."""
    return "Z:" + path.replace("/", "\\")


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.1)


class FakeService:
    def __init__(self, program, folder):
        self.log = os.path.join(folder, "requests.log")
        self.process = subprocess.Popen(
            [program, "--api-key", API_KEY, "--secret-key", SECRET_KEY, "--log", self.log,
             "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        first = self.process.stdout.readline().decode()
        check(first.startswith("listening on "), f"the fake service did not start: {first!r}")
        self.url = "http://127.0.0.1:" + first.split()[-1]

    def configure(self, settings):
        request = urllib.request.Request(self.url + "/__fake/config",
                                         data=json.dumps(settings).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as reply:
            check(json.load(reply).get("ok"), f"the fake refused {settings}")

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as log:
            lines = log.read().split(b"\n")
        # The last piece has no line end yet, or is empty.
        return [json.loads(line) for line in lines[:-1] if line.strip()]

    def paths(self):
        return [request["path"] for request in self.requests()]

    def wait_for_requests(self, count):
        check(wait_for(lambda: len(self.requests()) >= count, TIMEOUT_MS / 1000),
              f"the fake service has {len(self.requests())} requests, expected {count}")

    def uploaded_picture(self, request):
        body = base64.b64decode(request["body_base64"])
        if request["path"].startswith("/rest/2.0/ocr/"):
            form = dict(pair.split("=", 1) for pair in body.decode().split("&"))
            image = urllib.parse.unquote_plus(form["image"])
        else:
            image = json.loads(body)["image"]
        return base64.b64decode(image)

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Program:
    """One copy of quillorn.exe in a program folder of its own, with its settings file beside it."""

    def __init__(self, args, desktop, folder):
        self.args = args
        self.desktop = desktop
        self.folder = folder
        self.program_dir = os.path.join(folder, "program")
        self.settings = os.path.join(self.program_dir, "ZOzoz.ini")
        self.output = os.path.join(folder, "program-output.txt")
        self.process = None
        os.makedirs(self.program_dir, exist_ok=True)
        shutil.copy(args.program, os.path.join(self.program_dir, "quillorn.exe"))

    def env(self):
        return dict(os.environ, QUILLORN_WINE_DISPLAY_FILE=os.path.join(self.desktop.work, "display"))

    def wine(self, *arguments, timeout=120):
        return subprocess.run([self.args.wine_run, self.args.wine64, self.args.prefix, *arguments],
                              env=self.env(), capture_output=True, timeout=timeout)

    def write_settings(self, text):
        with open(self.settings, "wb") as out:
            out.write(text.encode())

    def read_settings(self):
        with open(self.settings, "rb") as settings:
            return settings.read().decode("gbk")

    def settings_value(self, key):
        for line in self.read_settings().splitlines():
            if line.startswith(key + "="):
                return line[len(key) + 1:]
        return None

    def start(self, *arguments):
        # Started from another working directory: the program finds its settings by its own path.
        with open(self.output, "ab") as output:
            self.process = subprocess.Popen(
                [self.args.wine_run, self.args.wine64, self.args.prefix,
                 os.path.join(self.program_dir, "quillorn.exe"), *arguments],
                env=self.env(), cwd=self.desktop.work, stdin=subprocess.DEVNULL, stdout=output,
                stderr=subprocess.STDOUT)
        self.driver("find", TIMEOUT_MS)

    def driver(self, *arguments, expect=0):
        run = self.wine(self.args.driver, *map(str, arguments))
        text = run.stdout.decode("utf-8", "replace")
        if expect is not None:
            check(run.returncode == expect,
                  f"driver {' '.join(map(str, arguments))}: status {run.returncode}, {text!r} "
                  f"{run.stderr.decode('utf-8', 'replace')!r}")
        return text

    def text(self, control):
        return self.driver("get-text", control)

    def wait_text(self, control, expected):
        last = self.driver("wait-text", control, expected, TIMEOUT_MS, expect=None)
        check_equal(last, expected, f"text of control {control}")

    def enabled(self, control):
        return self.driver("state", control).split()[0] == "enabled"

    def visible(self, control):
        return self.driver("state", control).split()[2] == "visible"

    def capture(self, start, end):
        """Frames the region from `start` to `end` of the screen with a real drag."""
        self.show_frozen_screen()
        self.desktop.drag(start, end)
        self.driver("wait-main", TIMEOUT_MS)

    def show_frozen_screen(self):
        self.driver("click", CAPTURE)
        self.driver("wait-capture", TIMEOUT_MS)
        check(wait_for(self.desktop.program_window_covers_screen, TIMEOUT_MS / 1000),
              "the frozen screen is not mapped on the X screen")

    def picture(self):
        """The picture box: ("bitmap", its bitmap) or ("screen", its client area as shown)."""
        path = os.path.join(self.folder, "picture-box.bmp")
        mode = self.driver("picture", windows_path(path)).strip()
        with open(path, "rb") as picture:
            return mode, bmp_pixels(picture.read())

    def check_picture_box(self, start, end):
        """The box shows exactly the region from `start` to `end` of the pattern, at its natural
        size from the top-left corner, and nothing more of the screen beside it."""
        size = (end[0] - start[0], end[1] - start[1])
        problem = "not read"

        def shown():
            nonlocal problem
            mode, (width, height, rows) = self.picture()
            if mode == "bitmap" and (width, height) != size:
                problem = f"a bitmap of {width}x{height}, expected {size}"
                return False
            if width < size[0] or height < size[1]:
                problem = f"a box of {width}x{height}, smaller than {size}"
                return False
            top_left = (size[0], size[1], [row[:size[0]] for row in rows[:size[1]]])
            wrong = region_differences(top_left, *start)
            if wrong:
                problem = f"{len(wrong)} pixels differ from the framed region, first {wrong[:3]}"
                return False
            if mode == "screen" and (
                    (size[0] < width and rows[0][size[0]] == pattern_pixel(end[0], start[1])) or
                    (size[1] < height and rows[size[1]][0] == pattern_pixel(start[0], end[1]))):
                problem = "more of the screen is shown beside the framed region"
                return False
            return True

        check(wait_for(shown, TIMEOUT_MS / 1000), "the picture box: " + problem)

    def close(self, seconds=30):
        """The close box; the exit status, or None when the program has not ended in time."""
        self.driver("close")
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def running(self):
        return self.process is not None and self.process.poll() is None


class Cases:
    def __init__(self, args, desktop, fake, work):
        self.args, self.desktop, self.fake, self.work = args, desktop, fake, work
        self.programs = []

    def prepare_prefix(self):
        """Chinese texts render only with a CJK font: the dialog fonts are replaced by one."""
        marker = self.args.prefix + "-display-fonts"
        if os.path.exists(marker):
            return
        lines = ["REGEDIT4", "", r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
        for name in ("MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma", "SimSun"):
            lines.append(f'"{name}"="Noto Serif CJK SC"')
        reg = os.path.join(self.work, "fonts.reg")
        with open(reg, "w") as out:
            out.write("\r\n".join(lines) + "\r\n")
        program = Program(self.args, self.desktop, os.path.join(self.work, "prefix"))
        if program.wine("regedit", "/S", windows_path(reg)).returncode == 0:
            open(marker, "w").close()

    def program(self, name):
        program = Program(self.args, self.desktop, os.path.join(self.work, name))
        self.programs.append(program)
        return program

    def endpoints(self):
        return f"[endpoints]\r\nbaidu={self.fake.url}\r\npaddle={self.fake.url}\r\n"

    def keyed_program(self, name, api_key=API_KEY, secret_key=SECRET_KEY):
        program = self.program(name)
        program.write_settings(f"[ocr]\r\nAK={api_key}\r\nSK={secret_key}\r\n" + self.endpoints())
        program.start()
        return program

    # First start without a settings file: empty controls, the buttons ask for a picture, the
    # keys are saved (the Secret Key sealed) and read back by the next start.
    def case_first_start_and_settings(self):
        program = self.program("first-start")
        program.start()
        check_equal(program.text(RESULT_BOX), "", "result box at start")
        # Escape and Enter, as real keys, leave the window open and put nothing in the result box,
        # which has the focus at start: the keys typed after them are all it holds.
        window = self.desktop.program_window(lambda width, height: width < WIDTH)
        check(window is not None, "the main window is not mapped on the X screen")
        self.desktop.xdotool("windowfocus", "--sync", window)
        self.desktop.xdotool("key", "Escape", "Return")
        self.desktop.xdotool("type", "esc")
        program.wait_text(RESULT_BOX, "esc")
        program.driver("find", 0)
        check_equal(program.text(API_KEY_EDIT), "", "API Key at start")
        check_equal(program.driver("state", RENEW).split()[:2], ["enabled", "unchecked"],
                    "renew box")
        check_equal(program.wine(self.args.driver, "picture", windows_path(
            os.path.join(program.folder, "none.bmp"))).returncode, 3, "picture box at start")
        for button in (BAIDU, PADDLE):
            program.driver("set-text", RESULT_BOX, "")
            program.driver("click", button)
            program.wait_text(RESULT_BOX, "请先截图")
            check(program.enabled(BAIDU) and program.enabled(PADDLE), "a button stayed disabled")
        check(not os.path.exists(program.settings), "a settings file was made at start")

        program.driver("set-text", RESULT_BOX, "")
        program.driver("set-text", API_KEY_EDIT, API_KEY)
        program.driver("set-text", SECRET_KEY_EDIT, SECRET_KEY)
        program.driver("click", SAVE)
        program.wait_text(RESULT_BOX, "配置已保存")
        # Saving again replaces the note instead of adding another.
        program.driver("click", SAVE)
        program.wait_text(RESULT_BOX, "配置已保存")
        check_equal(program.settings_value("AK"), API_KEY, "AK in the file")
        sealed = program.settings_value("SK")
        check(sealed is not None and sealed.startswith(SEALED) and SECRET_KEY not in sealed,
              f"SK is not sealed: {sealed!r}")
        check_equal(program.close(), 0, "exit status")

        program.start()
        check_equal(program.text(API_KEY_EDIT), API_KEY, "API Key read back")
        check_equal(program.close(), 0, "exit status")

    # The region framed on the screen is what both services receive, byte for byte, and what
    # the picture box shows; both buttons fill the result box; the token is stored sealed, kept,
    # and read back by the next start.
    def case_capture_and_recognition(self):
        self.fake.configure({"mode": "normal", "lines": ["a", "b", "c"]})
        before = len(self.fake.requests())
        program = self.keyed_program("capture")
        start, end = (100, 120), (301, 261)
        program.capture(start, end)

        program.check_picture_box(start, end)

        program.driver("click", BAIDU)
        program.wait_text(RESULT_BOX, "a\r\nb\r\nc\r\n")
        program.driver("wait-enabled", BAIDU, 1, TIMEOUT_MS)
        requests = self.fake.requests()[before:]
        check_equal([r["path"] for r in requests], [TOKEN_PATH, GENERAL_PATH], "requests")
        sent = bmp_pixels(self.fake.uploaded_picture(requests[1]))
        check_equal(sent[:2], (end[0] - start[0], end[1] - start[1]), "size of the picture sent")
        wrong = region_differences(sent, *start)
        check(not wrong, f"{len(wrong)} pixels sent differ from the framed region")
        token = program.settings_value("AT")
        check(token is not None and token.startswith(SEALED) and "24." not in token,
              f"AT is not sealed: {token!r}")

        self.fake.configure({"lines": ["第一行文字", "Second line 2"]})
        program.driver("click", PADDLE)
        program.wait_text(RESULT_BOX, "第一行文字\r\nSecond line 2\r\n")
        requests = self.fake.requests()[before:]
        check_equal(requests[-1]["path"], PADDLE_PATH, "the PaddleHub request")
        wrong = region_differences(bmp_pixels(self.fake.uploaded_picture(requests[-1])), *start)
        check(not wrong, f"{len(wrong)} pixels sent to PaddleHub differ from the framed region")

        # The stored token is used again, by this start and by the next.
        program.driver("wait-enabled", BAIDU, 1, TIMEOUT_MS)
        program.driver("click", BAIDU)
        program.wait_text(RESULT_BOX, "第一行文字\r\nSecond line 2\r\n")
        check_equal(self.fake.paths()[before + 3:], [GENERAL_PATH], "requests of the second run")
        check_equal(program.close(), 0, "exit status")
        program.start()
        program.capture((40, 40), (120, 90))
        program.driver("click", BAIDU)
        program.wait_text(RESULT_BOX, "第一行文字\r\nSecond line 2\r\n")
        check_equal(self.fake.paths()[before + 4:], [GENERAL_PATH], "requests after a restart")
        # With the renew box ticked every run fetches a token.
        program.driver("click", RENEW)
        program.driver("set-text", RESULT_BOX, "")
        program.driver("click", BAIDU)
        program.wait_text(RESULT_BOX, "第一行文字\r\nSecond line 2\r\n")
        check_equal(self.fake.paths()[before + 5:], [TOKEN_PATH, GENERAL_PATH],
                    "requests with the renew box ticked")
        check_equal(program.close(), 0, "exit status")

    # The right button cancels a capture and keeps the picture framed before; a click without a
    # drag frames nothing, and the buttons then ask for a picture again.
    def case_capture_cancelled_or_empty(self):
        program = self.program("capture-ends")
        program.write_settings(self.endpoints())
        program.start()
        start, end = (500, 300), (577, 351)
        program.capture(start, end)
        program.check_picture_box(start, end)
        program.show_frozen_screen()
        self.desktop.click_at((700, 500), 3)
        program.driver("wait-main", TIMEOUT_MS)
        program.check_picture_box(start, end)

        program.show_frozen_screen()
        self.desktop.click_at((700, 500), 1)
        program.driver("wait-main", TIMEOUT_MS)
        check(wait_for(lambda: program.wine(self.args.driver, "picture", windows_path(
            os.path.join(program.folder, "none.bmp"))).returncode == 3, TIMEOUT_MS / 1000),
            "the picture box still shows a picture")
        before = len(self.fake.requests())
        program.driver("click", PADDLE)
        program.wait_text(RESULT_BOX, "请先截图")
        check_equal(len(self.fake.requests()), before, "requests sent")
        check_equal(program.close(), 0, "exit status")

    # During a run both recognition buttons are disabled while capture and save stay usable; they
    # come back with the result.
    def case_buttons_during_a_run(self):
        self.fake.configure({"mode": "slow", "delay_ms": 8000, "lines": ["slow"]})
        program = self.keyed_program("buttons")
        program.capture((40, 40), (120, 90))
        before = len(self.fake.requests())
        program.driver("click", PADDLE)
        # The service holds its reply: the run is under way until it answers.
        self.fake.wait_for_requests(before + 1)
        check(not program.enabled(BAIDU) and not program.enabled(PADDLE),
              "a recognition button is enabled during the run")
        check(program.enabled(CAPTURE) and program.enabled(SAVE),
              "capture or save is disabled during the run")
        check_equal(program.text(RESULT_BOX), "开始识别……", "status text")
        program.wait_text(RESULT_BOX, "slow\r\n")
        program.driver("wait-enabled", BAIDU, 1, TIMEOUT_MS)
        program.driver("wait-enabled", PADDLE, 1, TIMEOUT_MS)
        self.fake.configure({"mode": "normal"})
        check_equal(program.close(), 0, "exit status")

    # Keys the service does not know: the message box says so with the service's reason, titled
    # "信息", while the result box says why; a missing key is asked for before anything is sent.
    def case_token_failure(self):
        self.fake.configure({"mode": "normal"})
        program = self.keyed_program("token-failure", api_key="no-such-key")
        program.capture((40, 40), (120, 90))
        before = len(self.fake.requests())
        program.driver("click", BAIDU)
        check_equal(program.driver("message-box", TIMEOUT_MS),
                    "获取AccessToken失败\nunknown client id", "message box text")
        program.wait_text(RESULT_BOX, "获取AccessToken失败\r\nunknown client id")
        check(program.enabled(BAIDU) and program.enabled(PADDLE),
              "the buttons are not back while the box is open")
        program.driver("close-message-box")
        check(wait_for(lambda: program.wine(self.args.driver, "message-box", "0").returncode != 0,
                       30), "the message box did not close")
        check_equal(self.fake.paths()[before:], [TOKEN_PATH], "requests")

        program.driver("set-text", SECRET_KEY_EDIT, "")
        program.driver("click", BAIDU)
        program.wait_text(RESULT_BOX, "请输入 Secret Key 和 API Key")
        check_equal(self.fake.paths()[before:], [TOKEN_PATH], "requests after the refused click")
        check_equal(program.close(), 0, "exit status")

    # "取消" shows while a run waits, gives the buttons back at once, and the late answer never
    # overwrites what the user sees; the next run works as usual.
    def case_cancel(self):
        self.fake.configure({"mode": "slow", "delay_ms": 6000, "lines": ["late"]})
        program = self.keyed_program("cancel")
        program.capture((40, 40), (120, 90))
        check(not program.visible(CANCEL), "取消 shows before a run")
        before = len(self.fake.requests())
        program.driver("click", PADDLE)
        self.fake.wait_for_requests(before + 1)
        check(program.visible(CANCEL), "取消 does not show during the run")
        program.driver("click", CANCEL)
        program.wait_text(RESULT_BOX, "已取消")
        program.driver("wait-enabled", PADDLE, 1, TIMEOUT_MS)
        check(program.enabled(BAIDU), "the Baidu button is not back")
        check(not program.visible(CANCEL), "取消 still shows after the run")
        # Longer than the service holds its reply: had the run gone on, its lines would be there.
        time.sleep(8)
        check_equal(program.text(RESULT_BOX), "已取消", "result box after the late reply")
        self.fake.configure({"mode": "normal", "lines": ["next"]})
        program.driver("click", PADDLE)
        program.wait_text(RESULT_BOX, "next\r\n")
        check_equal(program.close(), 0, "exit status")

    # A picture file named at start becomes the current image, as if it had been framed: shown in
    # the box and sent pixel for pixel; a file that is no picture is said so.
    def case_picture_file_at_start(self):
        self.fake.configure({"mode": "normal", "lines": ["file"]})
        start, end = (200, 100), (333, 177)
        png = os.path.join(self.work, "region.png")
        subprocess.run(["convert", os.path.join(self.work, "pattern.ppm"), "-crop",
                        f"{end[0] - start[0]}x{end[1] - start[1]}+{start[0]}+{start[1]}",
                        "+repage", png], check=True)
        program = self.program("picture-file")
        program.write_settings(self.endpoints())
        program.start(windows_path(png))
        program.check_picture_box(start, end)
        before = len(self.fake.requests())
        program.driver("click", PADDLE)
        program.wait_text(RESULT_BOX, "file\r\n")
        request = self.fake.requests()[before]
        check_equal(request["path"], PADDLE_PATH, "the request")
        sent = bmp_pixels(self.fake.uploaded_picture(request))
        check_equal(sent[:2], (end[0] - start[0], end[1] - start[1]), "size of the picture sent")
        wrong = region_differences(sent, *start)
        check(not wrong, f"{len(wrong)} pixels sent differ from the picture file")
        check_equal(program.close(), 0, "exit status")

        missing = windows_path(os.path.join(self.work, "missing.png"))
        program.start(missing)
        program.wait_text(RESULT_BOX, "无法打开图片：" + missing)
        check_equal(program.close(), 0, "exit status")

    # A real click on the link hands its address to the desktop's browser (here a script of the
    # test that notes what it was asked to open: nothing reaches the network).
    def case_help_link(self):
        opened = os.path.join(self.work, "opened-urls.txt")
        browser = os.path.join(self.work, "browser.sh")
        with open(browser, "w") as out:
            out.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
        os.chmod(browser, 0o755)
        program = self.program("help-link")
        check_equal(program.wine("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers",
                                 "/d", browser, "/f").returncode, 0, "setting the browser")
        program.start()
        left, top, right, bottom = map(int, program.driver("rect", HELP_LINK).split())
        self.desktop.xdotool("mousemove", left + (right - left) // 4, (top + bottom) // 2)
        time.sleep(0.3)
        self.desktop.xdotool("click", 1)
        def recorded():
            if not os.path.exists(opened):
                return ""
            with open(opened) as urls:
                return urls.read()

        check(wait_for(lambda: recorded().endswith("\n"), TIMEOUT_MS / 1000),
              "the link opened nothing")
        check_equal(recorded(), HELP_URL + "\n", "the address opened")
        check_equal(program.text(RESULT_BOX), "", "result box after the click")
        check_equal(program.close(), 0, "exit status")

    # A save that cannot be made says why, naming the file.
    def case_save_failure(self):
        program = self.program("save-failure")
        os.makedirs(program.settings)
        program.start()
        program.driver("set-text", API_KEY_EDIT, API_KEY)
        program.driver("click", SAVE)
        program.wait_text(RESULT_BOX,
                          f"配置未能保存：配置文件不是普通文件（{windows_path(program.settings)}）")
        check_equal(program.close(), 0, "exit status")

    # Closing while a worker waits for a slow reply ends the program at once.
    def case_close_during_a_slow_reply(self):
        self.fake.configure({"mode": "slow", "delay_ms": 60000})
        program = self.keyed_program("slow-close")
        program.capture((40, 40), (120, 90))
        before = len(self.fake.requests())
        program.driver("click", PADDLE)
        self.fake.wait_for_requests(before + 1)
        began = time.monotonic()
        status = program.close(seconds=20)
        check(status is not None, "the program did not end within 20 seconds of the close")
        check_equal(status, 0, "exit status")
        print(f"ended {time.monotonic() - began:.1f} s after the close, the reply due in 60 s",
              flush=True)
        self.fake.configure({"mode": "normal"})


def stop_wine(args):
    """Ends the prefix's server and every program in it: its desktop process belongs to this
    test's X screen."""
    wineserver = os.path.join(os.path.dirname(args.wine64), "wineserver")
    subprocess.run([wineserver, "-k"], env=dict(os.environ, WINEPREFIX=args.prefix + "-display"),
                   capture_output=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "wine64", "prefix", "program", "driver", "fake-service", "work",
                   "artifacts"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    os.makedirs(args.artifacts, exist_ok=True)

    desktop = Desktop(args, args.work)
    fake = None
    failures = []
    try:
        desktop.start()
        fake = FakeService(args.fake_service, args.work)
        cases = Cases(args, desktop, fake, args.work)
        cases.prepare_prefix()
        names = args.cases or [name[5:] for name in dir(Cases) if name.startswith("case_")]
        for name in names:
            began = time.monotonic()
            try:
                getattr(cases, "case_" + name)()
                print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
            except Exception as error:  # a failed case leaves its evidence, the next one runs
                failures.append(name)
                print(f"FAIL {name}: {error}", flush=True)
                traceback.print_exc()
                desktop.screenshot(os.path.join(args.artifacts, f"quillorn_program_{name}.png"))
            finally:
                if any(program.running() for program in cases.programs):
                    # A program a failed case left running goes with the prefix's server.
                    stop_wine(args)
                for program in cases.programs:
                    if program.running():
                        program.process.kill()
                    if name in failures and os.path.exists(program.output):
                        shutil.copy(program.output, os.path.join(
                            args.artifacts, f"quillorn_program_{name}_output.txt"))
                cases.programs.clear()
    finally:
        if fake is not None:
            fake.stop()
        stop_wine(args)
        desktop.stop()
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
