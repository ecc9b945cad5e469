import QtQuick
import com.tovivpn.controls
import "settingsText.js" as SettingsText

// The offer of a new version, through its phases: available, downloading, ready to
// restart, applying.
Rectangle {
    id: card

    property bool updateReady: pipeClient.updateReady
    property bool isUpdating: pipeClient.isUpdating
    property string version: pipeClient.updateVersion
    property int progress: pipeClient.updateProgress
    readonly property var words: appSettings.t
    readonly property string phase: SettingsText.phase(updateReady, isUpdating)
    readonly property bool busy: SettingsText.isBusy(phase)
    readonly property bool done: SettingsText.isDone(phase)
    // Animations run only while the card can be seen.
    property bool animating: visible

    signal installRequested()
    signal applyRequested()

    implicitHeight: head.height + track.height
    radius: 14
    color: colors.accentCard
    border.width: 0.5
    border.color: colors.accentCardBorder
    clip: true


    Item {
        id: head
        width: card.width
        height: 24 + Math.max(30, textBlock.height)

        Rectangle {
            id: pulseRing

            property real p

            anchors.centerIn: tile
            width: 30 + 10 * p
            height: width
            radius: 9 + 5 * p
            color: "transparent"
            border.width: 5 * p
            border.color: Qt.rgba(colors.accentGlow.r, colors.accentGlow.g, colors.accentGlow.b,
                                  colors.accentGlow.a * (1 - p))
            visible: p > 0

            SequentialAnimation on p {
                running: card.phase === "available" && card.animating
                loops: Animation.Infinite
                onRunningChanged: if (!running) pulseRing.p = 0
                NumberAnimation { to: 1; duration: 900; easing.type: Easing.InOutSine }
                NumberAnimation { to: 0; duration: 900; easing.type: Easing.InOutSine }
            }
        }

        Rectangle {
            id: tile
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 9
            color: colors.accentTint

            Icon {
                id: glyph
                objectName: "phaseGlyph"
                anchors.centerIn: parent
                name: SettingsText.glyph(card.phase)
                size: 16
                color: colors.accent

                RotationAnimation on rotation {
                    running: card.phase === "applying" && card.animating
                    loops: Animation.Infinite
                    from: 0
                    to: 360
                    duration: 900
                    onRunningChanged: if (!running) glyph.rotation = 0
                }
            }
        }

        Column {
            id: textBlock
            x: tile.x + tile.width + 12
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, button.x - 12 - x)

            Text {
                textFormat: Text.PlainText
                objectName: "title"
                width: parent.width
                text: SettingsText.title(card.phase, card.words)
                color: colors.fg
                elide: Text.ElideRight
                font.family: appSettings.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // Wrapped, never elided: the version must stay readable.
            Text {
                textFormat: Text.PlainText
                objectName: "body"
                width: parent.width
                text: SettingsText.body(card.phase, card.words, card.version, card.progress)
                color: colors.fg4
                wrapMode: Text.Wrap
                lineHeight: 1.3
                font.family: appSettings.fontFamily
                font.pixelSize: 11
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        PrimaryButton {
            id: button
            objectName: "updateButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(86, implicitWidth)
            small: true
            variant: card.done ? "primary" : "secondary"
            text: card.done ? card.words.restartNow : card.words.installUpdate
            enabled: !card.busy
            onClicked: card.done ? card.applyRequested() : card.installRequested()
        }
    }

    Item {
        id: track
        y: head.height
        width: card.width
        height: card.phase === "available" ? 0 : 16
        opacity: card.phase === "available" ? 0 : 1
        clip: true

        Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        Rectangle {
            id: bar
            x: 14
            width: card.width - 28
            height: 4
            radius: 2
            color: colors.segTrack
            clip: true

            Rectangle {
                objectName: "progressFill"
                width: bar.width * SettingsText.fillFraction(card.phase, card.progress)
                height: bar.height
                radius: 2
                color: colors.accent

                Behavior on width { NumberAnimation { duration: 200 } }
            }

            Rectangle {
                id: sweep
                visible: card.phase === "applying"
                width: bar.width * 0.38
                height: bar.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                    GradientStop { position: 0.5; color: colors.sheen }
                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                }

                NumberAnimation on x {
                    running: sweep.visible && card.animating
                    loops: Animation.Infinite
                    from: -0.38 * bar.width
                    to: 0.988 * bar.width
                    duration: 1150
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
