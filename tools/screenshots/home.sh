#!/usr/bin/env bash
# Pictures of the connecting screens (home dial, sign-in, error screen) and the tray
# popup in their states, both themes and both languages, against the development daemon
# under Xvfb. Called by tools/screenshots/take.sh with the output folder and the device pixel
# ratio (1 or 2); needs a built tree. The desktop's URL handler is a stand-in that only
# records the address: no browser opens. The session bus has a notification service that
# shows nothing, so no bubble covers a picture.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$(realpath -m "${1:-$top/build/screenshots}")
scale=${2:-1}
build=$top/build
mkdir -p "$out"

if [ -z "${DISPLAY:-}" ] || [ -z "${TOVIVPN_SHOTS_INSIDE:-}" ]; then
    exec env TOVIVPN_SHOTS_INSIDE=1 xvfb-run -a \
        -s "-screen 0 $((1280 * scale))x$((800 * scale))x24 -nolisten tcp" \
        dbus-run-session -- "$0" "$out" "$scale"
fi
suffix=$([ "$scale" = 1 ] && echo "" || echo "@${scale}x")

coproc notifications { exec /usr/bin/python3 "$top/tools/screenshots/quiet-notifications.py"; }
read -r ready <&"${notifications[0]}"
[ "$ready" = ready ] || { echo "no quiet notification service" >&2; exit 1; }

# A tray host along the bottom edge, so the popup opens from a real tray icon.
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
    >/dev/null 2>&1 &
trayer_pid=$!
# The window keeps its transparent margin, as on a composited desktop.
/usr/bin/python3 "$top/tools/screenshots/compositor-standin.py" >/dev/null &
compositor_pid=$!
trap 'kill $trayer_pid $notifications_PID $compositor_pid 2>/dev/null || true' EXIT

daemon() { "$build/tovivpn-devdaemon" ctl --socket "$socket" "$@" >/dev/null; }
# Window coordinates in the window's own pixels; the pointer moves in the screen's.
point() { xdotool mousemove "$(($1 * scale))" "$(($2 * scale))"; }
click() { point "$1" "$2"; xdotool click "${3:-1}"; sleep 1; }
tap() { point "$1" "$2"; xdotool click 1; }
hover() { point "$1" "$2"; sleep 0.8; }
press() { point "$1" "$2"; xdotool mousedown 1; sleep 0.4; }
keys() { xdotool key --delay 120 "$@"; sleep 0.6; }
# The tray icon is the host's, drawn in screen pixels at the bottom right corner.
tray_click() { xdotool mousemove "$((1280 * scale - 12))" "$((800 * scale - 14))" click 3; sleep 1; }
# A first frame at twice the density can take seconds under a software renderer: wait
# until the picture holds more than one colour, then for the entrances to settle.
grab() {
    local geometry=$1 path=$2 tries=60 waited=
    while :; do
        import -window root -crop "$geometry" +repage "$path"
        if [ "$(identify -format %k "$path")" != 1 ] || [ $((tries -= 1)) = 0 ]; then
            [ -z "$waited" ] && return
            sleep 1.5
            import -window root -crop "$geometry" +repage "$path"
            return
        fi
        waited=yes
        sleep 0.5
    done
}
window_picture() { grab "$((400 * scale))x$((660 * scale))+0+0" "$1"; }
# The popup is the program's 340 × 212 window, wherever it opened beside the tray icon.
popup_picture() {
    local id geometry
    for id in $(xdotool search --name '^ToviVPN$'); do
        geometry=$(xdotool getwindowgeometry --shell "$id")
        eval "$geometry"
        if [ "$WIDTH" = $((340 * scale)) ] && [ "$HEIGHT" = $((212 * scale)) ]; then
            grab "${WIDTH}x${HEIGHT}+$X+$Y" "$1"
            return
        fi
    done
    echo "no tray popup on screen for $1" >&2
    return 1
}

# shot NAME THEME LANGUAGE "DAEMON OPTIONS" [STEP...]: each step is a shell command run
# after the window is up, with `daemon LINE`, `click X Y` and `sleep S` at hand.
shot() {
    local name=$1 theme=$2 language=$3 options=$4
    shift 4
    # TOVIVPN_SHOTS_ONLY, a pattern of state names, takes only those: for working on a few.
    [[ $name =~ ${TOVIVPN_SHOTS_ONLY:-.} ]] || return 0
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/tovivpn-shot.XXXXXX")
    mkdir -p "$work/config/Tovi" "$work/bin" "$work/home/Desktop"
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
    # locked=yes: the daemon's socket belongs to another user and the program runs without
    # the power to override file permissions, so the daemon's door is shut to it as to a
    # user outside the daemon's group; the rest of its files stay its own.
    local launcher=()
    if [ -n "${locked:-}" ]; then
        chown 65534:65534 "$socket"
        chmod 600 "$socket"
        launcher=(setpriv --bounding-set=-dac_override,-dac_read_search --)
    fi
    PATH="$work/bin:$PATH" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_RUNTIME_DIR="$work" TOVIVPN_SOCKET="$socket" PROGRAMDATA="$work/programdata" \
        QT_SCALE_FACTOR="$scale" HOME="$work/home" \
        "${launcher[@]}" "$build/tovivpn" >"$work/program.log" 2>&1 &
    local program_pid=$!
    # Start-up on a busy machine, and the first frame at twice the density, take seconds.
    sleep $((3 + 2 * scale))
    local step
    for step in "$@"; do eval "$step"; done
    local path=$out/$name-$theme-$language$suffix.png
    case $name in
        popup-*) popup_picture "$path" ;;
        *) window_picture "$path" ;;
    esac
    echo "wrote $path"
    xdotool mouseup 1 2>/dev/null || true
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
dial="200 207"
support_link="200 465"
# The sign-in page's "copy" link stands where its language's words put it.
copy_link() { if [ "$language" = ru ]; then click 295 436; else click 279 426; fi; }
stats_tab="195 610"
theme_button="299 39"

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
        shot signin-copied $theme $language "" "click $sign_in_button" copy_link
        # The latency probe answers within the first probe after connecting.
        shot popup-connected $theme $language --connected "sleep 4" tray_click "sleep 2"
        shot popup-signed-out $theme $language "" tray_click
        shot popup-idle $theme $language --signed-in tray_click
        shot popup-connecting $theme $language "--signed-in --connect-delay 600000" "daemon connect" "sleep 1" tray_click
        shot popup-reconnecting $theme $language --connected "daemon 'reconnect 6'" "sleep 2" tray_click
        shot popup-failed $theme $language --signed-in "daemon 'fail gave up'" "sleep 1.5" tray_click
        shot home-dial-hover $theme $language --signed-in "hover $dial"
        shot home-dial-pressed $theme $language --signed-in "press $dial"
        shot home-focus $theme $language --signed-in "keys Tab"
        # Past the title bar's three buttons to the dial.
        shot home-focus-dial $theme $language --signed-in "keys Tab Tab Tab Tab"
        shot home-theme-halfway $theme $language --signed-in "tap $theme_button" "sleep 0.12"
        shot home-tab-hover $theme $language --signed-in "hover $stats_tab"
        shot home-failed-report-saved $theme $language --signed-in "daemon 'fail gave up'" "sleep 1.5" "click $support_link"
        locked=yes shot access-denied $theme $language --signed-in "sleep 1"
        shot home-failed-focus-link $theme $language --signed-in "daemon 'fail gave up'" "sleep 1.5" "keys shift+Tab shift+Tab shift+Tab shift+Tab"
    done
done
