#!/usr/bin/env bash
# Runs the accessibility test in a session bus and an X server of its own. The display
# search starts at a random number: parallel xvfb-run calls that all start at :99 can
# end up sharing, and then killing, one server.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec dbus-run-session -- xvfb-run -a -n $((200 + RANDOM % 500)) -s "-screen 0 640x720x24" \
    /usr/bin/python3 "$here/accessibility_test.py" "$1"
