#!/usr/bin/env python3
"""The demo host's whole scripted tour on a real X server (Xvfb, the xcb
platform): no flow of the plugin may depend on the offscreen platform.

Usage: xdisplay_tour.py <demo binary> <work folder>
"""

import os
import shutil
import sys

# Nothing written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xdisplay import Demo, Failure, Xvfb, run_main  # noqa: E402


def main():
    demo_binary, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    shots = os.path.join(work, "shots")
    os.makedirs(shots)

    with Xvfb(work) as x, Demo(x, demo_binary, ["--language", "en", "--tour", shots], work) as demo:
        code = demo.wait_exit(timeout=900)
        if code != 0 or not demo.log_matches(r"(?m)^tour passed"):
            raise Failure(f"the tour failed on the xcb platform (exit {code})")
    if not any(name.endswith(".png") for name in os.listdir(shots)):
        raise Failure("the tour saved no screenshots on the xcb platform")

    print("tour passed on a real X display")
    return 0


if __name__ == "__main__":
    run_main(main)
