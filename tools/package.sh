#!/usr/bin/env bash
# Builds the Debian package of the program: tovivpn_<version>_<arch>.deb in the output
# folder (default build/package). Usage: tools/package.sh [output folder]
# Needs the package's Build-Depends (`sudo apt-get build-dep ./` installs them) and
# debhelper; the build runs the package's own tests unless DEB_BUILD_OPTIONS=nocheck.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$top/build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# dpkg-buildpackage builds inside the source tree and writes the package beside it, so it
# works on a copy at a fixed place (which also lets ccache find its earlier work).
source_dir=$out/source/tovivpn
rm -rf "$out/source"
mkdir -p "$source_dir"
tar -C "$top" --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
    --exclude=./debian/tovivpn --exclude=./debian/.debhelper -cf - . | tar -C "$source_dir" -xf -

options=()
if command -v ccache >/dev/null; then
    options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # debhelper gives the build a home of its own, so the cache is named outright.
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR CCACHE_BASEDIR=$source_dir CCACHE_NOHASHDIR=true
fi
# Each line of the log carries the time, so a slow step shows.
(cd "$source_dir" &&
    TOVIVPN_CMAKE_OPTIONS="${options[*]}" \
        DEB_BUILD_OPTIONS="parallel=${JOBS:-2} ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc 2>&1 |
    while IFS= read -r line; do printf '%(%T)T %s\n' -1 "$line"; done >"$out/build.log"
    exit "${PIPESTATUS[0]}") || {
    tail -40 "$out/build.log" >&2
    exit 1
}
rm -f "$out"/tovivpn_*.deb
mv "$out"/source/tovivpn_*.deb "$out"/
ls "$out"/tovivpn_*.deb
