import QtQuick
import com.tovivpn.controls

// One numbered step of the sign-in: a marker that turns into a check when done, a
// turning ring round it while the step waits on the browser, and the step's words.
Item {
    id: step

    property int num: 1
    property string label: ""
    property string stepState: "todo"

    readonly property bool done: stepState === "done"
    readonly property bool active: stepState === "active"
    readonly property bool waiting: stepState === "waiting"
    // A group never ends on a dangling line: the last row of its column draws none.
    readonly property bool lastInColumn: !parent || y + height > parent.height - 0.5

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(44, labelText.implicitHeight + 22)

    Accessible.role: Accessible.ListItem
    Accessible.name: label

    Rectangle {
        id: marker
        objectName: "marker"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 11
        border.width: 1.5
        border.color: step.done ? colors.success : step.active ? colors.fg : colors.fg3
        color: step.done ? Qt.rgba(colors.success.r, colors.success.g, colors.success.b, 0.14)
                         : "transparent"

        Behavior on border.color { enabled: !colors.fading; ColorAnimation { duration: 200; easing.type: Easing.OutQuad } }
        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200; easing.type: Easing.OutQuad } }

        Icon {
            anchors.centerIn: parent
            visible: step.done
            name: "check"
            size: 13
            color: colors.success
        }

        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !step.done
            text: step.num
            color: step.active ? colors.fg : colors.fg4
            font.family: appSettings.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold

            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200; easing.type: Easing.OutQuad } }
        }
    }

    // The turning ring is the only sign of waiting: the marker keeps its resting border.
    Spinner {
        objectName: "waitingSpinner"
        anchors.centerIn: marker
        visible: step.waiting
        size: 29
        strokeWidth: 1.5
        period: 1000
        opacity: 0.5
    }

    Text {
        id: labelText
        textFormat: Text.PlainText
        x: 48
        anchors.verticalCenter: parent.verticalCenter
        width: step.width - 62
        text: step.label
        wrapMode: Text.Wrap
        color: step.active || step.waiting ? colors.fg : colors.fg4
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200; easing.type: Easing.OutQuad } }
    }

    Hairline {
        x: 42
        y: step.height - height
        width: step.width - x
        visible: !step.lastInColumn
        color: colors.separator
    }
}
