import QtQuick

// A value hidden under a blur until revealed. The sharp text is shown only once the blur
// has fully gone, so readable text never shows through it.
Item {
    id: spoiler

    property string text: ""
    property color color: "white"
    property alias font: label.font
    property bool revealed: false
    property real blurRadius: 16
    property bool interactive: true
    property real amount: revealed ? 0 : 1

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    activeFocusOnTab: interactive

    Accessible.role: interactive ? Accessible.Button : Accessible.StaticText
    Accessible.name: revealed ? text : ""
    Accessible.focusable: interactive
    Accessible.onPressAction: if (interactive) revealed = !revealed
    Keys.onSpacePressed: if (interactive) revealed = !revealed
    Keys.onReturnPressed: if (interactive) revealed = !revealed

    Behavior on amount { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

    Text {
        id: label
        textFormat: Text.PlainText
        visible: spoiler.amount === 0
        text: spoiler.text
        color: spoiler.color
        font.family: appSettings.fontFamily
    }

    // While the blur is shown it hides its source, the sharp text.
    Blur {
        anchors.fill: label
        source: label
        visible: spoiler.amount > 0
        amount: spoiler.amount
        maxRadius: spoiler.blurRadius
    }

    MouseArea {
        anchors.fill: parent
        enabled: spoiler.interactive
        cursorShape: Qt.PointingHandCursor
        onClicked: spoiler.revealed = !spoiler.revealed
    }

    FocusRing { targetRadius: 4 }
}
