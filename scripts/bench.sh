#!/bin/bash
# make bench: a release build of its own with the benchmarks of bench/, each
# benchmark run in turn, then the build's own cost from a fresh clone, then
# the report (table on stdout, bench.json and latency.png in the build's
# bench/ folder).
#   BENCH_DIR        the build folder (build-bench)
#   BENCH_REPS       repetitions of each benchmark (at least 5)
#   BENCH_BUILD_TIME 0 skips the timed clean build and test run (about
#                    10 minutes on 2 cores)
#   BENCH_CORES      the 2 cores it is pinned to (0,1)
#   BENCH_ENFORCE    1 (default): a missed target fails the run; 0: the
#                    targets are reported only (CI: a shared machine's
#                    timings are not the benchmark's). A benchmark that
#                    cannot measure, a lost or reordered event and an
#                    impossible sample fail the run either way.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${BENCH_DIR:-build-bench}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac

cmake -S . -B "$dir" -DDEVMGR_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake --build "$dir" -j "$jobs" --target benchmarks >/dev/null || { cmake --build "$dir" -j 1 --target benchmarks; exit 1; }

results="$dir/bench/results"
rm -rf "$results"
mkdir -p "$results"
export DEVMGR_BENCH_OUT="$results"
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
trap 'rm -rf "$runtime"' EXIT

failed=0
for bench in bench_event_intake bench_pin_prompt bench_pin_prompt_mm bench_footprint; do
    exe="$dir/bin/$bench"
    [ -x "$exe" ] || continue
    echo "== $bench" >&2
    if ! "$exe"; then
        echo "bench: $bench failed" >&2
        failed=1
    fi
done

# The build's own cost: configure, build and the whole test run from a
# fresh clone of what is committed, on 2 cores.
if [ "${BENCH_BUILD_TIME:-1}" != 0 ]; then
    echo "== clean build and test run on 2 cores" >&2
    clone=$(mktemp -d)
    pin=()
    if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
        pin=(taskset -c "${BENCH_CORES:-0,1}")
    fi
    start=$(date +%s.%N)
    ok=1
    git clone --quiet "$root" "$clone/src" || ok=0
    if [ $ok = 1 ]; then
        (cd "$clone/src" &&
            "${pin[@]}" cmake -S . -B build >/dev/null &&
            "${pin[@]}" cmake --build build -j 2 >/dev/null &&
            cd build && "${pin[@]}" ctest -j 2 --timeout 600 >"$clone/ctest.log" 2>&1) || ok=0
    fi
    end=$(date +%s.%N)
    seconds=$(python3 -c "print(round($end - $start, 1))")
    if [ $ok = 1 ]; then
        cat >"$results/bench_build.json" <<JSON
{"benchmarks": [{"name": "Clean configure, build and test run, 2 cores", "unit": "s",
  "compare": "value", "target": 600, "floor": [], "plugin": [$seconds],
  "details": {"commit": "$(git rev-parse --short HEAD)", "cores": "${pin[*]:-all}"}}]}
JSON
    else
        echo "bench: the clean build or its test run failed; see $clone/ctest.log" >&2
        failed=1
    fi
    [ $ok = 1 ] && rm -rf "$clone"
fi

export BENCH_ENFORCE=${BENCH_ENFORCE:-1}
"$dir/bin/bench_report" || failed=1
exit $failed
