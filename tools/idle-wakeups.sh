#!/usr/bin/env bash
# Measures how often the program wakes while it sits connected in the tray: voluntary
# context switches per second over 20 s, hidden (--minimized) and, for comparison, shown.
# Runs under Xvfb against the development daemon with a live tunnel.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${SECONDS_TO_MEASURE:-20}

measure() {
    local folder
    folder=$(mktemp -d)
    "$top/build/tovivpn-devdaemon" --socket "$folder/daemon.sock" --program-data "$folder" \
        --signed-in --connected </dev/null 2>/dev/null &
    local daemon=$!
    sleep 1
    TOVIVPN_SOCKET="$folder/daemon.sock" PROGRAMDATA="$folder" XDG_RUNTIME_DIR="$folder" \
        XDG_CONFIG_HOME="$folder/config" XDG_DATA_HOME="$folder/data" \
        "$top/build/tovivpn" "$@" 2>/dev/null &
    local ui=$!
    sleep 4 # start-up, first connection and the first status report settle
    local before after
    before=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$ui/status")
    sleep "$seconds"
    after=$(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$ui/status")
    kill "$ui" "$daemon"
    wait "$ui" "$daemon" 2>/dev/null || true
    rm -rf "$folder"
    awk -v n=$((after - before)) -v s="$seconds" 'BEGIN { printf "%.1f", n / s }'
}

if [ "${1:-}" != --inside-x ]; then
    exec xvfb-run -a -n $((200 + RANDOM % 500)) -s "-noreset -screen 0 640x720x24" "$0" --inside-x
fi
# A notification area, so that a start in the tray stays hidden (without one the window
# would come up minimized).
trayer --edge bottom --widthtype pixel --width 100 >/dev/null 2>&1 &
tray=$!
trap 'kill $tray 2>/dev/null || true' EXIT
sleep 1
echo "hidden, connected: $(measure --minimized) voluntary context switches/s"
echo "shown, connected:  $(measure) voluntary context switches/s"
