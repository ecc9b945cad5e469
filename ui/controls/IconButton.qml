import QtQuick

// A 28 px square glyph button that fills on hover.
Item {
    id: button

    property string icon: ""
    property color glyphColor: colors.fg2
    property color hoverColor: colors.hover
    property color hoverGlyphColor: colors.fg
    property real glyphSize: 16
    property string accessibleName: icon
    readonly property bool hovered: mouse.containsMouse

    signal clicked()

    function activate() {
        if (enabled)
            clicked()
    }

    implicitWidth: 28
    implicitHeight: 28
    opacity: enabled ? 1 : 0.4
    scale: mouse.pressed ? 0.94 : 1
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: button.hovered ? button.hoverColor
                              : Qt.rgba(button.hoverColor.r, button.hoverColor.g, button.hoverColor.b, 0)

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Icon {
        id: glyph
        anchors.centerIn: parent
        name: button.icon
        size: button.glyphSize
        color: button.hovered ? button.hoverGlyphColor : button.glyphColor

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
    }

    FocusRing { targetRadius: 8 }
}
