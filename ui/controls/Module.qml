import QtQuick

// The inset grouped surface; its children stack in one full-width column.
Rectangle {
    id: module

    default property alias content: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    radius: 14
    color: colors.module
    clip: true


    Column {
        id: column
        objectName: "column"
        width: module.width
    }

    // Above the rows, so a pressed row's fill never covers the edge.
    Rectangle {
        anchors.fill: parent
        radius: module.radius
        color: "transparent"
        border.width: 0.5
        border.color: colors.moduleBorder
    }
}
