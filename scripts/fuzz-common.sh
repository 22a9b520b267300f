# Shared by scripts/fuzz.sh (make fuzz) and scripts/fuzz-replay.sh: the
# fuzz targets of the file readers, their seeds, their build and the
# sanitizer settings they run under. Sourced from the repository root.

FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_TARGETS=(fuzz_GIDConfig fuzz_ActivationConfig fuzz_LastDevice fuzz_Preset)

# The files each target starts from: what is shipped, then the fixtures of
# the reader's tests.
fuzz_seeds() {
    case "$1" in
        fuzz_GIDConfig) ls plugins/DeviceMgrUIPlugin/GIDConfig.xml tests/data/gid/*.xml ;;
        fuzz_ActivationConfig) ls plugins/DeviceMgrUIPlugin/active.xml tests/data/activation/*.xml ;;
        fuzz_LastDevice) ls tests/data/lastdevice/*.xml ;;
        fuzz_Preset) ls platform/sdk/presets/*.json tests/data/presets/*.json ;;
        *) echo "unknown fuzz target $1" >&2; return 1 ;;
    esac
}

# The committed crash and leak inputs of a target, one path a line.
fuzz_reproducers() {
    local dir=tests/fuzz/reproducers/$1
    [ -d "$dir" ] || return 0
    find "$dir" -type f ! -name '.*' ! -name '*.md' | sort
}

# A clang build of its own: the plugin's and the stand-ins' sources under
# ASan and UBSan with the fuzzer's coverage, and the targets.
fuzz_build() {
    if [ ! -f "$FUZZ_BUILD/CMakeCache.txt" ]; then
        cmake -S . -B "$FUZZ_BUILD" -DDEVMGR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    fi
    cmake --build "$FUZZ_BUILD" -j "$(nproc)" --target fuzz_targets
}

# Sanitizer settings of a run of target $1.
fuzz_env() {
    # Qt is built without frame pointers: only the slow unwinder sees the
    # Qt call that the leak suppression names. It costs the JSON target a
    # factor of five in speed; the XML targets need no suppression.
    local unwind=1
    if [ "$1" = fuzz_Preset ] || [ "${2:-}" = slow ]; then
        unwind=0
    fi
    export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=$unwind"
    export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # Each input is written to a file the reader opens: in memory if we can.
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        export TMPDIR=/dev/shm
    fi
}

# True when a run's output holds a sanitizer or fuzzer report.
fuzz_reported() {
    grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$1"
}
