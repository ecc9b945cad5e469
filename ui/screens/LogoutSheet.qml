pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import com.tovivpn.controls

// The sign-out question, sliding down from under the title bar over the content area.
// Every key that could be a reflex (Escape, Return, Enter) cancels; only a deliberate
// click or Space on the confirm button signs out.
FocusScope {
    id: sheet

    property bool open: false
    // The card's height settles at start-up while it is closed, which slides it; it is
    // shown only once it has been opened, so that slide never plays over the first frames.
    property bool opened: false
    property bool pending: false
    property string account: ""
    property real nudgeOffset: 0
    property Item focusBefore: null
    readonly property var words: appSettings.t

    signal cancelled()
    signal confirmed()

    function cancel() {
        if (!pending)
            cancelled()
    }

    function confirm() {
        if (!pending)
            confirmed()
    }

    // A click beside the card does not close it: the card shakes and cancel takes focus.
    function nudge() {
        nudgeAnimation.restart()
        cancelButton.forceActiveFocus()
    }

    objectName: "LogoutSheet"
    visible: open || opened && card.y > -card.height
    clip: true

    onOpenChanged: {
        if (open) {
            opened = true
            focusBefore = Window.window ? Window.window.activeFocusItem : null
            cancelButton.forceActiveFocus()
        } else if (focusBefore) {
            focusBefore.forceActiveFocus()
            focusBefore = null
        }
    }

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            sheet.cancel()
            event.accepted = true
        } else if (event.key === Qt.Key_Space && confirmButton.activeFocus) {
            sheet.confirm()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: colors.scrim
        opacity: sheet.open ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        objectName: "scrim"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (sheet.open) sheet.nudge()
        onWheel: function(wheel) { wheel.accepted = true }
    }

    SequentialAnimation {
        id: nudgeAnimation
        NumberAnimation { target: sheet; property: "nudgeOffset"; to: -5; duration: 60; easing.type: Easing.InOutSine }
        NumberAnimation { target: sheet; property: "nudgeOffset"; to: 4; duration: 75; easing.type: Easing.InOutSine }
        NumberAnimation { target: sheet; property: "nudgeOffset"; to: -2; duration: 90; easing.type: Easing.InOutSine }
        NumberAnimation { target: sheet; property: "nudgeOffset"; to: 0; duration: 75; easing.type: Easing.InOutSine }
    }

    Item {
        id: card
        objectName: "card"
        x: 26 + sheet.nudgeOffset
        y: sheet.open ? -0.5 : -height
        width: sheet.width - 52
        height: body.height + 36

        Behavior on y { NumberAnimation { duration: 280; easing.type: Easing.OutQuint } }

        // The shape reaches above the card so that only its bottom corners are rounded;
        // the layer's clip cuts the rest away.
        Rectangle {
            id: cardShape
            y: -16
            width: card.width
            height: card.height + 16
            radius: 16
            color: "#000000"
            visible: false
        }

        Shadow {
            anchors.fill: cardShape
            source: cardShape
            blur: 1.0
            verticalOffset: 12
            opacity: appSettings.darkTheme ? 0.55 : 0.22
        }

        Rectangle {
            y: -16
            width: card.width
            height: card.height + 16
            radius: 16
            color: colors.sheet
            border.width: 0.5
            border.color: colors.sheetBorder
        }

        // Clicks on the card stay on the card.
        MouseArea { anchors.fill: parent }

        Column {
            id: body
            x: 20
            y: 20
            width: card.width - 40

            Item {
                width: parent.width
                height: Math.max(38, heading.height)

                Rectangle {
                    width: 38
                    height: 38
                    radius: 11
                    color: colors.dangerTint

                    Icon {
                        anchors.centerIn: parent
                        name: "log-out"
                        size: 19
                        color: colors.danger
                    }
                }

                Column {
                    id: heading
                    x: 38 + 13
                    width: parent.width - x
                    spacing: 3

                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: sheet.words.logoutTitle
                        color: colors.fg
                        wrapMode: Text.Wrap
                        font.family: appSettings.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        visible: sheet.account !== ""
                        text: sheet.account
                        color: colors.fg2
                        elide: Text.ElideRight
                        font.family: appSettings.fontFamily
                        font.pixelSize: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Item { width: 1; height: 16 }

            Column {
                width: parent.width
                spacing: 9

                Repeater {
                    model: [
                        { glyph: "unplug", key: "logoutC1" },
                        { glyph: "key-round", key: "logoutC2" },
                        { glyph: "monitor-smartphone", key: "logoutC3" },
                    ]

                    Item {
                        id: consequenceRow

                        required property var modelData

                        width: parent.width
                        height: Math.max(15, consequence.height)

                        Icon {
                            y: 1
                            name: consequenceRow.modelData.glyph
                            size: 14
                            color: colors.fg3
                        }

                        Text {
                            id: consequence
                            textFormat: Text.PlainText
                            x: 14 + 9
                            width: parent.width - x
                            text: sheet.words[consequenceRow.modelData.key]
                            color: colors.fg2
                            wrapMode: Text.Wrap
                            lineHeight: 1.45
                            font.family: appSettings.fontFamily
                            font.pixelSize: 12
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }

            Item { width: 1; height: 18 }

            Row {
                anchors.right: parent.right
                spacing: 8

                PrimaryButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    variant: "secondary"
                    text: sheet.words.cancel
                    enabled: !sheet.pending
                    // Focus stays on the sheet: the rows below must not be reached.
                    KeyNavigation.tab: confirmButton
                    KeyNavigation.backtab: confirmButton
                    onClicked: sheet.cancel()
                }

                // Its own Return and Enter are turned off: those keys reach the sheet and cancel.
                PrimaryButton {
                    id: confirmButton
                    objectName: "confirmButton"
                    variant: "danger"
                    text: sheet.pending ? sheet.words.pleaseWait : sheet.words.logOut
                    enabled: !sheet.pending
                    Keys.enabled: false
                    KeyNavigation.tab: cancelButton
                    KeyNavigation.backtab: cancelButton
                    onClicked: sheet.confirm()
                }
            }
        }
    }
}
