import QtQuick

// The one button control: "primary", "secondary", "danger" and "danger-ghost", in the
// normal, small and full-width block forms.
Item {
    id: button

    property string text: ""
    property string variant: "primary"
    property bool small: false
    property string icon: ""
    property bool block: false
    property string accessibleName: text

    readonly property string look: variant === "primary" || variant === "danger"
                                   || variant === "danger-ghost" ? variant : "secondary"
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed
    readonly property real radius: block ? 11 : small ? 8 : 10
    readonly property real labelSize: block ? 14 : small ? 12 : 13
    readonly property real glyphSize: small ? 14 : 15
    readonly property real glyphGap: block ? 7 : 6
    readonly property real padding: small ? 22 : 28
    readonly property real glyphAdvance: icon !== "" ? glyphSize + glyphGap : 0
    readonly property color fillColor: {
        const p = appSettings
        switch (look) {
        case "primary": return hovered ? p.accentHover : p.accent
        case "danger": return hovered ? p.dangerHover : p.danger
        case "danger-ghost": return Qt.rgba(p.danger.r, p.danger.g, p.danger.b, hovered ? 0.18 : 0.10)
        }
        return hovered ? p.btnSecHover : p.btnSec
    }
    // Filled variants keep a transparent border so that switching variant never shifts the label.
    readonly property color borderColor: {
        const p = appSettings
        switch (look) {
        case "secondary": return p.btnSecBorder
        case "danger-ghost": return Qt.rgba(p.danger.r, p.danger.g, p.danger.b, 0.28)
        }
        return "transparent"
    }
    readonly property color contentColor: look === "secondary" ? colors.fg
                                          : look === "danger-ghost" ? colors.danger
                                          : colors.accentText

    signal clicked()

    function activate() {
        if (enabled)
            clicked()
    }

    // From the label's natural width, never from the laid-out row: the row is clamped by
    // the button's own width, and measuring it would shrink every self-sizing button.
    implicitWidth: naturalLabel.implicitWidth + glyphAdvance + padding
    implicitHeight: block ? 40 : small ? 26 : 30
    opacity: enabled ? 1 : 0.4
    scale: pressed ? (block ? 0.985 : 0.97) : 1
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }

    Text {
        id: naturalLabel
        textFormat: Text.PlainText
        visible: false
        text: button.text
        font: label.font
    }

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.fillColor
        border.width: 0.5
        border.color: button.borderColor

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        Behavior on border.color { enabled: !colors.fading; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    Row {
        anchors.centerIn: parent
        spacing: button.glyphGap

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.icon !== ""
            name: button.icon
            size: button.glyphSize
            color: label.color
        }

        Text {
            id: label
            textFormat: Text.PlainText
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(naturalLabel.implicitWidth,
                                        button.width - button.padding - button.glyphAdvance))
            text: button.text
            color: button.contentColor
            elide: Text.ElideRight
            font.family: appSettings.fontFamily
            font.pixelSize: button.labelSize
            font.weight: Font.Medium

            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
    }

    FocusRing { targetRadius: button.radius }
}
