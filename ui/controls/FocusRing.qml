import QtQuick

// The keyboard focus ring around an actionable control, drawn just outside its edge.
Rectangle {
    id: ring

    property Item target: parent
    property real targetRadius: 0

    anchors.fill: target
    anchors.margins: -3
    radius: targetRadius + 3
    color: "transparent"
    border.width: 2
    border.color: appSettings.accent
    visible: target.activeFocus
}
