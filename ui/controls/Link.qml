import QtQuick

// An underlined text action that takes the accent colour under the pointer.
Text {
    id: link
    textFormat: Text.PlainText

    property string accessibleName: text
    readonly property bool hovered: mouse.containsMouse

    signal clicked()

    function activate() {
        if (enabled)
            clicked()
    }

    color: hovered ? colors.accent : colors.fg
    font.family: appSettings.fontFamily
    font.pixelSize: 13
    font.underline: true
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: true

    Accessible.role: Accessible.Link
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }

    MouseArea {
        id: mouse
        anchors.fill: parent
        anchors.topMargin: -6
        anchors.bottomMargin: -6
        hoverEnabled: link.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: link.activate()
    }

    FocusRing { targetRadius: 4 }
}
