#!/usr/bin/env bash
# The program natively on Wayland: weston nested in Xvfb (a headless weston has no seat,
# which Qt 6.4 does not survive), a private session bus with a status notifier host of the
# test's own. Checks that a start in the tray shows nothing, that the tray icon registers,
# that a right click on it, which cannot place the popup beside the icon there, opens the
# main window instead, and that a left click hides it again; then, with the pointer driven
# through weston's own X window, that a click on the dial has the program ask the
# development daemon to connect and that dragging the title bar moves the window. Whether
# and where the window shows is read from the screen's pixels.
# Usage: wayland_test.sh PROGRAM DEVELOPMENT_DAEMON
set -euo pipefail
program=$1
daemon=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v weston >/dev/null || ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
    echo "weston and qt6-wayland are needed (tools/setup-debian.sh installs them)"
    exit 1
fi
if [ "${3:-}" != --inside ]; then
    exec xvfb-run -a -n $((300 + RANDOM % 500)) -s "-noreset -screen 0 1104x800x24" \
        dbus-run-session -- "$0" "$program" "$daemon" --inside
fi
folder=$(mktemp -d)
chmod 700 "$folder"
export XDG_RUNTIME_DIR=$folder
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$folder"
}
trap cleanup EXIT

weston --backend=x11-backend.so --socket=wayland-test --width=1024 --height=768 \
    --idle-time=0 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$folder/wayland-test" ] && break; sleep 0.1; done
[ -S "$folder/wayland-test" ] || { echo "FAIL: weston did not start"; exit 1; }

# The development daemon, signed in, on a socket of the test's own.
"$daemon" --socket "$folder/daemon.sock" \
    --program-data "$folder/programdata" --signed-in --connect-delay 600000 --verbose </dev/null \
    >"$folder/daemon.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$folder/daemon.sock.control" ] && break; sleep 0.1; done
[ -S "$folder/daemon.sock.control" ] || { echo "FAIL: the development daemon did not start"; exit 1; }

# The host answers one line of JSON per command line.
mkfifo "$folder/host-in" "$folder/host-out"
/usr/bin/python3 "$here/statusnotifierhost.py" <"$folder/host-in" >"$folder/host-out" &
pids+=($!)
exec 3>"$folder/host-in" 4<"$folder/host-out"
read -r -t 10 line <&4 && [ "$line" = ready ] || { echo "FAIL: no status notifier host"; exit 1; }

# The centre of weston's output, where a new window opens.
centre() { import -window root -crop 1x1+512+384 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}'; }
# Weston's X11 backend moves its pointer by the differences between X motion events and
# takes the absolute position only when the X pointer enters its window: the X screen is
# larger than weston's, the pointer rests outside, and each gesture starts by entering.
park() { xdotool mousemove 1080 790; sleep 0.3; }
sleep 1
park
background=$(centre)
import -window root "$folder/empty.png"

mkdir -p "$folder/home"
env WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland HOME="$folder/home" \
    XDG_CONFIG_HOME="$folder/home/config" XDG_DATA_HOME="$folder/home/data" \
    PROGRAMDATA="$folder/programdata" TOVIVPN_SOCKET="$folder/daemon.sock" "$program" --minimized \
    >/dev/null 2>&1 &
pids+=($!)

failures=0
check() { # description condition...
    local description=$1
    shift
    if "$@"; then return 0; fi
    echo "FAIL: $description"
    failures=$((failures + 1))
}
shown() { [ "$(centre)" != "$background" ]; }
hidden() { [ "$(centre)" = "$background" ]; }
wait_for() { # condition: up to five seconds
    for _ in $(seq 25); do "$@" && return 0; sleep 0.2; done
    return 1
}

