import QtQuick

// Placeholder until the home screen is built: shows its name.
Item {
    objectName: "MainScreen"

    Text {
        anchors.centerIn: parent
        text: "MainScreen"
        color: appSettings.fg3
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
