#!/usr/bin/env bash
# Starts the demo host: in a window on a desktop, or as a scripted tour on the
# offscreen platform that saves screenshots where there is no display.
set -euo pipefail
build=${1:-build}
demo="$build/bin/devicemgr_demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
    exec "$demo"
fi
mkdir -p "$build/demo-shots"
QT_QPA_PLATFORM=offscreen exec "$demo" --tour "$build/demo-shots"
