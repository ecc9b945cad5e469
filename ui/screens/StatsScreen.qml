import QtQuick

// Placeholder until the statistics screen is built: shows its name.
Item {
    objectName: "StatsScreen"
    property bool scrolled: false

    Text {
        anchors.centerIn: parent
        text: "StatsScreen"
        color: appSettings.fg3
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
