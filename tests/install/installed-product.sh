#!/usr/bin/env bash
# Installs only the named components of a build into a scratch DESTDIR, as
# a product that takes some of the packages does.
# Usage: installed-product.sh <build dir> <scratch dir> <component>...
set -euo pipefail
build=$1 scratch=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch"
for component in "$@"; do
    DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr --component "$component" \
        >>"$scratch/install.log"
done
find "$scratch/root" -not -type d | sort
