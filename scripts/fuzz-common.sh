# Shared by scripts/fuzz.sh (make fuzz), scripts/fuzz-ci.sh and
# scripts/fuzz-replay.sh: the fuzz targets of the readers of outside input,
# their seeds, corpora and input sizes, their build and the sanitizer
# settings they run under. Sourced from the repository root.

FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_TARGETS=(fuzz_GIDConfig fuzz_ActivationConfig fuzz_LastDevice fuzz_Preset fuzz_HostSettings fuzz_SdkEvents
    fuzz_ModemManager)

# The files each target starts from: what is shipped, then the fixtures of
# the reader's tests. The targets whose input is no file of the product
# start from their committed corpus alone.
fuzz_seeds() {
    case "$1" in
        fuzz_GIDConfig) ls plugins/DeviceMgrUIPlugin/GIDConfig.xml tests/data/gid/*.xml ;;
        fuzz_ActivationConfig) ls plugins/DeviceMgrUIPlugin/active.xml tests/data/activation/*.xml ;;
        fuzz_LastDevice) ls tests/data/lastdevice/*.xml ;;
        fuzz_Preset) ls platform/sdk/presets/*.json tests/data/presets/*.json ;;
        fuzz_HostSettings | fuzz_SdkEvents | fuzz_ModemManager) ;;
        *) echo "unknown fuzz target $1" >&2; return 1 ;;
    esac
}

# The committed, minimised corpus of a target: what the fuzzers found that
# reaches code nothing else in it reaches. `make fuzz` adds to it, CI starts
# from it.
fuzz_corpus() {
    echo "tests/fuzz/corpus/$1"
}

# The longest input a target is given (-max_len).
fuzz_max_len() {
    case "$1" in
        # The file readers refuse a file over 1 MiB: one byte more reaches
        # that refusal.
        fuzz_GIDConfig | fuzz_ActivationConfig | fuzz_LastDevice | fuzz_Preset) echo 1048577 ;;
        # QSettings reads a file of any size, line by line: 64 KiB hold a
        # few thousand lines, and more lines only repeat what they do.
        fuzz_HostSettings) echo 65536 ;;
        # Room for two whole device lists (8,708 bytes each) among other
        # events; a longer input only sends more events of the same kinds.
        fuzz_SdkEvents) echo 20480 ;;
        # A message holds at most 1,024 values; a longer input only sends
        # more messages of the same shapes.
        fuzz_ModemManager) echo 20480 ;;
        *) echo "unknown fuzz target $1" >&2; return 1 ;;
    esac
}

# The options every fuzzing run of target $1 takes.
fuzz_options() {
    local options=(-max_len="$(fuzz_max_len "$1")" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1)
    [ -f "tests/fuzz/$1.dict" ] && options+=(-dict="tests/fuzz/$1.dict")
    printf '%s\n' "${options[@]}"
}

# Files of a target's corpus, one path a line.
fuzz_corpus_files() {
    local dir
    dir=$(fuzz_corpus "$1")
    [ -d "$dir" ] || return 0
    find "$dir" -type f ! -name '.*' | sort
}

# The committed crash and leak inputs of a target, one path a line.
fuzz_reproducers() {
    local dir=tests/fuzz/reproducers/$1
    [ -d "$dir" ] || return 0
    find "$dir" -type f ! -name '.*' ! -name '*.md' | sort
}

# A clang build of its own: the plugin's, the stand-ins' and the ModemManager
# backend's sources under
# ASan and UBSan with the fuzzer's coverage, and the targets.
fuzz_build() {
    if [ ! -f "$FUZZ_BUILD/CMakeCache.txt" ]; then
        cmake -S . -B "$FUZZ_BUILD" -DDEVMGR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    fi
    # Other builds share the machine: at most four compilers at a time.
    local jobs
    jobs=$(nproc)
    [ "$jobs" -le 4 ] || jobs=4
    cmake --build "$FUZZ_BUILD" -j "$jobs" --target fuzz_targets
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

# Fuzzes one target for a number of seconds from the corpus folder given,
# with its seeds copied beside it; finds go to the artifacts folder, the log
# and the exit status to <logs>/<target>.log and .status.
#   fuzz_run TARGET SECONDS CORPUS SEEDS ARTIFACTS LOGS
fuzz_run() {
    local target=$1 seconds=$2 corpus=$3 seeds=$4 artifacts=$5 logs=$6
    mkdir -p "$corpus" "$artifacts" "$logs"
    rm -rf "$seeds"
    mkdir -p "$seeds"
    fuzz_seeds "$target" | while read -r seed; do cp "$seed" "$seeds/"; done
    fuzz_corpus_files "$target" | while read -r file; do cp "$file" "$corpus/"; done
    fuzz_env "$target"
    local options status=0
    mapfile -t options < <(fuzz_options "$target")
    "$FUZZ_BUILD/bin/$target" "${options[@]}" \
        -max_total_time="$seconds" \
        -artifact_prefix="$artifacts/" \
        "$corpus" "$seeds" >"$logs/$target.log" 2>&1 || status=$?
    echo "$status" >"$logs/$target.status"
}
