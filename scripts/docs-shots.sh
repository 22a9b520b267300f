#!/usr/bin/env bash
# Regenerates the README's screenshots in docs/ from the demo's headless tour:
#   bash scripts/docs-shots.sh [build-dir]
# The tour saves every step's windows; this keeps one picture of each main
# dialog, found by its step and window name (the step numbers may move).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
if ! QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="devicemgr.*.debug=false" \
    "$build/bin/devicemgr_demo" --tour "$shots" >"$shots/tour.log" 2>&1; then
    tail -n 30 "$shots/tour.log"
    echo "docs-shots: the tour failed" >&2
    exit 1
fi

# docs name <- the tour's picture (without its step number)
pictures=(
    "main-window.png host-started-window.png"
    "chooser.png plug-three-dialog-ChooseDevice_ExtendedDlg.png"
    "verify-pin.png pin-at-start-dialog-DeviceMgrUI_VerifyPINDlg.png"
    "wrong-pin.png wrong-pin-1-dialog-*-QMessageBox.png"
    "puk.png pin-blocked-puk-dialog-dialog-DeviceMgrUI_dialogPUKDlg.png"
    "enable-pin.png enable-pin-menu-dialog-DeviceMgrUI_m_pdialogPINDlg.png"
    "change-pin.png change-pin-menu-dialog-DeviceMgrUI_dialogModifyDlg.png"
    "network-unlock.png network-lock-dialog-DeviceMgrUI_m_pdialogPINDlg.png"
    "fingerprint-lock.png fingerprint-lock-dialog-DeviceMgrUI_fplockInfoDlg.png"
    "activation-selection.png activation-selection-page-dialog-DeviceMgrUIPlugin_ActivationDlg.png"
    "activation-numbers.png activation-numbers-page-dialog-DeviceMgrUIPlugin_ActivationDlg.png"
    "activation-subsidy-lock.png activation-subsidy-lock-page-dialog-DeviceMgrUIPlugin_ActivationDlg.png"
)
mkdir -p docs
for entry in "${pictures[@]}"; do
    name=${entry%% *}
    pattern=${entry#* }
    found=$(ls "$shots"/[0-9]*-$pattern 2>/dev/null | head -n 1 || true)
    if [ -z "$found" ]; then
        echo "docs-shots: the tour saved no $pattern" >&2
        exit 1
    fi
    cp "$found" "docs/$name"
done
echo "docs-shots: ${#pictures[@]} pictures written to docs/"
