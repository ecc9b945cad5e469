#!/usr/bin/env bash
# Pictures of the window on a small laptop screen: 1366 x 768 at 125 %, where the window
# shrinks to fit the free area, with a compositor (`small-screen`, the transparent margin)
# and without one (`no-compositor`, the opaque window), in both themes and languages,
# against the development daemon under Xvfb. Called by tools/screenshots.sh with the output
# folder and the device pixel ratio (1 or 2); needs a built tree.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$top/build/screenshots}")
scale=${2:-1}
build=$top/build
mkdir -p "$out"

if [ -z "${TOVIVPN_SHOTS_INSIDE:-}" ]; then
    exec env TOVIVPN_SHOTS_INSIDE=1 xvfb-run -a -n $((200 + RANDOM % 500)) \
        -s "-noreset -screen 0 $((1366 * scale))x$((768 * scale))x24 -nolisten tcp" \
        dbus-run-session -- "$0" "$out" "$scale"
fi
suffix=$([ "$scale" = 1 ] && echo "" || echo "@${scale}x")
# 125 % of the picture's density.
factor=$(awk -v s="$scale" 'BEGIN { print 1.25 * s }')

coproc notifications { exec /usr/bin/python3 "$top/tools/quiet-notifications.py"; }
read -r ready <&"${notifications[0]}"
[ "$ready" = ready ] || { echo "no quiet notification service" >&2; exit 1; }
compositor_pid=
trap 'kill $notifications_PID $compositor_pid 2>/dev/null || true' EXIT

# The program's window: the visible one larger than a tray icon.
main_window() { # pid
    local window width
    for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        width=$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ { print $2 }')
        if [ "${width:-0}" -gt 100 ]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

shot() { # name theme language
    local name=$1 theme=$2 language=$3
    [[ $name =~ ${TOVIVPN_SHOTS_ONLY:-.} ]] || return 0
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/tovivpn-shot.XXXXXX")
    mkdir -p "$work/config/Tovi" "$work/home"
    printf '[ui]\ndarkTheme=%s\nlanguage=%s\n' "$([ "$theme" = dark ] && echo true || echo false)" \
        "$language" >"$work/config/Tovi/ToviVPN.conf"
    local socket=$work/daemon.sock
    "$build/tovivpn-devdaemon" --socket "$socket" --program-data "$work/programdata" \
        --signed-in --connected </dev/null >/dev/null 2>&1 &
    local daemon_pid=$!
    for _ in $(seq 100); do [ -S "$socket.control" ] && break; sleep 0.1; done
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
        TOVIVPN_SOCKET="$socket" PROGRAMDATA="$work/programdata" QT_SCALE_FACTOR="$factor" \
        HOME="$work/home" "$build/tovivpn" >"$work/program.log" 2>&1 &
    local program_pid=$!
    sleep $((4 + 2 * scale))
    local window geometry
    window=$(main_window "$program_pid") || { echo "no window for $name" >&2; return 1; }
    geometry=$(xwininfo -id "$window" | awk '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { printf "%dx%d+%d+%d", w, h, x, y }')
    local path=$out/$name-$theme-$language$suffix.png
    import -window root -crop "$geometry" +repage "$path"
    echo "wrote $path ($geometry)"
    kill "$program_pid" "$daemon_pid" 2>/dev/null || true
    wait "$program_pid" "$daemon_pid" 2>/dev/null || true
    rm -rf "$work"
}

for theme in dark light; do
    for language in en ru; do
        shot no-compositor "$theme" "$language"
    done
done
/usr/bin/python3 "$top/tools/compositor-standin.py" >/dev/null &
compositor_pid=$!
sleep 1
for theme in dark light; do
    for language in en ru; do
        shot small-screen "$theme" "$language"
    done
done
