# Sourced by the scripts that look for the program's window on an X server.

# The program's visible window larger than a tray icon (whose window has the same name).
main_window() { # pid
    local window width
    for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        width=$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ { print $2 }')
        if [ "${width:-0}" -gt 100 ]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}
