#!/usr/bin/env python3
"""What a screen reader hears of the codes a user types, through the real
accessibility stack: the demo host on a real X server with Qt's AT-SPI bridge
on, the at-spi2-core bus and registry on a private session bus, and a client
in a process of its own (atspi_listener.py) recording every event of the
session. The user types a wrong and then the right PIN into the verify-PIN
dialog, and three codes into the change-PIN dialog before closing it with
Escape. The events must show the typing (the entries' text-changed events
arrive) and carry no typed character: no digit in any text of an event from
a code entry, and no code in any event, name or description at all.

Usage: xdisplay_atspi_codes.py <demo binary> <presets folder> <work folder>
"""

import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from xdisplay import Demo, Failure, Xvfb, make_pin_preset, poll, run_main  # noqa: E402

RIGHT_PIN = "58192736"
WRONG_PIN = "40617395"
NEW_PIN = "61829304"
CODES = (RIGHT_PIN, WRONG_PIN, NEW_PIN)

MAIN_TITLE = "Device manager demo host"


class SessionBus:
    """A private session bus (dbus-daemon) with the at-spi2-core bus launcher
    on it, so that the accessibility bus is this test's alone."""

    def __init__(self, work):
        self.work = work
        self.daemon = None
        self.launcher = None

    def __enter__(self):
        self.log = open(os.path.join(self.work, "buses.log"), "w")
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=self.log, text=True)
        address = self.daemon.stdout.readline().strip()
        if not address:
            raise Failure("the session bus did not start (see buses.log)")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        self.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         stdout=self.log, stderr=subprocess.STDOUT)

        def bus_ready():
            result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"], capture_output=True)
            return result.returncode == 0
        poll(bus_ready, 30, "the accessibility bus did not start")
        return self

    def __exit__(self, *exc):
        for process in (self.launcher, self.daemon):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.log.close()
        return False


class Listener:
    """The screen reader's stand-in: atspi_listener.py in a process of its own."""

    def __init__(self, work):
        self.path = os.path.join(work, "events.jsonl")
        self.process = None

    def __enter__(self):
        self.log = open(self.path + ".log", "w")
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "atspi_listener.py"), self.path],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        poll(lambda: self.records() and self.records()[0].get("ready"), 30, "the listener did not start")
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return False

    def records(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except (FileNotFoundError, json.JSONDecodeError):
            return []

    def count(self, predicate):
        return sum(1 for record in self.records() if predicate(record))


def is_code_entry_text_event(record):
    return record.get("role") == "password text" and record.get("type", "").startswith("object:text-changed")


def type_code(x, listener, window, code):
    """Types the code into the focused entry and waits until the listener has
    heard a text-changed event for each character."""
    before = listener.count(is_code_entry_text_event)
    x.focus(window)
    x.type_secret(code)
    poll(lambda: listener.count(is_code_entry_text_event) >= before + len(code), 30,
         "the listener heard no text-changed event of a code entry for each typed digit")


def main():
    demo_binary, presets_source, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    presets = os.path.join(work, "presets")
    make_pin_preset(presets_source, presets, RIGHT_PIN)

    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    os.environ.pop("NO_AT_BRIDGE", None)
    args = ["--language", "en", "--presets", presets]
    with Xvfb(work) as x, SessionBus(work), Listener(work) as listener, Demo(x, demo_binary, args, work) as demo:
        main_window = x.wait_window(MAIN_TITLE, timeout=60)
        demo.wait_log(r"Notify\(258 NTF_FRAME_SHOWN\)", timeout=60)
        x.click(main_window, 200, 300)
        x.key("Tab")
        x.key("Down", "Tab", "Tab", "Tab", "space")

        dialog = x.wait_window("Verify PIN", timeout=60)
        type_code(x, listener, dialog, WRONG_PIN)
        x.key("Return")
        box = x.wait_window("Notice", timeout=30)
        x.focus(box)
        x.key("Return")
        poll(lambda: not x.window_exists(box), 30, "the wrong-PIN box stayed open")
        type_code(x, listener, dialog, RIGHT_PIN)
        x.key("Return")
        poll(lambda: not x.window_exists(dialog), 30, "the verify-PIN dialog stayed open after the right PIN")
        demo.wait_log(r"plugin\s+578 NTF_DEVMGR_SIM_READY", timeout=30)

        # The change-PIN dialog from the host's menu: the fifth entry of
        # "Device manager" (the menu opens on the first). Old, new and confirmed PIN, then Escape.
        x.focus(main_window)
        x.key("alt+d")
        x.key("Down", "Down", "Down", "Down", "Return")
        change = x.wait_window("Change PIN", timeout=30)
        type_code(x, listener, change, RIGHT_PIN)
        x.key("Tab")
        type_code(x, listener, change, NEW_PIN)
        x.key("Tab")
        type_code(x, listener, change, NEW_PIN)
        cleared = listener.count(lambda r: r.get("role") == "password text" and r.get("type") ==
                                 "object:text-changed:delete")
        x.key("Escape")
        poll(lambda: not x.window_exists(change), 30, "the change-PIN dialog stayed open after Escape")
        # Give the bridge time to pass on what the closing sent: the entries
        # are emptied as the dialog hides.
        poll(lambda: listener.count(lambda r: r.get("role") == "password text" and r.get("type") ==
                                    "object:text-changed:delete") > cleared, 30,
             "the listener heard no code entry emptied as the change-PIN dialog closed")

        x.focus(main_window)
        x.key("alt+h")
        x.key("q")
        code = demo.wait_exit(timeout=60)
        if code != 0:
            raise Failure(f"the demo host exited with {code}")

    records = listener.records()
    heard = [r for r in records if is_code_entry_text_event(r)]
    print(f"{len(records)} events heard, {len(heard)} text changes of code entries")
    faults = []
    for record in records:
        texts = [str(record.get(k, "")) for k in ("data", "name", "description")]
        # The simulator panel shows the simulated card's own codes (its
        # "Codes:" line), as a card's letter would: not a code anybody typed.
        if any("Codes: " in text for text in texts):
            continue
        if any(code in text for code in CODES for text in texts):
            faults.append(f"a typed code in a {record.get('type')} event of a {record.get('role')}")
        if is_code_entry_text_event(record) and any(c.isdigit() for c in record.get("data", "")):
            faults.append(f"a typed digit in a {record.get('type')} event of a code entry")
    if faults:
        raise Failure("; ".join(sorted(set(faults))))
    print("no code reached an accessibility event")
    return 0


if __name__ == "__main__":
    run_main(main)
