import QtQuick
import "../controls"

// One line of the recent sessions: when, how long and how much, or the session going on.
Item {
    id: row

    property bool live: false
    property string when: ""
    property string duration: ""
    property string total: ""
    // Breathes only while the window shows: a hidden window should not wake every frame.
    property bool animating: true
    readonly property bool lastInColumn: !parent || y + height > parent.height - 0.5

    width: parent ? parent.width : 0
    height: 44

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text + ", " + totalText.text

    // The glyph's 16 px box inside the 28 px leading slot; the live dot shares its centre.
    Item {
        x: 14
        width: 16
        height: row.height

        Rectangle {
            anchors.centerIn: parent
            visible: row.live && appSettings.ledBloom
            width: 12
            height: 12
            radius: 6
            color: "transparent"
            border.width: 2.5
            border.color: Qt.rgba(appSettings.success.r, appSettings.success.g, appSettings.success.b, 0.22)
        }

        Rectangle {
            id: dot
            anchors.centerIn: parent
            visible: row.live
            width: 7
            height: 7
            radius: 3.5
            color: appSettings.success

            SequentialAnimation on opacity {
                running: row.live && row.animating
                loops: Animation.Infinite
                onRunningChanged: if (!running) dot.opacity = 1
                NumberAnimation { to: 0.45; duration: 800; easing.type: Easing.InOutSine }
                NumberAnimation { to: 1; duration: 800; easing.type: Easing.InOutSine }
            }
        }

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.live
            name: "check"
            size: 16
            color: appSettings.fg3
        }
    }

    Text {
        id: label
        x: 42
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, row.width - 42 - 14 - totalText.width - 10)
        text: row.when + " · " + row.duration
        color: appSettings.fg
        elide: Text.ElideRight
        font.family: appSettings.fontFamily
        font.pixelSize: 13
    }

    Text {
        id: totalText
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.total
        color: row.live ? appSettings.success : appSettings.fg2
        font.family: appSettings.fontFamily
        font.pixelSize: 13
    }

    Rectangle {
        x: 14
        y: row.height - height
        width: row.width - x
        height: 0.5
        visible: !row.lastInColumn
        color: appSettings.separator
    }
}
