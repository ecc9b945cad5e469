#!/usr/bin/env bash
# Builds the program's Win32 layer with mingw-w64 and runs its tests under wine, on a
# private Xvfb display and in a wine prefix of its own inside the build folder.
# Usage: tools/win32-tests.sh [build folder [Qt 6 header folder]]
#        (default: build/win32 and Debian's /usr/include/x86_64-linux-gnu/qt6)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build/win32}
qt_headers=${2:-/usr/include/x86_64-linux-gnu/qt6}

# Debian 12 keeps wine64 outside the PATH.
first_program() {
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return
        fi
    done
}
wine=$(first_program wine64 /usr/lib/wine/wine64)
wineserver=$(first_program wineserver /usr/lib/wine/wineserver)

missing=()
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || missing+=("mingw-w64 (g++-mingw-w64-x86-64)")
[ -n "$wine" ] && [ -n "$wineserver" ] || missing+=("wine (wine, wine64)")
command -v xvfb-run >/dev/null 2>&1 || missing+=("Xvfb (xvfb, xauth)")
if [ ${#missing[@]} -gt 0 ]; then
    list=$(printf '%s, ' "${missing[@]}")
    echo "The Win32 tests cannot run: missing ${list%, }." >&2
    echo "tools/setup-debian.sh installs them." >&2
    exit 1
fi

# A build folder configured from another source folder (the layer's project lived in
# win32/ before) starts its configuration afresh; the wine prefix beside it stays.
source=$top/tests/win32
if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$source" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DTOVIVPN_QT_HEADERS="$qt_headers" >/dev/null
cmake --build "$build" -j2

# No Mono or Gecko installer prompts, no debug chatter, and the Western code page that
# the command-line tests expect.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
export LANG=C.UTF-8

# Everything runs on one private display; the wine server and the processes it keeps
# for the prefix are ended before the display goes, so nothing outlives the run.
# Xvfb runs no window manager, so windows are not handed to one: wine would otherwise
# wait two seconds for a manager to take each window down.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    wine=$1 wineserver=$2 tests=$3
    ready="$WINEPREFIX/.tovivpn-prefix-ready"
    if [ ! -f "$ready" ]; then
        echo "Creating the wine prefix $WINEPREFIX"
        rm -rf "$WINEPREFIX"
        "$wine" wineboot -i >/dev/null 2>&1 || true
        "$wine" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null
        "$wineserver" -w
        touch "$ready"
    fi
    status=0
    "$wine" "$tests" || status=$?
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    exit "$status"
' win32-tests "$wine" "$wineserver" "$build/tst_win32.exe"
