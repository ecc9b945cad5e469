#!/usr/bin/env bash
# Pictures of the window on a small laptop screen: 1366 x 768 at 125 %, where the window
# shrinks to fit the free area, with a compositor (`small-screen`, the transparent margin)
# and without one (`no-compositor`, the opaque window), in both themes and languages,
# against the development daemon under Xvfb; and the notice a desktop with no tray shows
# when the window is closed (`no-tray-notice`: the whole screen, the bubble drawn by dunst
# on a session bus of its own). Called by tools/screenshots/take.sh with the output folder and
# the device pixel ratio (1 or 2); needs a built tree.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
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

# The program with its own signed-in development daemon, in a fresh folder. Sets work,
# daemon_pid and program_pid.
start() { # theme language scale-factor
    work=$(mktemp -d "${TMPDIR:-/tmp}/tovivpn-shot.XXXXXX")
    mkdir -p "$work/config/Tovi" "$work/home"
    printf '[ui]\ndarkTheme=%s\nlanguage=%s\n' "$([ "$1" = dark ] && echo true || echo false)" \
        "$2" >"$work/config/Tovi/ToviVPN.conf"
    local socket=$work/daemon.sock
    "$build/tovivpn-devdaemon" --socket "$socket" --program-data "$work/programdata" \
        --signed-in --connected </dev/null >/dev/null 2>&1 &
    daemon_pid=$!
    for _ in $(seq 100); do [ -S "$socket.control" ] && break; sleep 0.1; done
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
        TOVIVPN_SOCKET="$socket" PROGRAMDATA="$work/programdata" QT_SCALE_FACTOR="$3" \
        HOME="$work/home" "$build/tovivpn" >"$work/program.log" 2>&1 &
    program_pid=$!
}
stop() {
    kill "$program_pid" "$daemon_pid" 2>/dev/null || true
    wait "$program_pid" "$daemon_pid" 2>/dev/null || true
    rm -rf "$work"
}

# shellcheck source=x11-window.sh
source "$top/tools/x11-window.sh"
window_geometry() { # window: WIDTHxHEIGHT+X+Y
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { printf "%dx%d+%d+%d", w, h, x, y }'
}

# On its own session bus (no tray, dunst as the notification service): the window's close
# button minimizes it and the program says once why; the picture is the whole screen.
if [ "${3:-}" = notice ]; then
    dunst_pid= program_pid= daemon_pid=
    trap 'kill $dunst_pid $program_pid $daemon_pid 2>/dev/null || true' EXIT
    notice_shot() { # theme language
        local theme=$1 language=$2
        [[ no-tray-notice =~ ${TOVIVPN_SHOTS_ONLY:-.} ]] || return 0
        start "$theme" "$language" "$scale"
        # dunst scales its box but not its font.
        printf '[global]\n    scale = %s\n    font = DejaVu Sans %s\n' "$scale" "$((10 * scale))" \
            >"$work/dunstrc"
        dunst -config "$work/dunstrc" >/dev/null 2>&1 &
        dunst_pid=$!
        sleep $((4 + 2 * scale))
        local window
        window=$(main_window "$program_pid") || { echo "no window for no-tray-notice" >&2; return 1; }
        # No compositor: the panel fills the window, the close button is the title bar's last.
        local x y
        read -r x y < <(xwininfo -id "$window" | awk '
            /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
            END { print x, y }')
        xdotool mousemove "$((x + 350 * scale))" "$((y + 26 * scale))" click 1
        xdotool mousemove "$((1366 * scale - 1))" "$((768 * scale - 1))"
        # The bubble, and the button's hover fading; with no window manager here nothing
        # honours the minimize, so the window stays in the picture.
        sleep 2
        local path=$out/no-tray-notice-$theme-$language$suffix.png
        import -window root "$path"
        echo "wrote $path"
        kill "$dunst_pid" 2>/dev/null || true
        wait "$dunst_pid" 2>/dev/null || true
        stop
    }
    for theme in dark light; do
        for language in en ru; do
            notice_shot "$theme" "$language"
        done
    done
    exit 0
fi
dbus-run-session -- "$0" "$out" "$scale" notice

coproc notifications { exec /usr/bin/python3 "$top/tools/screenshots/quiet-notifications.py"; }
read -r ready <&"${notifications[0]}"
[ "$ready" = ready ] || { echo "no quiet notification service" >&2; exit 1; }
compositor_pid=
trap 'kill $notifications_PID $compositor_pid 2>/dev/null || true' EXIT


shot() { # name theme language
    local name=$1 theme=$2 language=$3
    [[ $name =~ ${TOVIVPN_SHOTS_ONLY:-.} ]] || return 0
    start "$theme" "$language" "$factor"
    sleep $((4 + 2 * scale))
    local window geometry
    window=$(main_window "$program_pid") || { echo "no window for $name" >&2; return 1; }
    geometry=$(window_geometry "$window")
    local path=$out/$name-$theme-$language$suffix.png
    import -window root -crop "$geometry" +repage "$path"
    echo "wrote $path ($geometry)"
    stop
}

for theme in dark light; do
    for language in en ru; do
        shot no-compositor "$theme" "$language"
    done
done
/usr/bin/python3 "$top/tools/screenshots/compositor-standin.py" >/dev/null &
compositor_pid=$!
sleep 1
for theme in dark light; do
    for language in en ru; do
        shot small-screen "$theme" "$language"
    done
done
