#!/usr/bin/env bash
# Builds the fuzz targets of the readers of outside input and runs every
# seed (shipped files and the tests' fixtures), the committed corpus and
# every committed reproducer through its target once, under ASan, UBSan and
# the leak check. Fails on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

fuzz_build

mkdir -p "$FUZZ_BUILD/logs"
failed=0
for target in "${FUZZ_TARGETS[@]}"; do
    mapfile -t files < <(fuzz_seeds "$target"; fuzz_corpus_files "$target"; fuzz_reproducers "$target")
    log=$FUZZ_BUILD/logs/$target.replay.log
    fuzz_env "$target" slow
    status=0
    # Given files, libFuzzer runs each once and does not fuzz.
    "$FUZZ_BUILD/bin/$target" "${files[@]}" >"$log" 2>&1 || status=$?
    if [ "$status" != 0 ] || fuzz_reported "$log"; then
        echo "$target: REPORT (exit $status) replaying ${#files[@]} files; log $log" >&2
        tail -n 40 "$log" >&2
        failed=1
    else
        echo "$target: ${#files[@]} files replayed, no report"
    fi
done
exit "$failed"