read -r -t 10 line <&4 || line=
check "the tray icon registers with the host ($line)" test "${line%% *}" = registered
sleep 1
check "a start in the tray shows no window" hidden
ask() { echo "$1" >&3; read -r -t 10 answer <&4; }
ask contextmenu
check "a right click opens the main window" wait_for shown
ask activate
check "a left click on the icon hides the active window" wait_for hidden

# Where the window is: the box of what differs from the empty desktop below weston's panel
# and its clock (the window and its shadow), as WIDTHxHEIGHT+LEFT+TOP.
window_box() {
    import -window root "$folder/now.png"
    convert "$folder/empty.png" "$folder/now.png" -compose difference -composite \
        -fill black -draw "rectangle 0,0 1023,39" -threshold 6% -format %@ info:
}
box_field() { # box 1..4: width height left top
    echo "$1" | tr 'x+' '  ' | awk -v n="$2" '{ print $n }'
}
# The window is 400 x 660 with its shadow margin; a box far from that is not the window.
window_sized() {
    local width height
    width=$(box_field "$1" 1)
    height=$(box_field "$1" 2)
    [ "$width" -ge 360 ] && [ "$width" -le 420 ] && [ "$height" -ge 600 ] && [ "$height" -le 680 ]
}

ask contextmenu
check "a right click opens the main window again" wait_for shown
sleep 1.5
park
box=$(window_box)
check "the window is found on the screen ($box)" window_sized "$box"
if window_sized "$box"; then
    # The window's centre, from its box; the dial sits 123 px above it, the title bar
    # 36 px below the window's top, its left part free of buttons.
    cx=$(($(box_field "$box" 3) + $(box_field "$box" 1) / 2))
    cy=$(($(box_field "$box" 4) + $(box_field "$box" 2) / 2))
    status() {
        env WAYLAND_DISPLAY=wayland-test HOME="$folder/home" TOVIVPN_SOCKET="$folder/daemon.sock" \
            PROGRAMDATA="$folder/programdata" "$program" --status --json 2>/dev/null |
            /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin).get("state", ""))'
    }
    asked_to_connect() { grep -q ' -> .*"cmd":"connect"' "$folder/daemon.log"; }
    connecting() { case $(status) in connecting | connected) return 0 ;; esac; return 1; }
    check "the program is idle before the dial is clicked ($(status))" test "$(status)" = disconnected
    xdotool mousemove "$cx" "$((cy - 123))"
    sleep 0.3
    xdotool click 1
    check "a click on the dial asks the daemon to connect" wait_for asked_to_connect
    check "after a click on the dial the program is connecting ($(status))" wait_for connecting

    # Towards the middle of the screen, so the moved window stays whole on it.
    left=$(box_field "$box" 3)
    top=$(box_field "$box" 4)
    dx=$([ "$cx" -lt 512 ] && echo 120 || echo -120)
    dy=$([ "$top" -lt 80 ] && echo 20 || echo -20)
    x=$((cx - 140))
    y=$((top + 36))
    xdotool mousemove "$x" "$y"
    sleep 0.3
    xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        sleep 0.05
        xdotool mousemove "$((x + dx * step / 10))" "$((y + dy * step / 10))"
    done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.5
    park
    moved=$(window_box)
    moved_by() { # box: the shift of the box's left and top edges is the drag's, within 4 px
        local shift_x shift_y
        shift_x=$(($(box_field "$1" 3) - left))
        shift_y=$(($(box_field "$1" 4) - top))
        [ $((shift_x - dx)) -ge -4 ] && [ $((shift_x - dx)) -le 4 ] &&
            [ $((shift_y - dy)) -ge -4 ] && [ $((shift_y - dy)) -le 4 ]
    }
    check "dragging the title bar by $dx,$dy moves the window ($box -> $moved)" moved_by "$moved"
    check "the moved window is whole ($moved)" window_sized "$moved"
fi

[ "$failures" -eq 0 ] && echo "on Wayland: the tray opens and hides the window, the dial connects, the window moves"
[ "$failures" -eq 0 ]
