#!/usr/bin/env bash
# Renders the committed SVG artwork to the PNGs the resource bundle carries, so the build
# itself needs no SVG renderer. Run it after changing resources/icon.svg or logo.svg.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if ! command -v rsvg-convert >/dev/null; then
    echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2
    exit 1
fi

render() {
    local source=$1 size=$2 target=$3
    rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
        "$top/resources/$source" --output "$top/resources/$target"
    echo "resources/$target: ${size}x${size}"
}

# The tray paints its state dot over the icon scaled down from this size.
render icon.svg 1254 icon.png
render logo.svg 512 logo.png
# The application menu's icon theme wants a fixed 256 px size beside the scalable one.
render icon.svg 256 tovivpn-256.png
