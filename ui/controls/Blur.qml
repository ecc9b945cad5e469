import QtQuick
import Qt5Compat.GraphicalEffects

// A blurred rendering of `source`; `amount` runs from 0 (none) to 1 (`maxRadius`).
// While it is shown, the source itself is hidden.
FastBlur {
    id: blur

    property real amount: 1
    property real maxRadius: 32

    radius: amount * maxRadius
    transparentBorder: true
}
