#!/usr/bin/env bash
# CI's fuzzing: builds the fuzz targets and fuzzes each for FUZZ_CI_TIME
# seconds (default 45), as many at a time as the machine has cores for
# (FUZZ_CI_JOBS, default nproc), each from its committed corpus
# (tests/fuzz/corpus/<target>) and its seeds. The corpus is worked on in a
# copy, so the run leaves the tree as it was unless it finds something: a
# crash, leak, timeout or running out of memory is copied to
# tests/fuzz/reproducers/<target>/ (commit it with the fix) and fails the
# run, as does any sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

FUZZ_CI_TIME=${FUZZ_CI_TIME:-45}
FUZZ_CI_JOBS=${FUZZ_CI_JOBS:-$(nproc)}

fuzz_build

root=$FUZZ_BUILD/ci
rm -rf "$root"
mkdir -p "$root/logs"

run_target() {
    local target=$1
    fuzz_run "$target" "$FUZZ_CI_TIME" "$root/corpus/$target" "$root/seeds/$target" \
        "$root/artifacts/$target" "$root/logs"
}

echo "fuzzing ${#FUZZ_TARGETS[@]} targets for $FUZZ_CI_TIME s each, $FUZZ_CI_JOBS at a time"
started=$(date +%s)
running=0
for target in "${FUZZ_TARGETS[@]}"; do
    if [ "$running" -ge "$FUZZ_CI_JOBS" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$target" &
    running=$((running + 1))
done
wait

failed=0
# corpus: the committed inputs, then the fuzzer's corpus at the end of the run.
printf '%-22s %10s %7s %7s %9s %9s  %s\n' target executions cov ft committed corpus result
for target in "${FUZZ_TARGETS[@]}"; do
    log=$root/logs/$target.log
    status=$(cat "$root/logs/$target.status" 2>/dev/null || echo "no status")
    last=$(grep -aE '^#[0-9]+' "$log" | tail -n 1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(echo "$last" | sed -nE 's/.* cov: ([0-9]+).*/\1/p')
    ft=$(echo "$last" | sed -nE 's/.* ft: ([0-9]+).*/\1/p')
    corp=$(echo "$last" | sed -nE 's/.* corp: ([0-9]+).*/\1/p')
    committed=$(fuzz_corpus_files "$target" | wc -l)
    result=clean
    found=$(find "$root/artifacts/$target" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
    if [ "$status" != 0 ] || [ -n "$found" ] || fuzz_reported "$log"; then
        failed=1
        result="REPORT (exit $status, log $log)"
        if [ -n "$found" ]; then
            mkdir -p "tests/fuzz/reproducers/$target"
            for file in $found; do
                cp "$file" "tests/fuzz/reproducers/$target/"
                result="$result; kept tests/fuzz/reproducers/$target/$(basename "$file")"
            done
        fi
        grep -aE 'ERROR: |runtime error:|SUMMARY: ' "$log" | head -n 5 >&2 || true
    fi
    printf '%-22s %10s %7s %7s %9s %9s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$committed" \
        "${corp:-?}" "$result"
done
echo "fuzzing took $(($(date +%s) - started)) s"
exit "$failed"
