import QtQuick
import com.tovivpn.controls

// One aggregate figure of the statistics screen: a caption, the value and a sub-line.
Module {
    id: tile

    property string caption: ""
    property string value: ""
    property color valueColor: colors.fg
    property string sub: ""

    implicitHeight: content.height + 22

    Accessible.role: Accessible.StaticText
    Accessible.name: caption + ": " + value + (sub !== "" ? ", " + sub : "")

    Item {
        width: tile.width
        height: tile.height

        Column {
            id: content
            x: 13
            y: 11
            width: tile.width - 26

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: tile.caption
                color: colors.fg4
                elide: Text.ElideRight
                font.family: appSettings.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.6
                font.capitalization: Font.AllUppercase
            }

            Item { width: 1; height: 3 }

            Text {
                textFormat: Text.PlainText
                objectName: "value"
                width: parent.width
                text: tile.value
                color: tile.valueColor
                elide: Text.ElideRight
                font.family: appSettings.fontFamily
                font.pixelSize: 20

                Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }
            }

            Item { width: 1; height: 1; visible: tile.sub !== "" }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: tile.sub !== ""
                text: tile.sub
                color: colors.fg4
                elide: Text.ElideRight
                font.family: appSettings.fontFamily
                font.pixelSize: 11
            }
        }
    }
}
