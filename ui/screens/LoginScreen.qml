import QtQuick

// Placeholder until the sign-in screen is built: shows its name.
Item {
    objectName: "LoginScreen"

    Text {
        anchors.centerIn: parent
        text: "LoginScreen"
        color: appSettings.fg3
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
