#!/usr/bin/env bash
# The window on a small screen without a compositor: a 1366 x 768 laptop at 125 %
# (QT_SCALE_FACTOR=1.25) leaves 614 logical pixels, less than the window's natural height.
# The window must lie wholly on the screen, and with no compositing manager its corners
# must be the panel's, not black. Usage: small_screen_test.sh PROGRAM
set -euo pipefail
program=$1
if [ "${2:-}" != --inside-x ]; then
    exec xvfb-run -a -n $((300 + RANDOM % 500)) -s "-noreset -screen 0 1366x768x24" \
        "$0" "$program" --inside-x
fi
folder=$(mktemp -d)
mkdir -p "$folder/run" && chmod 700 "$folder/run"
env XDG_RUNTIME_DIR="$folder/run" HOME="$folder" XDG_CONFIG_HOME="$folder/config" \
    XDG_DATA_HOME="$folder/data" PROGRAMDATA="$folder" TOVIVPN_SOCKET="$folder/none.sock" \
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.25 "$program" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$folder"' EXIT

window=
for _ in $(seq 50); do
    for candidate in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        width=$(xwininfo -id "$candidate" | awk '/Width:/ { print $2 }')
        [ "${width:-0}" -gt 100 ] && window=$candidate
    done
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "FAIL: no window shown"; exit 1; }
sleep 2 # the first frame

failures=0
read -r x y width height < <(xwininfo -id "$window" | awk '
    /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
if [ $((y + height)) -gt 768 ] || [ $((x + width)) -gt 1366 ] || [ "$x" -lt 0 ] || [ "$y" -lt 0 ]; then
    echo "FAIL: the window ${width}x${height}+${x}+${y} runs past the 1366x768 screen"
    failures=$((failures + 1))
fi
# The top-left corner pixel: black where a transparent margin is drawn without a compositor.
corner=$(import -window root -crop "1x1+$((x + 1))+$((y + 1))" txt:- | tail -n1 | grep -o '#[0-9A-F]\{6\}')
if [ "$corner" = "#000000" ]; then
    echo "FAIL: without a compositor the window's corner is drawn black"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "the window fits: ${width}x${height}+${x}+${y}, corner $corner"
[ "$failures" -eq 0 ]
