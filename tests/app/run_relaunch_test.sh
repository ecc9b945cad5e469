#!/usr/bin/env bash
# Runs the relaunch test in a session bus and an X server of its own (see
# tests/ui/run_accessibility_test.sh for why the display number is random).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The accessibility bus keeps its socket in the runtime folder (else in ~/.cache), named
# by display: a folder of its own keeps parallel tests apart.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
dbus-run-session -- xvfb-run -a -n $((200 + RANDOM % 500)) -s "-screen 0 640x720x24" \
    /usr/bin/python3 "$here/relaunch_test.py" "$1"
