#!/usr/bin/env bash
# Builds the program and writes pictures of its named states, in both themes and both
# languages, to the given folder (default build/screenshots), each at device pixel ratio
# 1 and 2; then checks them and draws a contact sheet per theme and language. Runs under
# Xvfb against the development daemon on a private socket, with a notification service
# on each session bus that shows nothing and a stand-in compositing manager
# (compositor-standin.py), so the window keeps its transparent margin and shadow.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$(realpath -m "${1:-$top/build/screenshots}")
"$top/tools/build.sh"
mkdir -p "$out"
for scale in 1 2; do
    xvfb-run -a -n $((200 + RANDOM % 500)) -s "-noreset -screen 0 $((420 * scale))x$((680 * scale))x24" \
        /usr/bin/python3 "$top/tools/screenshots/compositor-standin.py" -- \
        /usr/bin/python3 "$top/tools/screenshots/capture.py" "$top/build/tovivpn" "$out" --scale "$scale" \
        2> >(grep -v -e dbus-daemon -e SpiRegistry >&2)
    # Statistics, settings and split tunnelling, against the development daemon.
    xvfb-run -a -n $((200 + RANDOM % 500)) -s "-noreset -screen 0 $((420 * scale))x$((680 * scale))x24" \
        /usr/bin/python3 "$top/tools/screenshots/compositor-standin.py" -- \
        /usr/bin/python3 "$top/tools/screenshots/manage.py" "$top/build/tovivpn" \
        "$top/build/tovivpn-devdaemon" "$out" --scale "$scale" \
        2> >(grep -v -e dbus-daemon -e SpiRegistry -e devdaemon >&2)
    # The connecting screens and the tray popup in each of their states.
    "$top/tools/screenshots/home.sh" "$out" "$scale" 2> >(grep -v -e dbus-daemon >&2)
    # A small laptop screen at 125 %, with and without a compositor; the no-tray notice.
    "$top/tools/screenshots/desktops.sh" "$out" "$scale" 2> >(grep -v -e dbus-daemon >&2)
done
# A blank picture, a step that changed nothing or a missing density fails the run.
/usr/bin/python3 "$top/tools/screenshots/check.py" "$out"
