"""A private X server (Xvfb) for one test, the demo host running on it, and the
X tools that drive and watch it: xdotool for windows, keys and clicks,
ImageMagick for screenshots. Every wait polls a condition with a deadline."""

import json
import os
import re
import select
import subprocess
import sys
import time

POLL_INTERVAL = 0.1


class Failure(Exception):
    pass


def poll(condition, timeout, message):
    """Returns the first true value of condition() within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{message} (waited {timeout} s)")
        time.sleep(POLL_INTERVAL)


def run_main(main):
    """Runs a test's main(): its return code, or 1 with the failure said."""
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)


def make_pin_preset(source_dir, target_dir, pin):
    """One preset only, a card that asks for its PIN (`pin`, 3 attempts), so
    that the panel's preset chooser offers it as its second entry."""
    with open(os.path.join(source_dir, "pin-required.json"), encoding="utf-8") as f:
        card = json.load(f)
    card["pin"] = pin
    card["pinAttempts"] = 3
    os.makedirs(target_dir, exist_ok=True)
    with open(os.path.join(target_dir, "pin-required.json"), "w", encoding="utf-8") as f:
        json.dump(card, f)


def run(args, stdin_text=None):
    return subprocess.run(args, input=stdin_text, capture_output=True, text=True, env=os.environ.copy())


class Xvfb:
    """Xvfb on a display number it picks itself (-displayfd), so that tests
    running side by side never meet on one display; its screen saver is off,
    so that a long run is never shot on a blanked screen."""

    def __init__(self, work, width=1600, height=1200):
        self.work = work
        self.width = width
        self.height = height
        self.process = None
        self.display = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(self.work, "xvfb.log"), "w")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset", "-s", "0"],
            pass_fds=(write_end,), stdout=self.log, stderr=subprocess.STDOUT)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 60
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(left, 0))
            if not ready or self.process.poll() is not None:
                os.close(read_end)
                raise Failure("Xvfb did not start (see xvfb.log)")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("Xvfb gave no display number (see xvfb.log)")
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display
        return self

    def __exit__(self, *exc):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return False

    # --- windows ---------------------------------------------------------

    def windows_named(self, title):
        result = run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"])
        return [int(w) for w in result.stdout.split()]

    def wait_window(self, title, timeout):
        return poll(lambda: (self.windows_named(title) or [None])[0], timeout,
                    f'no window "{title}" appeared')

    def window_exists(self, window):
        """Whether the window is still mapped (a closed dialog is hidden or gone)."""
        result = run(["xwininfo", "-id", str(window)])
        return result.returncode == 0 and "IsViewable" in result.stdout

    def geometry(self, window):
        result = run(["xdotool", "getwindowgeometry", "--shell", str(window)])
        values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
        try:
            return {"x": int(values["X"]), "y": int(values["Y"]),
                    "w": int(values["WIDTH"]), "h": int(values["HEIGHT"])}
        except KeyError:
            raise Failure(f"no geometry for window {window}: {result.stderr.strip()}")

    # --- input -----------------------------------------------------------

    def focus(self, window):
        # There is no window manager: give the window the keyboard as a
        # person's click on its title bar would.
        result = run(["xdotool", "windowfocus", "--sync", str(window)])
        if result.returncode != 0:
            raise Failure(f"could not focus window {window}: {result.stderr.strip()}")

    def click(self, window, x, y):
        for args in (["mousemove", "--sync", "--window", str(window), str(x), str(y)], ["click", "1"]):
            result = run(["xdotool", *args])
            if result.returncode != 0:
                raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")

    def key(self, *keys):
        result = run(["xdotool", "key", "--delay", "50", *keys])
        if result.returncode != 0:
            raise Failure(f"xdotool key {' '.join(keys)} failed: {result.stderr.strip()}")

    def type_secret(self, text):
        # Through standard input: the code is on no command line and in no log.
        result = run(["xdotool", "type", "--delay", "50", "--file", "-"], stdin_text=text)
        if result.returncode != 0:
            raise Failure("xdotool could not type the code")

    # --- screenshots -----------------------------------------------------

    def screenshot(self, path):
        result = run(["import", "-window", "root", path])
        if result.returncode != 0:
            raise Failure(f"import failed: {result.stderr.strip()}")

    def region_stats(self, path, geo):
        """Width, height, number of colours and deviation of a region of a shot."""
        region = f"{path}[{geo['w']}x{geo['h']}+{geo['x']}+{geo['y']}]"
        result = run(["identify", "-format", "%w %h %k %[fx:standard_deviation]", region])
        if result.returncode != 0:
            raise Failure(f"identify failed: {result.stderr.strip()}")
        width, height, colours, deviation = result.stdout.split()
        return int(width), int(height), int(colours), float(deviation)


class Demo:
    """The demo host on the X server, on the xcb platform; its output (the
    host's log) goes to a file the test reads."""

    def __init__(self, x, binary, args, work):
        self.x = x
        self.binary = binary
        self.args = args
        self.log_path = os.path.join(work, "demo.log")
        self.process = None

    def __enter__(self):
        env = os.environ.copy()
        env["QT_QPA_PLATFORM"] = "xcb"
        env["DISPLAY"] = self.x.display
        # Widgets need no OpenGL; without the GLX integration the X client
        # loads no Mesa driver, whose own allocations a leak checker reports.
        env["QT_XCB_GL_INTEGRATION"] = "none"
        env.pop("WAYLAND_DISPLAY", None)
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([self.binary, *self.args], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        return self

    def __exit__(self, exc_type, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        if exc_type is not None:
            tail = self.log_text().splitlines()[-40:]
            print("--- last lines of the demo host's log ---\n" + "\n".join(tail))
        return False

    def log_text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def log_matches(self, pattern):
        return re.search(pattern, self.log_text()) is not None

    def wait_log(self, pattern, timeout):
        poll(lambda: self.log_matches(pattern) or self.exited(), timeout,
             f"the host's log never showed /{pattern}/")
        if not self.log_matches(pattern):
            raise Failure(f"the demo host exited ({self.process.returncode}) before its log showed /{pattern}/")

    def exited(self):
        return self.process.poll() is not None

    def wait_exit(self, timeout):
        poll(self.exited, timeout, "the demo host did not exit")
        return self.process.returncode
