import QtQuick
import com.tovivpn.controls
import "Geo.js" as Geo
import "popup.js" as Popup

// The small window beside the tray icon: the state and the exit city, three live
// readings, one connect or disconnect action, and the ways to the main window and out.
// It closes as soon as it loses focus.
Window {
    id: popup

    // The daemon's client and the tray; tests hand in a stand-in tray.
    property var client: pipeClient
    property var tray: trayManager
    property var prober: pingProber
    property real nowMs: Date.now()

    readonly property string vpnState: client.vpnState
    readonly property bool connected: VpnState.isConnected(vpnState)
    readonly property var cells: Popup.readouts(client, nowMs, prober ? prober.pingMs : -1,
                                                  appSettings.language)
    readonly property var action: Popup.action(vpnState, appSettings.t)

    function openAt(anchorX, anchorY) {
        const spot = Popup.place(anchorX, anchorY, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight)
        popup.x = spot.x
        popup.y = spot.y
        popup.show()
        popup.raise()
        popup.requestActivate()
    }

    function toggleConnection() {
        // A press is the user asking for the daemon: look for it now, not at the next slow retry.
        client.retryNow()
        if (action.disconnects) {
            client.sendDisconnect()
            return
        }
        VpnState.connectWithSettings(client, appSettings)
    }

    function openMainWindow() {
        popup.hide()
        if (tray)
            tray.showRequested()
    }

    objectName: "TrayPopup"
    width: Popup.width
    height: Popup.height
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    title: "ToviVPN"

    // A click elsewhere or a key switch closes it.
    onActiveChanged: if (!active && visible) popup.hide()

    // Some window managers never activate a tool window, so it cannot lose activation
    // either: such a popup closes once the pointer has been over it and left.
    HoverHandler {
        id: pointer
        onHoveredChanged: if (!hovered && popup.visible && !popup.active) popup.hide()
    }
    onVisibleChanged: {
        if (!visible)
            return
        nowMs = Date.now()
        flyOut.restart()
    }

    // A hidden popup never wakes the process.
    Timer {
        interval: 1000
        repeat: true
        running: popup.visible && popup.connected
        onTriggered: popup.nowMs = Date.now()
    }

    Item {
        id: card
        objectName: "card"
        x: 8
        y: 8
        width: popup.width - 16
        height: popup.height - 16
        transform: [
            Scale {
                id: flyScale
                origin.x: card.width / 2
                origin.y: card.height
                xScale: 1
                yScale: 1
            },
            Translate { id: flyShift; y: 0 }
        ]

        ParallelAnimation {
            id: flyOut

            NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
            NumberAnimation { target: flyShift; property: "y"; from: 6; to: 0; duration: 200; easing.type: Easing.OutCubic }
            NumberAnimation { target: flyScale; properties: "xScale,yScale"; from: 0.985; to: 1; duration: 200; easing.type: Easing.OutCubic }
        }

        RaisedPanel {
            anchors.fill: parent
            radius: 14
            shadowBlur: 0.8
            shadowOffset: 2

            Column {
                x: 14
                y: 14
                width: parent.width - 28

                Item {
                    objectName: "header"
                    width: parent.width
                    height: 20

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 9

                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            source: "qrc:/logo.png"
                            sourceSize.width: 40
                            sourceSize.height: 40
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                            mipmap: true
                        }

                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: "ToviVPN"
                            color: colors.fg
                            font.family: appSettings.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                    }

                    // Right to left: the LED, 8 px, the city while connected, 5 px, the state word.
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            textFormat: Text.PlainText
                            objectName: "stateWord"
                            anchors.verticalCenter: parent.verticalCenter
                            text: Popup.stateWord(popup.vpnState, appSettings.t)
                            color: colors.fg4
                            font.family: appSettings.fontFamily
                            font.pixelSize: 12
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Item { width: 5; height: 1; visible: popup.connected }

                        Text {
                            textFormat: Text.PlainText
                            objectName: "city"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: popup.connected
                            text: "· " + Geo.city(popup.client.endpoint, appSettings.language)
                            color: colors.fg3
                            font.family: appSettings.fontFamily
                            font.pixelSize: 12
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Item { width: 8; height: 1 }

                        StateLed {
                            objectName: "popupLed"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            bloomSize: 40
                            bloomRadius: 16
                            vpnState: popup.vpnState
                            animating: popup.visible
                        }
                    }
                }

                Item { width: 1; height: 11 }

                // The readout stays in place while disconnected and only dims.
                Rectangle {
                    objectName: "readout"
                    width: parent.width
                    height: cellRow.height
                    radius: 11
                    clip: true
                    color: colors.module
                    border.width: 0.5
                    border.color: colors.moduleBorder
                    opacity: popup.connected ? 1.0 : 0.55

                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

                    Row {
                        id: cellRow
                        width: parent.width

                        Cell {
                            objectName: "sessionCell"
                            width: cellRow.width / 3
                            label: appSettings.t.session
                            value: popup.cells.session
                        }

                        Cell {
                            objectName: "speedCell"
                            width: cellRow.width / 3
                            label: appSettings.t.speed
                            value: popup.cells.speed
                            // A flash in a hidden window would wake the process every frame.
                            flash: popup.connected && popup.visible
                        }

                        Cell {
                            objectName: "pingCell"
                            width: cellRow.width / 3
                            label: appSettings.t.ping
                            value: popup.cells.ping
                            divider: false
                        }
                    }
                }

                Item { width: 1; height: 11 }

                PrimaryButton {
                    objectName: "actionButton"
                    width: parent.width
                    height: 34
                    enabled: popup.client.authenticated
                    variant: popup.action.variant
                    text: popup.action.text
                    onClicked: popup.toggleConnection()
                }

                Item { width: 1; height: 9 }

                Row {
                    width: parent.width
                    spacing: 8

                    PrimaryButton {
                        objectName: "openButton"
                        width: parent.width - quitButton.width - 8
                        height: 28
                        small: true
                        variant: "secondary"
                        text: appSettings.t.trayOpen
                        onClicked: popup.openMainWindow()
                    }

                    PrimaryButton {
                        id: quitButton
                        objectName: "quitButton"
                        height: 28
                        small: true
                        variant: "danger-ghost"
                        text: appSettings.t.quit
                        onClicked: if (popup.tray) popup.tray.quitRequested()
                    }
                }
            }
        }

        LitEdge {
            radius: 13.5
        }
    }
}
