import QtQuick

// One row of a module: a glyph, a title over a description, and a trailing control (the
// items placed inside the row), inline at the right or stacked below the text.
Item {
    id: row

    default property alias slotContent: slot.data
    property string icon: ""
    property string title: ""
    property string desc: ""
    property bool pressable: false
    property bool hoverFill: true
    property bool handCursor: true
    property bool stacked: false
    property real iconSize: 17
    property real sepInset: -1
    property real contentOpacity: 1.0
    property int riseDelay: -1
    property string accessibleName: title

    readonly property bool hasIcon: icon !== ""
    readonly property real textX: hasIcon ? 42 : 14
    readonly property bool slotHasWidth: slot.childrenRect.width > 0
    readonly property bool slotHasHeight: slot.childrenRect.height > 0
    readonly property bool firstInColumn: y <= 0.5
    // A group never ends on a dangling line: the last row of its column draws none.
    readonly property bool lastInColumn: !parent || y + height > parent.height - 0.5

    signal clicked()

    function activate() {
        if (pressable && enabled)
            clicked()
    }

    width: parent ? parent.width : implicitWidth
    implicitHeight: stacked
                    ? 12 + textBlock.height + (slotHasHeight ? 10 + slot.height : 0) + 12
                    : Math.max(44, textBlock.height + 16)
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: pressable

    Accessible.role: pressable ? Accessible.Button : Accessible.Grouping
    Accessible.name: accessibleName
    Accessible.focusable: pressable
    Accessible.onPressAction: activate()
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    // The fill reaches past the row on the side that meets a neighbour, so the row's clip
    // leaves the module's rounded corners only on the first and last rows.
    Item {
        anchors.fill: parent
        clip: true
        visible: row.pressable && row.hoverFill

        Rectangle {
            readonly property real reach: 14

            y: row.firstInColumn ? 0 : -reach
            width: parent.width
            height: parent.height + (row.firstInColumn ? 0 : reach) + (row.lastInColumn ? 0 : reach)
            radius: 14
            color: mouse.pressed ? colors.pressActive
                                 : mouse.containsMouse ? colors.pressHover
                                                       : Qt.rgba(colors.pressHover.r, colors.pressHover.g,
                                                                 colors.pressHover.b, 0)

            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: row.pressable
        hoverEnabled: row.pressable
        cursorShape: row.handCursor ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: row.activate()
    }

    // Only the content makes the entrance: the hover fill and the separator stay put.
    Rise {
        id: content
        objectName: "content"
        anchors.fill: parent
        delay: row.riseDelay
        duration: 320

        // The column places only this one item; the row's parts sit at their own places in it.
        Item {
            width: row.width
            height: row.height

            Icon {
                x: 14
                y: row.stacked ? 12 : (row.height - height) / 2
                visible: row.hasIcon
                name: row.icon
                size: row.iconSize
                color: colors.fg3
                opacity: row.contentOpacity
            }

            Column {
                id: textBlock
                objectName: "textBlock"
                x: row.textX
                y: row.stacked ? 12 : (row.height - height) / 2
                width: row.stacked ? row.width - row.textX - 14
                                   : Math.max(0, row.width - row.textX - 14 - (row.slotHasWidth ? slot.width + 10 : 0))
                spacing: 2
                opacity: row.contentOpacity

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: row.title !== ""
                    text: row.title
                    color: colors.fg
                    elide: Text.ElideRight
                    font.family: appSettings.fontFamily
                    font.pixelSize: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: row.desc !== ""
                    text: row.desc
                    color: colors.fg4
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    font.family: appSettings.fontFamily
                    font.pixelSize: 11
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item {
                id: slot
                objectName: "slot"
                x: row.stacked ? 14 : row.width - 14 - width
                y: row.stacked ? textBlock.y + textBlock.height + 10 : (row.height - height) / 2
                width: row.stacked ? row.width - 28 : childrenRect.width
                height: childrenRect.height
            }
        }
    }

    Hairline {
        objectName: "separator"
        x: row.sepInset >= 0 ? row.sepInset : row.hasIcon ? 42 : 14
        y: row.height - height
        width: row.width - x
        visible: !row.lastInColumn
        color: colors.separator
    }

    // Inside the row: the module clips what reaches past its edges.
    FocusRing {
        spread: -2
        targetRadius: 12
    }
}
