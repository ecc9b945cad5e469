import QtQuick

// A raised panel: a card in the palette's panel gradient with a hairline border, over a
// soft drop shadow. The items placed inside go on the card, clipped to its corners.
Item {
    id: control

    default property alias cardContent: card.data
    property alias cardObjectName: card.objectName
    property real radius: 0
    // The card's distance from this item's edges: room for the shadow around it.
    property real inset: 0
    property bool shadowed: true
    property real shadowBlur: 0.5
    property real shadowOffset: 1

    Rectangle {
        id: cardShape
        visible: false
        width: card.width
        height: card.height
        radius: card.radius
        color: "#000000"
    }

    Shadow {
        visible: control.shadowed
        anchors.fill: card
        source: cardShape
        blur: control.shadowBlur
        verticalOffset: control.shadowOffset
        opacity: appSettings.darkTheme ? 0.5 : 0.18
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: control.inset
        radius: control.radius
        clip: true
        border.width: 0.5
        border.color: colors.panelBorder
        gradient: Gradient {
            GradientStop {
                position: 0
                color: colors.panelTop
            }
            GradientStop {
                position: 1
                color: colors.panelBot
            }
        }
    }
}
