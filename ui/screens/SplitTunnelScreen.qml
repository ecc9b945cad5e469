import QtQuick

// Placeholder until the split tunnelling screen is built: shows its name.
Item {
    objectName: "SplitTunnelScreen"
    signal backRequested()

    Text {
        anchors.centerIn: parent
        text: "SplitTunnelScreen"
        color: appSettings.fg3
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
