import QtQuick
import QtQuick.Window

Window {
    id: root

    function showAndRaise() {
        root.show()
        root.raise()
        root.requestActivate()
    }

    function toggleWindow() {
        if (root.visible)
            root.hide()
        else
            root.showAndRaise()
    }

    width: 400
    height: 660
    minimumWidth: 400
    maximumWidth: 400
    minimumHeight: 660
    maximumHeight: 660
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "ToviVPN"
    color: "#101318"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: pipeClient.vpnState
            color: "#F2F4F7"
            font.pixelSize: 22
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: pipeClient.status
            color: "#99A0AC"
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
