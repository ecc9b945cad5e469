import QtQuick
import com.tovivpn.controls

// The home tab once the daemon has given up on a connection: fixed words, try again or
// stop, and a support report. It arrives with one short bounce, then holds still.
Item {
    id: screen

    // The daemon's client.
    property var client: pipeClient
    property bool diagSaved: false

    objectName: "ErrorScreen"

    Connections {
        target: screen.client
        ignoreUnknownSignals: true

        function onDiagReady(destPath) {
            screen.diagSaved = true
            savedTimer.restart()
        }
    }

    Timer {
        id: savedTimer
        interval: 1400
        onTriggered: screen.diagSaved = false
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 56

        Rectangle {
            id: badge
            objectName: "badge"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            radius: 36
            color: Qt.rgba(colors.danger.r, colors.danger.g, colors.danger.b, 0.12)
            border.width: 1
            border.color: Qt.rgba(colors.danger.r, colors.danger.g, colors.danger.b, 0.4)
            opacity: 0
            scale: 0.86

            Icon {
                anchors.centerIn: parent
                name: "shield-alert"
                size: 34
                color: colors.danger
            }

            ParallelAnimation {
                running: true

                NumberAnimation { target: badge; property: "opacity"; to: 1; duration: 200; easing.type: Easing.OutCubic }
                NumberAnimation { target: badge; property: "scale"; to: 1; duration: 420; easing.type: Easing.OutBack; easing.overshoot: 1.2 }
            }
        }

        Rise {
            width: parent.width
            delay: 80

            Item { width: 1; height: 16 }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: appSettings.t.connectionFailed
                horizontalAlignment: Text.AlignHCenter
                color: colors.fg
                font.family: appSettings.fontFamily
                font.pixelSize: 18
                font.weight: Font.Bold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // Always the fixed sentence: the daemon's own error text belongs under the dial.
        Rise {
            width: parent.width
            delay: 120

            Item { width: 1; height: 8 }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: appSettings.t.errorDefault
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.375
                color: colors.fg4
                font.family: appSettings.fontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rise {
            width: parent.width
            delay: 160

            Item { width: 1; height: 22 }

            PrimaryButton {
                objectName: "tryAgainButton"
                width: parent.width
                block: true
                variant: "primary"
                icon: "rotate-cw"
                text: appSettings.t.tryAgain
                onClicked: VpnState.connectWithSettings(screen.client, appSettings)
            }

            Item { width: 1; height: 10 }

            // Ends the daemon's retrying and its failed state.
            PrimaryButton {
                objectName: "cancelButton"
                width: parent.width
                block: true
                variant: "secondary"
                text: appSettings.t.cancel
                onClicked: screen.client.sendDisconnect()
            }
        }

        Rise {
            width: parent.width
            delay: 200

            Item { width: 1; height: 16 }

            Link {
                objectName: "supportLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.diagSaved ? appSettings.t.saveDiagDone : appSettings.t.diagTitle
                onClicked: screen.client.sendGetDiag()
            }
        }
    }
}
