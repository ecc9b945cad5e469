import QtQuick
import com.tovivpn.controls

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

    // The 28 px leading slot: the live dot or the finished session's check, centred.
    Item {
        objectName: "leadingSlot"
        x: 14
        width: 28
        height: row.height

        Rectangle {
            anchors.centerIn: parent
            visible: row.live && appSettings.ledBloom
            width: 12
            height: 12
            radius: 6
            color: "transparent"
            border.width: 2.5
            border.color: Qt.rgba(colors.success.r, colors.success.g, colors.success.b, 0.22)
        }

        Rectangle {
            id: dot
            anchors.centerIn: parent
            visible: row.live
            width: 7
            height: 7
            radius: 3.5
            color: colors.success

            // On the wall clock, as the title-bar LED: the two dots breathe in phase.
            Breathing {
                target: dot
                running: row.live && row.animating
            }
        }

        Icon {
            anchors.centerIn: parent
            visible: !row.live
            name: "check"
            size: 16
            color: colors.fg3
        }
    }

    Text {
        id: label
        textFormat: Text.PlainText
        x: 42
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, row.width - 42 - 14 - totalText.width - 10)
        text: row.when + " · " + row.duration
        color: colors.fg
        elide: Text.ElideRight
        font.family: appSettings.fontFamily
        font.pixelSize: 13
    }

    Text {
        id: totalText
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.total
        color: row.live ? colors.success : colors.fg2
        font.family: appSettings.fontFamily
        font.pixelSize: 13
    }

    Hairline {
        x: 14
        y: row.height - height
        width: row.width - x
        visible: !row.lastInColumn
        color: colors.separator
    }
}
