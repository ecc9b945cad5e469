import QtQuick

// Placeholder until the tray popup is built: a small frameless window opened next to
// the tray icon's anchor point.
Window {
    id: popup

    function openAt(anchorX, anchorY) {
        popup.x = anchorX - popup.width / 2
        popup.y = anchorY - popup.height
        popup.show()
        popup.raise()
        popup.requestActivate()
    }

    objectName: "TrayPopup"
    width: 260
    height: 120
    flags: Qt.Tool | Qt.FramelessWindowHint
    color: appSettings.panelBot
    title: "ToviVPN"

    Text {
        anchors.centerIn: parent
        text: "TrayPopup"
        color: appSettings.fg
        font.family: appSettings.fontFamily
        font.pixelSize: 13
    }
}
