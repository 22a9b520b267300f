#!/usr/bin/env bash
# The Debian packages of a build.
#   packages.sh build <build dir> <out dir>
#       builds them with CPack into <out dir>
#   packages.sh contents <out dir> <package> <expected file list>
#       the package holds exactly the files listed (one per line, as
#       ./usr/...), and no folder but theirs
#   packages.sh lintian <out dir>
#       lintian finds no error in any of them
set -euo pipefail
mode=$1
case "$mode" in
build)
    build=$2 out=$3
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || {
        cat "$out/cpack.log"
        exit 1
    }
    ls "$out"/*.deb
    ;;
contents)
    out=$2 package=$3 expected=$4
    deb=$(ls "$out"/"$package"_*.deb)
    listing=$(dpkg-deb -c "$deb")
    actual_files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
    actual_dirs=$(awk '$1 ~ /^d/ {sub(/\/$/, "", $6); print $6}' <<<"$listing" | sort)
    wanted=$(sort "$expected")
    if [ "$actual_files" != "$wanted" ]; then
        echo "FAIL: $deb does not hold exactly the files of $package"
        diff <(echo "$wanted") <(echo "$actual_files") | sed 's/^</missing:/; s/^>/extra:  /' | grep -v '^[0-9]'
        exit 1
    fi
    # Every folder is one of the files' parents.
    parents=$(for f in $wanted; do
        d=$(dirname "$f")
        while [ "$d" != "." ]; do
            echo "$d"
            d=$(dirname "$d")
        done
    done | sort -u)
    stray=$(comm -23 <(echo "$actual_dirs" | grep -v '^\.$') <(echo "$parents"))
    if [ -n "$stray" ]; then
        echo "FAIL: $deb holds folders no file needs: $stray"
        exit 1
    fi
    echo "$(wc -l <<<"$wanted") files, as listed"
    ;;
lintian)
    out=$2
    report=$(lintian --tag-display-limit 0 "$out"/*.deb 2>&1) || true
    echo "$report"
    if grep -q '^E: ' <<<"$report"; then
        echo "FAIL: lintian reports errors"
        exit 1
    fi
    ;;
*)
    echo "usage: $0 build|contents|lintian ..." >&2
    exit 2
    ;;
esac
