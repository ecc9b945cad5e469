import QtQuick
import "vpnstate.js" as VpnState

// The VPN state's dot: green connected, amber on the way, red failed, grey idle. While
// the tunnel is active it breathes and, where the desktop can afford it, blooms.
Item {
    id: control

    property string vpnState: ""
    // Breathing runs only while its window can be seen: a hidden window must not wake
    // the process every frame.
    property bool animating: true
    // The square the bloom is drawn in, and its blur's reach.
    property real bloomSize: 56
    property real bloomRadius: 24
    readonly property bool live: VpnState.isActive(vpnState)
    readonly property color stateColor: VpnState.isConnected(vpnState) ? colors.success
                                        : VpnState.isBusy(vpnState) ? colors.warning
                                        : VpnState.isFailed(vpnState) ? colors.danger
                                        : colors.fg3

    width: 8
    height: 8

    Item {
        id: bloomSource
        anchors.centerIn: parent
        width: control.bloomSize
        height: control.bloomSize
        visible: false

        Rectangle {
            anchors.centerIn: parent
            width: control.width
            height: control.height
            radius: control.width / 2
            color: led.color
        }
    }

    Blur {
        anchors.fill: bloomSource
        source: bloomSource
        visible: appSettings.ledBloom && control.live
        amount: 1
        maxRadius: control.bloomRadius
        opacity: 0.75 * led.opacity
    }

    Rectangle {
        id: led
        objectName: "stateLed"
        anchors.fill: parent
        radius: control.width / 2
        color: control.stateColor

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }

        Breathing {
            target: led
            running: control.live && control.animating
        }
    }
}
