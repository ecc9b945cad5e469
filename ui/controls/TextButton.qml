import QtQuick

// A borderless text action in the accent colour, or in the danger colour.
Text {
    id: button
    textFormat: Text.PlainText

    property bool danger: false
    property string accessibleName: text
    readonly property bool hovered: mouse.containsMouse

    signal clicked()

    function activate() {
        if (enabled)
            clicked()
    }

    color: danger ? colors.danger : colors.accent
    opacity: (enabled ? 1 : 0.4) * (hovered ? 0.72 : 1)
    font.family: appSettings.fontFamily
    font.pixelSize: 13
    font.weight: Font.Medium
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }

    MouseArea {
        id: mouse
        anchors.fill: parent
        anchors.topMargin: -6
        anchors.bottomMargin: -6
        hoverEnabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
    }

    FocusRing { targetRadius: 4 }
}
