#!/usr/bin/env python3
"""The demo host on a real X server (Xvfb, the xcb platform), driven by real X
input events as a person at the keyboard and mouse drives it.

A card that asks for its PIN is plugged from the simulator panel by keyboard;
the verify-PIN dialog must appear as a window of its own, be painted (checked
on a screenshot of the screen), take a wrong PIN with a message box that is
answered by keyboard, then the right PIN, close, and let the host hear that the
SIM is ready. The host is then quit from its menu by keyboard.

Usage: xdisplay_pin_flow.py <demo binary> <presets folder> <work folder>
"""

import os
import shutil
import sys

# Nothing written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdisplay import Demo, Failure, Xvfb, make_pin_preset, poll, run_main  # noqa: E402

# Codes of the card made for this test. They are typed through xdotool's
# standard input, so they never appear on a command line, and the test checks
# that the host's log never shows them either.
RIGHT_PIN = "58192736"
WRONG_PIN = "40617395"

MAIN_TITLE = "Device manager demo host"
PIN_TITLE = "Verify PIN"
BOX_TITLE = "Notice"
# The verify-PIN dialog's size at the default font; it may grow to fit its
# text, never shrink.
PIN_MIN_SIZE = (320, 170)


def check_painted(x, shot, window, what):
    """The window's region of a whole-screen shot has its size and is not blank."""
    geo = x.geometry(window)
    if geo["x"] < 0 or geo["y"] < 0 or geo["x"] + geo["w"] > x.width or geo["y"] + geo["h"] > x.height:
        raise Failure(f"{what} lies partly off the screen: {geo}")
    x.screenshot(shot)
    width, height, colours, deviation = x.region_stats(shot, geo)
    if (width, height) != (geo["w"], geo["h"]):
        raise Failure(f"{what}: screenshot region is {width}x{height}, window {geo['w']}x{geo['h']}")
    # A blank or unpainted window is one flat colour; a dialog with its text,
    # entry and buttons has the anti-aliased shades of its glyphs.
    if colours < 16 or deviation < 0.02:
        raise Failure(f"{what} looks blank on the screen ({colours} colours, deviation {deviation:.3f})")
    print(f"{what}: {width}x{height} at {geo['x']},{geo['y']}, {colours} colours, deviation {deviation:.3f}")
    return geo


def main():
    demo_binary, presets_source, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    presets = os.path.join(work, "presets")
    make_pin_preset(presets_source, presets, RIGHT_PIN)

    # English whatever the host's language setting says: the test finds the
    # dialogs by their English titles.
    args = ["--language", "en", "--presets", presets]
    with Xvfb(work) as x, Demo(x, demo_binary, args, work) as demo:
        main_window = x.wait_window(MAIN_TITLE, timeout=60)
        demo.wait_log(r"Notify\(258 NTF_FRAME_SHOWN\)", timeout=60)

        # Into the host's log pane, then along the panel by keyboard: the
        # preset chooser, its one preset, past name and port to "Plug in".
        x.click(main_window, 200, 300)
        x.key("Tab")
        x.key("Down", "Tab", "Tab", "Tab", "space")
        demo.wait_log(r'sim\s+plug in "Orva Mobile A20"', timeout=30)

        dialog = x.wait_window(PIN_TITLE, timeout=60)
        geo = check_painted(x, os.path.join(work, "verify-pin.png"), dialog, "the verify-PIN dialog")
        if geo["w"] < PIN_MIN_SIZE[0] or geo["h"] < PIN_MIN_SIZE[1]:
            raise Failure(f"the verify-PIN dialog is {geo['w']}x{geo['h']}, smaller than {PIN_MIN_SIZE}")

        # A wrong PIN: the plugin says so in a box of its own; Enter closes it
        # and the dialog asks again.
        x.focus(dialog)
        x.type_secret(WRONG_PIN)
        x.key("Return")
        box = x.wait_window(BOX_TITLE, timeout=30)
        check_painted(x, os.path.join(work, "wrong-pin-box.png"), box, "the wrong-PIN box")
        x.focus(box)
        x.key("Return")
        poll(lambda: not x.window_exists(box), 30, "the wrong-PIN box stayed open after Enter")
        if not x.window_exists(dialog):
            raise Failure("the verify-PIN dialog closed after a wrong PIN with attempts left")

        x.focus(dialog)
        x.type_secret(RIGHT_PIN)
        x.key("Return")
        poll(lambda: not x.window_exists(dialog), 30, "the verify-PIN dialog stayed open after the right PIN")
        demo.wait_log(r"plugin\s+578 NTF_DEVMGR_SIM_READY", timeout=30)

        # Quit from the host's menu, as a person would: Alt+H, Q.
        x.focus(main_window)
        x.key("alt+h")
        x.key("q")
        code = demo.wait_exit(timeout=60)
        if code != 0:
            raise Failure(f"the demo host exited with {code}")
        demo.wait_log(r"host\s+plugin unloaded", timeout=1)

        for secret in (RIGHT_PIN, WRONG_PIN):
            if secret in demo.log_text():
                raise Failure("a typed PIN appears in the host's log")

    print("real display PIN flow passed")
    return 0


if __name__ == "__main__":
    run_main(main)
