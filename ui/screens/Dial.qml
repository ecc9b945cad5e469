import QtQuick
import QtQuick.Shapes
import com.tovivpn.controls
import "dial.js" as DialState

// The connection dial: a ring that fills green while connected and carries a turning
// amber arc while connecting, round a core with the state glyph, the status line and a
// hint or the session clock. Geometry is in units of a 200-unit box scaled to the width.
Item {
    id: dial

    property string dialState: "idle"
    property string statusText: ""
    property string timerText: ""
    property bool hintMode: true
    property bool hintAlert: false
    property string accessibleName: ""

    readonly property real unit: width / 200
    readonly property real ringRadius: 90 * unit
    readonly property real ringStroke: 8 * unit
    readonly property bool connected: dialState === "connected"
    readonly property bool connecting: dialState === "connecting"
    readonly property bool hovered: mouse.containsMouse
    // An endless animation in a hidden window would still wake the process every frame.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible

    signal clicked()

    function activate() {
        clicked()
    }

    function alpha(color, factor) {
        return Qt.rgba(color.r, color.g, color.b, Math.min(1, color.a * factor))
    }

    implicitWidth: 212
    implicitHeight: 212
    opacity: dialState === "idle" ? 0.62 : 1.0
    scale: mouse.pressed ? 0.98 : hovered ? 1.02 : 1.0
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: statusText
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
    Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

    // A radial gradient rather than a live blur: one draw per frame.
    Shape {
        id: halo
        objectName: "halo"

        readonly property real radius: 140 * dial.unit

        anchors.centerIn: parent
        width: radius * 2
        height: radius * 2
        visible: dial.connected && appSettings.dialHalo
        opacity: 0.08
        asynchronous: false

        ShapePath {
            strokeColor: "transparent"
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: halo.radius
                centerY: halo.radius
                centerRadius: halo.radius
                focalX: halo.radius
                focalY: halo.radius
                GradientStop { position: 0; color: colors.success }
                GradientStop { position: 0.46; color: colors.success }
                GradientStop { position: 1; color: dial.alpha(colors.success, 0) }
            }
            PathAngleArc {
                centerX: halo.radius
                centerY: halo.radius
                radiusX: halo.radius
                radiusY: halo.radius
                startAngle: 0
                sweepAngle: 360
            }
        }

        ParallelAnimation {
            running: halo.visible && dial.onScreen
            loops: Animation.Infinite
            onRunningChanged: if (!running) { halo.opacity = 0.08; halo.scale = 1 }

            SequentialAnimation {
                NumberAnimation { target: halo; property: "opacity"; from: 0.08; to: 0.18; duration: 1000; easing.type: Easing.InOutSine }
                NumberAnimation { target: halo; property: "opacity"; from: 0.18; to: 0.08; duration: 1000; easing.type: Easing.InOutSine }
            }
            SequentialAnimation {
                NumberAnimation { target: halo; property: "scale"; from: 1; to: 1.05; duration: 1000; easing.type: Easing.InOutSine }
                NumberAnimation { target: halo; property: "scale"; from: 1.05; to: 1; duration: 1000; easing.type: Easing.InOutSine }
            }
        }
    }

    // The core reaches to the ring's centre line; the ring is drawn over its edge.
    Rectangle {
        objectName: "core"
        anchors.fill: parent
        anchors.margins: 10 * dial.unit
        radius: width / 2
        color: colors.dialCore
        border.width: 0.5
        border.color: colors.dialCoreBorder
    }

    // The track carries the whole circle alone while not connected, so it is drawn stronger.
    SmoothShape {
        anchors.fill: parent
        asynchronous: false
        antialiasing: true

        ShapePath {
            strokeColor: dial.connected ? colors.dialTrack : dial.alpha(colors.dialTrack, 1.4)
            strokeWidth: dial.ringStroke
            fillColor: "transparent"

            Behavior on strokeColor { enabled: !colors.fading; ColorAnimation { duration: 300 } }

            PathAngleArc {
                centerX: dial.width / 2
                centerY: dial.height / 2
                radiusX: dial.ringRadius
                radiusY: dial.ringRadius
                startAngle: -90
                sweepAngle: 360
            }
        }
    }

    // The fraction is what animates, not the sweep angle, so the round cap stays on the
    // growing end. At zero nothing is drawn: a round cap alone would leave a dot.
    SmoothShape {
        id: progress
        objectName: "progress"

        property real fraction: dial.connected ? 1 : 0

        anchors.fill: parent
        visible: fraction > 0.001
        asynchronous: false
        antialiasing: true

        Behavior on fraction { NumberAnimation { duration: 700; easing.type: Easing.OutCubic } }

        ShapePath {
            strokeColor: colors.success
            strokeWidth: dial.ringStroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            Behavior on strokeColor { enabled: !colors.fading; ColorAnimation { duration: 300 } }

            PathAngleArc {
                centerX: dial.width / 2
                centerY: dial.height / 2
                radiusX: dial.ringRadius
                radiusY: dial.ringRadius
                startAngle: -90
                sweepAngle: 360 * progress.fraction
            }
        }
    }

    // The busy arc turns as a whole; its geometry is built once.
    SmoothShape {
        id: busyArc
        objectName: "busyArc"
        anchors.fill: parent
        visible: dial.connecting
        asynchronous: false
        antialiasing: true

        ShapePath {
            strokeColor: colors.warning
            strokeWidth: dial.ringStroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            Behavior on strokeColor { enabled: !colors.fading; ColorAnimation { duration: 300 } }

            PathAngleArc {
                centerX: dial.width / 2
                centerY: dial.height / 2
                radiusX: dial.ringRadius
                radiusY: dial.ringRadius
                startAngle: -90
                sweepAngle: dial.connecting ? 90 : 0
            }
        }

        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 1100
            loops: Animation.Infinite
            running: busyArc.visible && dial.onScreen
        }
    }

    // The sheen: a band exactly over the ring's stroke, painted with a conical gradient
    // whose angle alone animates, so the highlight slides clockwise round the ring.
    SmoothShape {
        id: sheen
        objectName: "sheen"

        property real angle
        readonly property real outer: (90 + 4) * dial.unit
        readonly property real inner: (90 - 4) * dial.unit
        readonly property var stops: DialState.sheenStops()

        function stopColor(index) {
            return dial.alpha(colors.sheen, stops[index].k)
        }

        anchors.fill: parent
        visible: dial.connected
        asynchronous: false
        antialiasing: true

        ShapePath {
            strokeColor: "transparent"
            strokeWidth: -1
            fillRule: ShapePath.OddEvenFill
            fillGradient: ConicalGradient {
                centerX: dial.width / 2
                centerY: dial.height / 2
                angle: sheen.angle
                GradientStop { position: sheen.stops[0].position; color: sheen.stopColor(0) }
                GradientStop { position: sheen.stops[1].position; color: sheen.stopColor(1) }
                GradientStop { position: sheen.stops[2].position; color: sheen.stopColor(2) }
                GradientStop { position: sheen.stops[3].position; color: sheen.stopColor(3) }
                GradientStop { position: sheen.stops[4].position; color: sheen.stopColor(4) }
                GradientStop { position: sheen.stops[5].position; color: sheen.stopColor(5) }
                GradientStop { position: sheen.stops[6].position; color: sheen.stopColor(6) }
                GradientStop { position: sheen.stops[7].position; color: sheen.stopColor(7) }
                GradientStop { position: sheen.stops[8].position; color: sheen.stopColor(8) }
                GradientStop { position: sheen.stops[9].position; color: sheen.stopColor(9) }
                GradientStop { position: sheen.stops[10].position; color: sheen.stopColor(10) }
            }
            PathAngleArc {
                centerX: dial.width / 2
                centerY: dial.height / 2
                radiusX: sheen.outer
                radiusY: sheen.outer
                startAngle: 0
                sweepAngle: 360
            }
            PathMove { x: dial.width / 2 + sheen.inner; y: dial.height / 2 }
            PathAngleArc {
                centerX: dial.width / 2
                centerY: dial.height / 2
                radiusX: sheen.inner
                radiusY: sheen.inner
                startAngle: 0
                sweepAngle: 360
            }
        }

        NumberAnimation on angle {
            from: 360
            to: 0
            duration: 2000
            loops: Animation.Infinite
            running: sheen.visible && dial.onScreen
        }
    }

    Column {
        anchors.centerIn: parent

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: dial.connected ? "shield-check" : "power"
            size: 34
            color: dial.connected ? colors.success : dial.connecting ? colors.warning : colors.fg3

            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }
        }

        Item { width: 1; height: 4 }

        Text {
            textFormat: Text.PlainText
            objectName: "statusText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: dial.statusText
            color: colors.fg4
            font.family: appSettings.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.letterSpacing: 0.6
            font.capitalization: Font.AllUppercase
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item { width: 1; height: dial.hintMode ? 2 : 4 }

        Text {
            textFormat: Text.PlainText
            objectName: "timerText"
            anchors.horizontalCenter: parent.horizontalCenter
            width: dial.hintMode ? Math.min(implicitWidth, 132 * dial.unit) : implicitWidth
            text: dial.timerText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: dial.hintMode ? Text.Wrap : Text.NoWrap
            maximumLineCount: dial.hintMode ? 3 : 1
            elide: dial.hintMode ? Text.ElideRight : Text.ElideNone
            color: dial.hintMode && dial.hintAlert ? colors.danger
                   : !dial.hintMode || dial.hovered ? colors.fg
                   : colors.fg4
            font.family: appSettings.fontFamily
            font.pixelSize: dial.hintMode ? 11 : 28
            font.weight: dial.hintMode ? Font.Normal : Font.Light
            Accessible.role: Accessible.StaticText
            Accessible.name: text

            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200 } }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.ArrowCursor
        onClicked: dial.activate()
    }

    FocusRing { targetRadius: dial.width / 2 }
}
