#!/usr/bin/env bash
# Start-up's window rules on a real X server with a notification area (trayer):
# "--minimized", matched exactly anywhere among the arguments, starts without showing the
# window; any other spelling shows it; a second start brings a hidden window forward, and a
# start that shows nothing (at login, or the one a command makes) never does. Without a
# notification area, "--minimized" shows the window minimized, so it can be reached.
# Usage: window_test.sh PROGRAM (it runs itself under a private Xvfb; no daemon is needed).
set -euo pipefail
program=$1
if [ "${2:-}" != --inside-x ]; then
    # A display number of our own: parallel xvfb-run -a calls can pick the same one.
    exec xvfb-run -a -n $((300 + RANDOM % 500)) -s "-noreset -screen 0 640x720x24" \
        "$0" "$program" --inside-x
fi
folder=$(mktemp -d)
# The programs are not this shell's children (they start in command substitutions), so
# their end is polled for; a folder can only go once its program has.
stop_program() { # pid
    kill "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
}

started=()
tray=
cleanup() {
    local pid
    for pid in "${started[@]}" $tray; do
        stop_program "$pid"
    done
    rm -rf "$folder"
}
trap cleanup EXIT
failures=0
passes=0

session() { # name: a folder of its own for one session; sets `environment` for it
    local dir=$folder/$1
    mkdir -p "$dir/run" && chmod 700 "$dir/run"
    environment=(XDG_RUNTIME_DIR="$dir/run" HOME="$dir" XDG_CONFIG_HOME="$dir/config"
                 XDG_DATA_HOME="$dir/data" PROGRAMDATA="$dir" TOVIVPN_SOCKET="$dir/none.sock"
                 QT_QPA_PLATFORM=xcb)
}

start() { # session arguments...: starts the program in the background, prints its id
    session "$1"
    shift
    env "${environment[@]}" "$program" "$@" >/dev/null 2>&1 &
    echo $!
}

run() { # session arguments...: runs the program to its end
    session "$1"
    shift
    env "${environment[@]}" "$program" "$@" >/dev/null 2>&1
}

# shellcheck source=../../tools/x11-window.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/x11-window.sh"

# A window that must show gets up to five seconds; one that must not is looked for after
# three, when a slow start would have shown it.
window_shown() { # pid expected(yes|no)
    local answer=no
    [ "$2" = no ] && sleep 3
    for _ in $(seq 25); do
        answer=no
        main_window "$1" >/dev/null && answer=yes
        [ "$answer" = "$2" ] && break
        sleep 0.2
    done
    echo "$answer"
}

expect() { # description pid expected
    local actual
    actual=$(window_shown "$2" "$3")
    if [ "$actual" = "$3" ]; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1: window shown $actual, expected $3"
        failures=$((failures + 1))
    fi
}

# An XEmbed notification area, as on a desktop with a tray.
trayer --edge bottom --widthtype pixel --width 100 >/dev/null 2>&1 &
tray=$!
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || true
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.1
done

while IFS='|' read -r name expected arguments; do
    # shellcheck disable=SC2086
    pid=$(start "$name" $arguments)
    started+=("$pid")
    expect "$name" "$pid" "$expected"
    stop_program "$pid"
done <<'CASES'
minimized|no|--minimized
minimized after others|no|--after-update --minimized
other letter case|yes|--Minimized
with a value|yes|--minimized=1
after an update|yes|--after-update
no arguments|yes|
CASES

first=$(start handover --minimized)
started+=("$first")
expect "hidden before the second start" "$first" no
if run handover; then
    passes=$((passes + 1))
else
    echo "FAIL: the second start did not hand over and exit 0"
    failures=$((failures + 1))
fi
expect "shown by the second start" "$first" yes

# `tovivpn --minimized & tovivpn --connect --no-wait`: whichever of the two minimized starts
# comes second finds the first one and leaves it hidden.
first=$(start quiet --minimized)
started+=("$first")
expect "hidden before a second minimized start" "$first" no
if run quiet --minimized; then
    passes=$((passes + 1))
else
    echo "FAIL: the second minimized start did not hand over and exit 0"
    failures=$((failures + 1))
fi
expect "still hidden after a second minimized start" "$first" no
# Without a daemon the command is refused; only the window matters here.
run quiet --connect --no-wait || true
expect "still hidden after a command" "$first" no

# The notification area goes: a start in the tray shows the window, minimized.
stop_program "$tray"
tray=
sleep 0.5
pid=$(start notray --minimized)
started+=("$pid")
expect "minimized without a tray" "$pid" yes
window=$(main_window "$pid")
if xprop -id "$window" WM_HINTS 2>/dev/null | grep -q "Iconic"; then
    passes=$((passes + 1))
else
    echo "FAIL: without a tray the window did not start minimized"
    failures=$((failures + 1))
fi
stop_program "$pid"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
