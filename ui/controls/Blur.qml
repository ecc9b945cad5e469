import QtQuick

// A blurred rendering of `source`; `amount` runs from 0 (none) to 1 (`maxRadius`).
// While it is shown, the source itself is hidden. The one place that knows which effect
// draws it: the effect and its module are loaded the first time a blur is shown, not at
// start, and let go again while it is hidden.
Item {
    id: blur

    property Item source
    property real amount: 1
    property real maxRadius: 32

    Loader {
        anchors.fill: parent
        active: blur.visible && blur.source !== null
        source: "BlurEffect.qml"
        onLoaded: {
            item.source = Qt.binding(() => blur.source)
            item.radius = Qt.binding(() => blur.amount * blur.maxRadius)
        }
    }
}
