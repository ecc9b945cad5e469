#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the program against the
# development daemon, on a private socket and program-data folder that are removed,
# daemon and all, when the program exits.
#   TOVIVPN_DEVDAEMON_OPTIONS  daemon options (default: --signed-in); see
#                              build/tovivpn-devdaemon --help
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/build.sh"

workdir=$(mktemp -d "${TMPDIR:-/tmp}/tovivpn-run.XXXXXX")
daemon_pid=

stop_daemon() {
    if [ -n "$daemon_pid" ] && kill -0 "$daemon_pid" 2>/dev/null; then
        kill -TERM "$daemon_pid" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 "$daemon_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$daemon_pid" 2>/dev/null || true
        wait "$daemon_pid" 2>/dev/null || true
    fi
    rm -rf "$workdir"
}
trap stop_daemon EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

socket="$workdir/tovivpn.sock"
read -r -a daemon_options <<<"${TOVIVPN_DEVDAEMON_OPTIONS---signed-in}"
"$top/build/tovivpn-devdaemon" --socket "$socket" --program-data "$workdir/programdata" \
    "${daemon_options[@]}" </dev/null &
daemon_pid=$!

for _ in $(seq 100); do
    [ -S "$socket.control" ] && break
    kill -0 "$daemon_pid" 2>/dev/null || { echo "the development daemon did not start" >&2; exit 1; }
    sleep 0.1
done
echo "Faults on demand: $top/build/tovivpn-devdaemon ctl --socket $socket help" >&2

# The program started here, or the one an applied update starts again in its place.
program_running() {
    local pid
    for pid in $(pgrep -x tovivpn); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "TOVIVPN_SOCKET=$socket" && return 0
    done
    return 1
}

status=0
TOVIVPN_SOCKET="$socket" PROGRAMDATA="$workdir/programdata" "$top/build/tovivpn" "$@" || status=$?
# After an applied update the relaunch script brings the program back; keep its daemon
# until that program has gone as well.
for _ in $(seq 10); do
    [ -e "${TMPDIR:-/tmp}/tovivpn-relaunch.sh" ] || break
    sleep 1
done
while program_running; do
    sleep 1
done
exit "$status"
