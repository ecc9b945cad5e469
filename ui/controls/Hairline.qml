import QtQuick
import QtQuick.Window

// A half-pixel line, across unless `vertical`. Below two device pixels per pixel a
// half-pixel rectangle is dropped by the renderer, so there it is one device pixel at half
// strength instead.
Rectangle {
    property bool vertical: false
    readonly property bool halfPixelFits: Screen.devicePixelRatio >= 2
    readonly property real thickness: halfPixelFits ? 0.5 : 1 / Math.max(1, Screen.devicePixelRatio)

    implicitWidth: vertical ? thickness : 0
    implicitHeight: vertical ? 0 : thickness
    opacity: halfPixelFits ? 1 : 0.5
}
