import QtQuick

// Placeholder until the error screen is built: shows its name.
Item {
    objectName: "ErrorScreen"

    Text {
        anchors.centerIn: parent
        text: "ErrorScreen"
        color: appSettings.fg3
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
