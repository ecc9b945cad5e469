import QtQuick

// The lit top edge of a panel, laid over everything in it: a rounded frame of which only
// the top band is drawn, so the highlight bends into the corners instead of crossing them.
Item {
    id: edge

    // The panel's corner radius, less half a pixel for the frame's own inset.
    property real radius: 0

    x: 1
    y: 0.5
    width: parent ? parent.width - 2 : 0
    height: 2
    clip: true
    enabled: false

    Rectangle {
        width: parent.width
        height: edge.parent ? edge.parent.height - 1 : 0
        radius: edge.radius
        color: "transparent"
        border.width: 1
        border.color: colors.innerHl
    }
}
