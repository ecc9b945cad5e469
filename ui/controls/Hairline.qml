import QtQuick
import QtQuick.Window

// A half-pixel line. Below two device pixels per pixel a half-pixel rectangle is dropped by
// the renderer, so there it is one device pixel at half strength instead.
Rectangle {
    readonly property bool halfPixelFits: Screen.devicePixelRatio >= 2

    height: halfPixelFits ? 0.5 : 1 / Math.max(1, Screen.devicePixelRatio)
    opacity: halfPixelFits ? 1 : 0.5
}
