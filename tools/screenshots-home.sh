#!/usr/bin/env bash
# Pictures of the connecting screens (home dial, sign-in, error screen) and the tray
# popup in their states, both themes and both languages, against the development daemon
# under Xvfb. Called by tools/screenshots.sh with the output folder; needs a built tree.
# The desktop's URL handler is a stand-in that only records the address: no browser opens.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$top/build/screenshots}")
build=$top/build
mkdir -p "$out"

if [ -z "${DISPLAY:-}" ] || [ -z "${TOVIVPN_SHOTS_INSIDE:-}" ]; then
    exec env TOVIVPN_SHOTS_INSIDE=1 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$out"
fi

# A tray host along the bottom edge, so the popup opens from a real tray icon.
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
    >/dev/null 2>&1 &
trayer_pid=$!
trap 'kill $trayer_pid 2>/dev/null || true' EXIT

daemon() { "$build/tovivpn-devdaemon" ctl --socket "$socket" "$@" >/dev/null; }
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep 1; }
window_picture() { import -window root -crop 400x660+0+0 +repage "$1"; }
# The popup is the program's 340 × 212 window, wherever it opened beside the tray icon.
popup_picture() {
    local id geometry
    for id in $(xdotool search --name '^ToviVPN$'); do
        geometry=$(xdotool getwindowgeometry --shell "$id")
        eval "$geometry"
        if [ "$WIDTH" = 340 ] && [ "$HEIGHT" = 212 ]; then
            import -window root -crop "340x212+$X+$Y" +repage "$1"
            return
        fi
    done
    echo "no tray popup on screen for $1" >&2
}

# shot NAME THEME LANGUAGE "DAEMON OPTIONS" [STEP...]: each step is a shell command run
# after the window is up, with `daemon LINE`, `click X Y` and `sleep S` at hand.
shot() {
    local name=$1 theme=$2 language=$3 options=$4
    shift 4
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/tovivpn-shot.XXXXXX")
    mkdir -p "$work/config/Tovi" "$work/bin"
    printf '[ui]\ndarkTheme=%s\nlanguage=%s\n' "$([ "$theme" = dark ] && echo true || echo false)" \
        "$language" >"$work/config/Tovi/ToviVPN.conf"
    printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
    chmod +x "$work/bin/xdg-open"
    socket=$work/daemon.sock
    # shellcheck disable=SC2086
    "$build/tovivpn-devdaemon" --socket "$socket" --program-data "$work/programdata" $options \
        </dev/null >/dev/null 2>&1 &
    local daemon_pid=$!
    for _ in $(seq 100); do [ -S "$socket.control" ] && break; sleep 0.1; done
    PATH="$work/bin:$PATH" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_RUNTIME_DIR="$work" TOVIVPN_SOCKET="$socket" PROGRAMDATA="$work/programdata" \
        "$build/tovivpn" >"$work/program.log" 2>&1 &
    local program_pid=$!
    sleep 2.5
    local step
    for step in "$@"; do eval "$step"; done
    case $name in
        popup-*) popup_picture "$out/$name-$theme-$language.png" ;;
        *) window_picture "$out/$name-$theme-$language.png" ;;
    esac
    echo "wrote $out/$name-$theme-$language.png"
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    kill "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
    rm -rf "$work"
}

hint="The server did not answer in time. Your network may block the connection. Try another protocol in the settings."
# Window coordinates: the address row and the sign-in button.
address_row="200 404"
sign_in_button="200 385"
tray_icon="1268 786"

for theme in dark light; do
    for language in en ru; do
        shot home-idle $theme $language --signed-in
        shot home-connecting $theme $language "--signed-in --connect-delay 600000" "daemon connect" "sleep 1"
        shot home-reconnecting $theme $language --connected "daemon 'reconnect 6'" "sleep 3.7"
        shot home-connected $theme $language --connected "sleep 3"
        shot home-connected-revealed $theme $language --connected "sleep 2" "click $address_row"
        shot home-error-hint $theme $language --signed-in "daemon 'tunnel-error $hint'" "sleep 1"
        shot home-fallback $theme $language --signed-in "daemon 'connect reality'" "sleep 4.5"
        shot home-failed $theme $language --signed-in "daemon 'fail gave up'" "sleep 1.5"
        shot signin $theme $language "" "sleep 1"
        shot signin-waiting $theme $language "" "click $sign_in_button"
        shot popup-connected $theme $language --connected "sleep 2" "click $tray_icon 3"
        shot popup-signed-out $theme $language "" "click $tray_icon 3"
    done
done
