import QtQuick

// Placeholder until the settings screen is built: shows its name.
Item {
    objectName: "SettingsScreen"
    property bool scrolled: false
    property bool frozen: false

    signal logoutRequested()
    signal splitTunnelRequested()

    Text {
        anchors.centerIn: parent
        text: "SettingsScreen"
        color: appSettings.fg3
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
