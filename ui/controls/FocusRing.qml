import QtQuick

// The keyboard focus ring around an actionable control, drawn just outside its edge (or
// inside it, for rows that fill a clipped list); only while the keyboard is in use, never
// for focus that followed a click.
Rectangle {
    id: ring

    objectName: "focusRing"
    property Item target: parent
    property real targetRadius: 0
    // How far the ring stands outside the target's edge; negative draws it inside.
    property real spread: 3

    anchors.fill: target
    anchors.margins: -spread
    radius: Math.max(0, targetRadius + spread)
    color: "transparent"
    border.width: 2
    border.color: colors.accent
    visible: target.activeFocus && focusCue.keyboard
}
