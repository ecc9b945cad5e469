import QtQuick
import Qt5Compat.GraphicalEffects

// A black drop shadow of `source`, in the effect's own terms (blur 0..1, offset, opacity).
// The one place that knows which effect module draws it.
DropShadow {
    id: shadow

    property real blur: 0.5

    horizontalOffset: 0
    verticalOffset: 1
    radius: Math.round(blur * 32)
    samples: Math.min(64, radius * 2 + 1)
    color: "#000000"
    transparentBorder: true
    cached: true
}
