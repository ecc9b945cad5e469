#!/usr/bin/env bash
# Checks a built package: lintian without errors; the installed files; the desktop entry
# and AppStream metainfo valid; every QML module the documents import, and every QML
# plugin the running program loads, provided by a package it depends on; and the
# installed program, unpacked into a throwaway root, connecting to the development daemon
# through its command line.
# Usage: tools/package-check.sh PACKAGE.deb DEVELOPMENT-DAEMON
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
devdaemon=$2
root=$(mktemp -d)
daemon_pid=
cleanup() {
    [ -x "$root/install/usr/bin/tovivpn" ] && env "${environment[@]}" \
        "$root/install/usr/bin/tovivpn" --quit >/dev/null 2>&1 || true
    [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    rm -rf "$root"
}
environment=()
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

echo "== files"
dpkg-deb -x "$deb" "$root/install"
for file in usr/bin/tovivpn usr/share/applications/tovivpn.desktop \
    usr/share/icons/hicolor/scalable/apps/tovivpn.svg \
    usr/share/icons/hicolor/256x256/apps/tovivpn.png usr/share/man/man1/tovivpn.1.gz \
    usr/share/metainfo/com.tovivpn.ToviVPN.metainfo.xml usr/share/doc/tovivpn/copyright \
    usr/share/bash-completion/completions/tovivpn usr/share/zsh/vendor-completions/_tovivpn \
    usr/share/fish/vendor_completions.d/tovivpn.fish; do
    [ -f "$root/install/$file" ] || fail "missing /$file"
done
if find "$root/install" -name '*devdaemon*' | grep -q .; then
    fail "the package ships the development daemon"
fi
# The program links only the system's libraries: a run path would only widen the search.
if readelf -d "$root/install/usr/bin/tovivpn" | grep -qE 'RUNPATH|RPATH'; then
    fail "/usr/bin/tovivpn carries a run path: $(readelf -d "$root/install/usr/bin/tovivpn" |
        grep -E 'RUNPATH|RPATH')"
fi
# Anything from the build machine's folders in the program makes two builds differ.
if grep -q "$(dirname "$deb")" "$root/install/usr/bin/tovivpn"; then
    fail "/usr/bin/tovivpn holds the build folder"
fi
[[ " $(dpkg-deb -f "$deb" Recommends | tr -d ',') " == *" qt6-wayland "* ]] ||
    fail "qt6-wayland is not recommended"
desktop-file-validate "$root/install/usr/share/applications/tovivpn.desktop" ||
    fail "desktop entry"
appstreamcli validate --no-net "$root/install/usr/share/metainfo/com.tovivpn.ToviVPN.metainfo.xml" ||
    fail "AppStream metainfo"
version=$(dpkg-deb -f "$deb" Version)
grep -q "project(ToviVPN VERSION $version " "$top/CMakeLists.txt" ||
    fail "package version $version differs from the program's"

echo "== QML modules"
depends=" $(dpkg-deb -f "$deb" Depends | sed -E 's/\([^)]*\)//g; s/[,|]/ /g' | tr -s ' ') "
qml_root=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/qml
provided_by() { # file: the package that owns it
    dpkg -S "$1" 2>/dev/null | head -1 | cut -d: -f1
}
# The documents' imports, and the control style that start-up sets in code; the documents'
# own modules (com.tovivpn.*) are built into the program.
modules=$( (grep -rhoE '^\s*import\s+[A-Za-z][A-Za-z0-9_.]*' "$top/ui" --include='*.qml' |
    awk '$2 !~ /^com\.tovivpn\./ {print $2}'; echo QtQuick.Controls.Basic) | sort -u)
for module in $modules; do
    package=$(provided_by "$qml_root/${module//.//}/qmldir")
    if [ -z "$package" ]; then
        fail "no installed package provides the QML module $module"
    elif [[ "$depends" != *" $package "* ]]; then
        fail "QML module $module comes from $package, which the package does not depend on"
    else
        echo "$module: $package"
    fi
done

echo "== the installed program against the development daemon"
mkdir -p "$root/home" "$root/runtime" "$root/programdata"
chmod 700 "$root/runtime"
environment=(HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_CONFIG_HOME="$root/home/.config"
    XDG_DATA_HOME="$root/home/.local/share" XDG_CACHE_HOME="$root/home/.cache"
    TOVIVPN_SOCKET="$root/daemon.sock" PROGRAMDATA="$root/programdata"
    QT_QPA_PLATFORM=offscreen PATH=/usr/bin:/bin)
"$devdaemon" --socket "$root/daemon.sock" --program-data "$root/programdata" --signed-in \
    </dev/null >"$root/daemon.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 50); do [ -S "$root/daemon.sock" ] && break; sleep 0.1; done
program=$root/install/usr/bin/tovivpn
answer=$(env -i "${environment[@]}" "$program" --connect 2>&1) || true
[ "$answer" = connected ] || fail "tovivpn --connect answered: $answer"
status=$(env -i "${environment[@]}" "$program" --status --json 2>&1) || true
[[ "$status" == *'"state":"connected"'* ]] || fail "tovivpn --status --json answered: $status"

# Every QML plugin and Qt plugin the running program has loaded comes from a package it
# depends on, or from one of the Qt libraries that ${shlibs:Depends} brings.
instance=
for process in /proc/[0-9]*; do
    [ "$(readlink "$process/exe" 2>/dev/null)" = "$program" ] && instance=${process#/proc/}
done
if [ -z "$instance" ]; then
    fail "the program that --connect started is not running"
else
    for file in $(awk '$6 ~ /\/qt6\/(qml|plugins)\// {print $6}' "/proc/$instance/maps" | sort -u); do
        package=$(provided_by "$file")
        if [[ "$depends" == *" $package "* ]]; then
            echo "${file#*/qt6/}: $package"
        else
            fail "$file comes from $package, not a dependency"
        fi
    done
fi
env -i "${environment[@]}" "$program" --quit || fail "tovivpn --quit"

echo "$failures failures"
[ "$failures" -eq 0 ]
