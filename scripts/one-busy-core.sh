#!/usr/bin/env bash
# Runs a build's test suite with every test pinned to one core beside a busy
# loop on that same core, one test at a time: a test that depends on the
# machine's speed or on a second core fails here.
#   scripts/one-busy-core.sh [BUILD_DIR] [ctest arguments ...]
set -euo pipefail
build=${1:-build}
shift || true

# The first core this process may run on.
core=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
taskset -c "$core" bash -c 'while :; do :; done' &
busy=$!
trap 'kill "$busy" 2>/dev/null || true' EXIT

echo "one busy core: every test on core $core beside a busy loop (pid $busy)"
cd "$build"
taskset -c "$core" ctest --output-on-failure -j 1 --timeout 900 "$@"
