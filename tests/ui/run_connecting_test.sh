#!/usr/bin/env bash
# Runs the connecting walk-through in a session bus and an X server of its own, on a
# display picked at random so that parallel xvfb-run calls do not share one server, and
# with a runtime folder of its own, where the accessibility bus puts its socket: another
# test's bus going away must not take this one's with it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runtime=$(mktemp -d "${TMPDIR:-/tmp}/tovivpn-connecting.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime dbus-run-session -- xvfb-run -a -n $((200 + RANDOM % 500)) \
    -s "-screen 0 640x720x24" /usr/bin/python3 "$here/connecting_test.py" "$1" "$2"
