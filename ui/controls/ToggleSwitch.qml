import QtQuick

// An on/off switch that only asks: a click emits the opposite of `checked`, and the
// switch moves when its owner binds the new value back.
Item {
    id: toggle

    property bool checked: false
    property string accessibleName: ""

    signal toggled(bool value)

    function activate() {
        if (enabled)
            toggled(!checked)
    }

    implicitWidth: 38
    implicitHeight: 22
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Rectangle {
        id: track
        anchors.fill: parent
        radius: 11
        color: toggle.checked ? colors.success : colors.switchOff

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 180; easing.type: Easing.OutQuad } }
    }

    Rectangle {
        id: knobShape
        width: 18
        height: 18
        radius: 9
        visible: false
        color: "#000000"
    }

    Shadow {
        anchors.fill: knob
        source: knobShape
        blur: 0.25
        opacity: 0.28
        verticalOffset: 1
    }

    Rectangle {
        id: knob
        objectName: "knob"
        x: toggle.checked ? 18 : 2
        y: 2
        width: 18
        height: 18
        radius: 9
        color: "#FFFFFF"

        Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.activate()
    }

    FocusRing { targetRadius: 11 }
}
