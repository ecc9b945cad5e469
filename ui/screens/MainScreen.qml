import QtQuick
import com.tovivpn.controls
import "Geo.js" as Geo
import "dial.js" as DialState

// The home screen: the connection dial over one module of four metric rows that keep
// their place in every state, a dash standing in for data the tunnel does not have yet.
Item {
    id: screen

    // The daemon's client.
    property var client: pipeClient
    property bool ipRevealed: false
    property real nowMs: Date.now()

    readonly property bool connected: VpnState.isConnected(client.vpnState)
    readonly property bool busy: VpnState.isBusy(client.vpnState)
    readonly property color valueColor: connected ? colors.fg2 : colors.fg3
    readonly property bool fallback: DialState.onFallback(client.vpnState, client.transport)
    readonly property var dialModel: DialState.dial(client, nowMs, appSettings.t)
    readonly property var values: DialState.readouts(client, nowMs)
    // The clock ticks only while it can be seen.
    readonly property bool ticking: connected && visible && Window.window !== null && Window.window.visible

    function toggleConnection() {
        // A press is the user asking for the daemon: look for it now, not at the next slow retry.
        client.retryNow()
        if (busy || connected) {
            client.sendDisconnect()
            return
        }
        VpnState.connectWithSettings(client, appSettings)
    }

    objectName: "MainScreen"

    // An address revealed in one session is masked again for the next.
    onConnectedChanged: {
        if (!connected)
            ipRevealed = false
        nowMs = Date.now()
    }

    Timer {
        interval: 1000
        repeat: true
        running: screen.ticking
        triggeredOnStart: true
        onTriggered: screen.nowMs = Date.now()
    }

    Column {
        x: 20
        y: 20 + 18
        width: parent.width - 40
        spacing: 0

        Dial {
            id: dial
            objectName: "dial"
            anchors.horizontalCenter: parent.horizontalCenter
            dialState: screen.dialModel.dialState
            statusText: screen.dialModel.statusText
            timerText: screen.dialModel.timerText
            hintMode: screen.dialModel.hintMode
            hintAlert: screen.dialModel.hintAlert
            accessibleName: screen.connected ? appSettings.t.disconnect
                            : screen.busy ? appSettings.t.cancel : appSettings.t.connect
            onClicked: screen.toggleConnection()
        }

        Item { width: 1; height: 26 }

        Module {
            width: parent.width

            ModuleRow {
                objectName: "sessionRow"
                icon: "clock"
                iconSize: 18
                title: appSettings.t.session
                riseDelay: 40

                Text {
                    textFormat: Text.PlainText
                    text: screen.values.session
                    color: screen.valueColor
                    font.family: appSettings.fontFamily
                    font.pixelSize: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text

                    Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }
                }
            }

            // The row reveals its own value rather than navigating: no fill, no hand.
            ModuleRow {
                objectName: "addressRow"
                icon: "globe"
                iconSize: 18
                title: appSettings.t.ipAddress
                riseDelay: 80
                pressable: screen.connected
                hoverFill: false
                handCursor: false
                onClicked: screen.ipRevealed = !screen.ipRevealed

                // A hidden item takes no room in a row, so the slot is as wide as what shows.
                Row {
                    spacing: 8

                    SpoilerText {
                        objectName: "address"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: screen.connected
                        text: Geo.host(screen.client.endpoint)
                        color: screen.valueColor
                        font.pixelSize: 13
                        revealed: screen.ipRevealed
                        interactive: false
                        blurRadius: 32
                    }

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: screen.connected
                        name: screen.ipRevealed ? "eye" : "eye-off"
                        size: 14
                        color: colors.fg3
                    }

                    Text {
                        textFormat: Text.PlainText
                        visible: !screen.connected
                        text: "—"
                        color: screen.valueColor
                        font.family: appSettings.fontFamily
                        font.pixelSize: 13
                    }
                }
            }

            ModuleRow {
                objectName: "speedRow"
                icon: "activity"
                iconSize: 18
                title: appSettings.t.speed
                riseDelay: 120

                Column {
                    width: Math.max(downSpeed.implicitWidth, upSpeed.visible ? upSpeed.implicitWidth : 0)

                    Text {
                        id: downSpeed
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        text: screen.values.downSpeed
                        color: screen.connected ? colors.success : screen.valueColor
                        font.family: appSettings.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }
                    }

                    Text {
                        id: upSpeed
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: screen.connected
                        horizontalAlignment: Text.AlignRight
                        text: screen.values.upSpeed
                        color: colors.fg4
                        font.family: appSettings.fontFamily
                        font.pixelSize: 11
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            ModuleRow {
                objectName: "trafficRow"
                icon: "wifi"
                iconSize: 18
                title: appSettings.t.traffic
                desc: screen.fallback ? appSettings.t.transportFallback : ""
                riseDelay: 160

                Row {
                    spacing: 4

                    Text {
                        id: downTraffic
                        textFormat: Text.PlainText
                        text: screen.values.down
                        color: screen.valueColor
                        font.family: appSettings.fontFamily
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text

                        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.baseline: downTraffic.baseline
                        visible: screen.connected
                        text: screen.values.up
                        color: colors.fg3
                        font.family: appSettings.fontFamily
                        font.pixelSize: 11
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
