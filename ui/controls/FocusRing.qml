import QtQuick

// The keyboard focus ring around an actionable control, drawn just outside its edge; only
// while the keyboard is in use, never for focus that followed a click.
Rectangle {
    id: ring

    objectName: "focusRing"
    property Item target: parent
    property real targetRadius: 0

    anchors.fill: target
    anchors.margins: -3
    radius: targetRadius + 3
    color: "transparent"
    border.width: 2
    border.color: colors.accent
    visible: target.activeFocus && focusCue.keyboard
}
