import QtQuick
import QtQuick.Shapes

// An indeterminate ring: a quarter-circle head turning once per `period`.
Item {
    id: spinner

    property real size: 15
    property real strokeWidth: 2
    property int period: 800
    property color color: colors.fg
    property color trackColor: "transparent"
    // An endless animation in a hidden window would still wake the process every frame.
    property bool running: visible && Window.visibility !== Window.Hidden
                           && Window.visibility !== Window.Minimized

    implicitWidth: size
    implicitHeight: size

    SmoothShape {
        id: ring

        readonly property real radius: (spinner.size - spinner.strokeWidth) / 2

        width: spinner.size
        height: spinner.size
        anchors.centerIn: parent
        asynchronous: false
        antialiasing: true

        ShapePath {
            strokeColor: spinner.trackColor
            strokeWidth: spinner.strokeWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.size / 2
                centerY: spinner.size / 2
                radiusX: ring.radius
                radiusY: ring.radius
                startAngle: -135
                sweepAngle: 90
            }
        }

        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: spinner.period
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
