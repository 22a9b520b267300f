#!/usr/bin/env bash
# make fuzz: builds the fuzz targets of the readers of outside input and
# runs each for FUZZ_TIME seconds (default 600), FUZZ_PARALLEL targets at a
# time (default 4). Each target works in $FUZZ_BUILD/corpus/<target>,
# starting from its committed corpus (tests/fuzz/corpus/<target>), what it
# found in earlier runs and its seeds; at the end what it found is merged
# into the committed corpus, which is minimised again (only inputs that
# reach code no other one reaches stay): commit the change. A crash, leak or
# timeout is copied to tests/fuzz/reproducers/<target>/ for committing.
# Fails when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz-common.sh

FUZZ_TIME=${FUZZ_TIME:-600}
FUZZ_PARALLEL=${FUZZ_PARALLEL:-4}

fuzz_build

run_target() {
    local target=$1
    local root=$FUZZ_BUILD status
    fuzz_run "$target" "$FUZZ_TIME" "$root/corpus/$target" "$root/seeds/$target" \
        "$root/artifacts/$target" "$root/logs"
    status=$(cat "$root/logs/$target.status")
    [ "$status" = 0 ] || return 0
    # The committed corpus again, minimised over all that was found.
    local committed merged=$root/merged/$target
    committed=$(fuzz_corpus "$target")
    rm -rf "$merged"
    mkdir -p "$merged" "$committed"
    if "$root/bin/$target" -merge=1 -max_len="$(fuzz_max_len "$target")" "$merged" \
        "$committed" "$root/corpus/$target" >"$root/logs/$target.merge.log" 2>&1; then
        find "$committed" -type f -delete
        cp "$merged"/* "$committed/" 2>/dev/null || true
    fi
}

echo "fuzzing ${FUZZ_TARGETS[*]} for $FUZZ_TIME s each, $FUZZ_PARALLEL at a time"
running=0
for target in "${FUZZ_TARGETS[@]}"; do
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$FUZZ_PARALLEL" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

failed=0
printf '%-22s %12s %8s %8s %8s  %s\n' target executions cov ft corpus result
for target in "${FUZZ_TARGETS[@]}"; do
    log=$FUZZ_BUILD/logs/$target.log
    status=$(cat "$FUZZ_BUILD/logs/$target.status" 2>/dev/null || echo "no status")
    # The last status line: "#<runs> DONE cov: <n> ft: <n> corp: <units>/<size> ...".
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$runs" ] || runs=$(echo "$last" | sed -E 's/^#([0-9]+).*/\1/')
    cov=$(echo "$last" | sed -nE 's/.* cov: ([0-9]+).*/\1/p')
    ft=$(echo "$last" | sed -nE 's/.* ft: ([0-9]+).*/\1/p')
    corp=$(echo "$last" | sed -nE 's/.* corp: ([0-9]+).*/\1/p')
    result=clean
    found=$(find "$FUZZ_BUILD/artifacts/$target" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
    if [ "$status" != 0 ] || [ -n "$found" ] || fuzz_reported "$log"; then
        failed=1
        result="REPORT (exit $status, log $log)"
        if [ -n "$found" ]; then
            mkdir -p "tests/fuzz/reproducers/$target"
            for file in $found; do
                cp "$file" "tests/fuzz/reproducers/$target/"
                rm -f "$file"
                result="$result; kept tests/fuzz/reproducers/$target/$(basename "$file")"
            done
        fi
    fi
    printf '%-22s %12s %8s %8s %8s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
exit "$failed"
