import QtQuick

// The inset grouped surface; its children stack in one full-width column.
Rectangle {
    id: module

    default property alias content: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    radius: 14
    color: appSettings.module
    clip: true

    Behavior on color { ColorAnimation { duration: 300 } }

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
        border.color: appSettings.moduleBorder

        Behavior on border.color { ColorAnimation { duration: 300 } }
    }
}
