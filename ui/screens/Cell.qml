import QtQuick
import com.tovivpn.controls

// One readout of the tray popup: a caption over a value. With `flash`, each new value
// lights up green and fades back, the tick animating while the colour stays a binding of
// the palette, so a theme change afterwards still recolours it.
Item {
    id: cell

    property string label: ""
    property string value: "—"
    property bool divider: true
    property bool flash: false
    property real tick: 0
    property bool flashing: false

    function mix(a, b, t) {
        return Qt.rgba(a.r * t + b.r * (1 - t), a.g * t + b.g * (1 - t), a.b * t + b.b * (1 - t),
                       a.a * t + b.a * (1 - t))
    }

    implicitHeight: 10 + caption.height + 2 + valueText.height + 10

    Accessible.role: Accessible.StaticText
    Accessible.name: label + " " + value

    NumberAnimation {
        id: flashRun
        target: cell
        property: "tick"
        from: 1
        to: 0
        duration: 400
        easing.type: Easing.OutQuad
        onFinished: cell.flashing = false
    }

    Text {
        id: caption
        textFormat: Text.PlainText
        x: 10
        y: 10
        width: cell.width - 20
        text: cell.label
        elide: Text.ElideRight
        color: colors.fg4
        font.family: appSettings.fontFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.5
        font.capitalization: Font.AllUppercase
    }

    Text {
        id: valueText
        textFormat: Text.PlainText
        objectName: "value"
        x: 10
        anchors.top: caption.bottom
        anchors.topMargin: 2
        width: cell.width - 20
        text: cell.value
        elide: Text.ElideRight
        color: cell.tick > 0 ? cell.mix(colors.success, colors.fg, cell.tick) : colors.fg
        font.family: appSettings.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold

        // The crossfade is off first, so the flash starts green at once.
        onTextChanged: {
            if (!cell.flash)
                return
            cell.flashing = true
            flashRun.restart()
        }

        Behavior on color {
            enabled: !cell.flashing && !colors.fading
            ColorAnimation { duration: 300 }
        }
    }

    Hairline {
        vertical: true
        x: cell.width - width
        y: 8
        height: cell.height - 16
        visible: cell.divider
        color: colors.separator
    }
}
