#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzzers and the demo need, when
# any is missing.
set -euo pipefail

packages=(cmake make g++ qtbase5-dev qttools5-dev-tools qttools5-dev fonts-dejavu-core xvfb xauth dbus-daemon modemmanager
    python3-dbus python3-dbusmock clang libclang-rt-14-dev libfuzzer-14-dev libdbus-1-dev pkg-config util-linux
    xdotool imagemagick x11-utils dpkg-dev lintian file fonts-wqy-microhei
    at-spi2-core python3-pyatspi gir1.2-atspi-2.0)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt run (unattended upgrades, a second set-up) may hold the package
# lock for a while: wait for it instead of failing at once.
lock_wait=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock_wait[@]}" update -qq
$sudo apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
