#!/usr/bin/env bash
# The program natively on Wayland: weston nested in Xvfb (a headless weston has no seat,
# which Qt 6.4 does not survive), a private session bus with a status notifier host of the
# test's own. Checks that a start in the tray shows nothing, that the tray icon registers,
# that a right click on it, which cannot place the popup beside the icon there, opens the
# main window instead, and that a left click hides it again. Whether the window shows is
# read from the screen's pixels.
# Usage: wayland_test.sh PROGRAM
set -euo pipefail
program=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v weston >/dev/null || ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
    echo "weston and qt6-wayland are needed (tools/setup-debian.sh installs them)"
    exit 1
fi
if [ "${2:-}" != --inside ]; then
    exec xvfb-run -a -n $((300 + RANDOM % 500)) -s "-noreset -screen 0 1024x768x24" \
        dbus-run-session -- "$0" "$program" --inside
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

# The host answers one line of JSON per command line.
mkfifo "$folder/host-in" "$folder/host-out"
/usr/bin/python3 "$here/statusnotifierhost.py" <"$folder/host-in" >"$folder/host-out" &
pids+=($!)
exec 3>"$folder/host-in" 4<"$folder/host-out"
read -r -t 10 line <&4 && [ "$line" = ready ] || { echo "FAIL: no status notifier host"; exit 1; }

# The centre of weston's output, where a new window opens.
centre() { import -window root -crop 1x1+512+384 txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}'; }
sleep 1
background=$(centre)

mkdir -p "$folder/home"
env WAYLAND_DISPLAY=wayland-test QT_QPA_PLATFORM=wayland HOME="$folder/home" \
    XDG_CONFIG_HOME="$folder/home/config" XDG_DATA_HOME="$folder/home/data" \
    PROGRAMDATA="$folder" TOVIVPN_SOCKET="$folder/none.sock" "$program" --minimized \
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

[ "$failures" -eq 0 ] && echo "on Wayland: the tray opens and hides the window"
[ "$failures" -eq 0 ]
