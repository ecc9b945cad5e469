import QtQuick

// Placeholder until the logout sheet is built: while open it dims what lies below and
// takes its clicks; it keeps the flags and signals the window binds to.
Item {
    id: sheet

    property bool open: false
    property bool pending: false
    property string account: ""

    signal cancelled()
    signal confirmed()

    objectName: "LogoutSheet"
    visible: open

    Rectangle {
        anchors.fill: parent
        color: appSettings.scrim
    }

    MouseArea {
        anchors.fill: parent
        onClicked: sheet.cancelled()
    }

    Text {
        anchors.centerIn: parent
        text: "LogoutSheet"
        color: appSettings.fg
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
