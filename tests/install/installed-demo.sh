#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and runs the installed demo host
# through the tour's first steps: the host starts the installed plugin from
# its install prefix with the installed data files, translations and presets,
# a card is plugged and the plugin's information dialog comes up.
# Usage: installed-demo.sh <build dir> <scratch dir> <libdir>
set -euo pipefail
build=$1 scratch=$2 libdir=$3

rm -rf "$scratch"
mkdir -p "$scratch/xdg-data" "$scratch/xdg-runtime" "$scratch/shots"
chmod 700 "$scratch/xdg-runtime"
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >"$scratch/install.log"

prefix="$scratch/root/usr"
root="$prefix/$libdir/devicemgr"
demo="$prefix/bin/devicemgr_demo"
for f in "$demo" "$root/plugins/libDeviceMgrUIPlugin.so" "$root/libhostfw.so" "$root/liborvasdk.so"; do
    [ -f "$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done

# The build tree stays out of the way: nothing of it may be used.
status=0
XDG_DATA_HOME="$scratch/xdg-data" XDG_RUNTIME_DIR="$scratch/xdg-runtime" QT_QPA_PLATFORM=offscreen \
    "$demo" --tour "$scratch/shots" --tour-steps 4 >"$scratch/demo.log" 2>&1 || status=$?
fail() {
    echo "FAIL: $1"
    cat "$scratch/demo.log"
    exit 1
}
[ "$status" -eq 0 ] || fail "the installed demo exited with $status"
grep -q "^tour passed: 4 steps" "$scratch/demo.log" || fail "the tour's first steps did not pass"
# A tour runs on a copy of the installed plugin data, never on the data itself.
grep -qF "plugin data of $root copied to " "$scratch/demo.log" || fail "the host did not use $root"
grep -qF "loading $root/plugins/libDeviceMgrUIPlugin.so" "$scratch/demo.log" ||
    fail "the host did not load the installed plugin"
grep -qF "translations installed from DeviceMgrUIPlugin_en.qm" "$scratch/demo.log" ||
    fail "the installed translations were not loaded"
if grep -F "$build/" "$scratch/demo.log" | grep -qvF "$scratch/"; then
    fail "the installed demo used the build tree"
fi
ls "$scratch/shots"/*-plug-one-dialog-DeviceMgrUI_dialogInfoDlg.png >/dev/null 2>&1 ||
    fail "no shot of the information dialog"
echo "installed demo passed: $(grep -c '^devicemgr.demo: tour: step' "$scratch/demo.log") steps from $prefix"
