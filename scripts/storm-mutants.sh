#!/usr/bin/env bash
# Keeps the event storm honest: each planted fault in tests/storm/mutants/
# (a sed script against one of the plugin's sources) is applied to a scratch
# copy of the tree, the plugin and the storm are built there, and the storm
# runs at CI's count under a set of seeds. The script fails unless the storm
# passes every seed on the unchanged copy and catches each fault in at least
# STORM_MUTANT_NEED of STORM_MUTANT_SEEDS seeds. A mutant that no longer
# applies (its target gone, its lines not found, more or fewer lines changed
# than its "# changes:" line says) or no longer builds fails the script.
#
#   bash scripts/storm-mutants.sh [SCRATCH]      (default build-mutants)
#
# STORM_MUTANT_EVENTS (2000, the ctest count), STORM_MUTANT_SEEDS (20),
# STORM_MUTANT_NEED (19), STORM_MUTANT_PARALLEL (storms at once, 4: most of
# a storm's time is spent waiting for the fingerprint thread's pacing),
# JOBS (build jobs, 2), STORM_MUTANT_ONLY (a mutant's name: only that one).
# The scratch folder is kept between runs: a second run rebuilds only what
# changed. The real tree is never written to.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scratch=$(realpath -m "${1:-build-mutants}")
events=${STORM_MUTANT_EVENTS:-2000}
seeds=${STORM_MUTANT_SEEDS:-20}
need=${STORM_MUTANT_NEED:-19}
parallel=${STORM_MUTANT_PARALLEL:-4}
jobs=${JOBS:-2}
only=${STORM_MUTANT_ONLY:-}
start=$(date +%s)

die() {
    echo "storm-mutants: $*" >&2
    exit 1
}

case "$scratch" in
"$root" | "$root/src" | "$root/src/"*) die "the scratch folder must not be the tree itself" ;;
esac

mutants=()
for file in tests/storm/mutants/*.sed; do
    name=$(basename "$file" .sed)
    [ -z "$only" ] || [ "$only" = "$name" ] || continue
    mutants+=("$name")
done
[ ${#mutants[@]} -gt 0 ] || die "no mutants in tests/storm/mutants/"

# The scratch copy: the tree's files as they are now (tracked or new, not
# ignored), with their times, so that a second run rebuilds what changed.
mkdir -p "$scratch/tree" "$scratch/logs"
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -C "$scratch/tree" -xf -
# A run cut short may have left a mutated file's object behind: the file's
# restored time would be older than it.
if [ -f "$scratch/mutated-target" ]; then
    touch "$scratch/tree/$(cat "$scratch/mutated-target")"
    rm "$scratch/mutated-target"
fi
if [ ! -f "$scratch/build/CMakeCache.txt" ]; then
    cmake -S "$scratch/tree" -B "$scratch/build" >"$scratch/logs/configure.log" 2>&1 ||
        { tail -n 30 "$scratch/logs/configure.log"; die "the scratch copy does not configure"; }
fi

build() {
    cmake --build "$scratch/build" -j "$jobs" --target tst_EventStorm DeviceMgrUIPlugin \
        >"$scratch/logs/build-$1.log" 2>&1 ||
        { tail -n 40 "$scratch/logs/build-$1.log"; die "$1: the scratch copy does not build"; }
}

# Runs the storm under every seed; prints how many seeds failed.
storms() {
    local label=$1
    rm -f "$scratch/logs/$label".seed-*.log
    seq 1 "$seeds" | xargs -P "$parallel" -I{} bash -c '
        . "$0/build/storm-env.sh"
        STORM_SEED={} STORM_EVENTS="$1" timeout 300 "$0/build/bin/tst_EventStorm" \
            >"$0/logs/$2.seed-{}.log" 2>&1 || echo failed >>"$0/logs/$2.seed-{}.log"' \
        "$scratch" "$events" "$label" || true
    local failed=0
    for seed in $(seq 1 "$seeds"); do
        if ! grep -q "^Totals: .* 0 failed" "$scratch/logs/$label.seed-$seed.log" ||
            grep -q "^failed$" "$scratch/logs/$label.seed-$seed.log"; then
            failed=$((failed + 1))
        fi
    done
    echo "$failed"
}

# Why the storm failed under a seed, in one line.
reason() {
    grep -m1 "event storm: .*(burst after" "$1" | sed 's/.*event storm: //' | cut -c1-140 ||
        grep -m1 -E "^FAIL!|Received signal|ERROR: .*Sanitizer" "$1" | cut -c1-120 || echo "no reason found"
}

# Every mutant must still apply before anything runs.
check_applies() {
    local recipe="tests/storm/mutants/$1.sed"
    target=$(sed -n 's/^# target: //p' "$recipe")
    expected=$(sed -n 's/^# changes: //p' "$recipe")
    [ -n "$target" ] && [ -n "$expected" ] || die "$1: no \"# target:\" or \"# changes:\" line"
    [ -f "$root/$target" ] || die "$1: its target $target is gone"
    sed -f "$recipe" "$root/$target" >"$scratch/mutated" || die "$1: sed refused its script"
    changed=$(diff "$root/$target" "$scratch/mutated" | grep -c '^[<>]' || true)
    [ "$changed" = "$expected" ] ||
        die "$1: no longer applies to $target ($changed changed lines, $expected expected)"
}
for name in "${mutants[@]}"; do
    check_applies "$name"
done

build unchanged
failed=$(storms unchanged)
if [ "$failed" -ne 0 ]; then
    for seed in $(seq 1 "$seeds"); do
        log="$scratch/logs/unchanged.seed-$seed.log"
        grep -q "^Totals: .* 0 failed" "$log" || echo "  seed $seed: $(reason "$log")"
    done
    die "the storm fails on the unchanged tree under $failed of $seeds seeds"
fi
echo "unchanged tree: the storm passes under all $seeds seeds at $events operations"

status=0
for name in "${mutants[@]}"; do
    check_applies "$name"
    echo "$target" >"$scratch/mutated-target"
    cp "$scratch/mutated" "$scratch/tree/$target"
    build "$name"
    caught=$(storms "$name")
    cp -p "$root/$target" "$scratch/tree/$target"
    touch "$scratch/tree/$target"
    rm "$scratch/mutated-target"
    verdict=ok
    [ "$caught" -ge "$need" ] || { verdict="NOT CAUGHT OFTEN ENOUGH (need $need)"; status=1; }
    echo "$name: caught under $caught of $seeds seeds: $verdict"
    for seed in $(seq 1 "$seeds"); do
        log="$scratch/logs/$name.seed-$seed.log"
        if grep -q "^Totals: .* 0 failed" "$log" && ! grep -q "^failed$" "$log"; then
            echo "  seed $seed: passed"
        elif [ "$seed" -le 3 ]; then
            echo "  seed $seed: $(reason "$log")"
        fi
    done
done
# The scratch copy goes back to the unchanged tree for the next run.
build unchanged
echo "storm-mutants: $(($(date +%s) - start)) s"
exit $status
