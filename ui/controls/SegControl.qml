pragma ComponentBehavior: Bound
import QtQuick

// A capsule of choices with a sliding pill under the selected one. It only asks: a click
// emits the item's value, and the pill moves when the owner binds `value` back.
Item {
    id: control

    property var model: []
    property var value
    property bool stretch: false
    property string accessibleName: ""
    readonly property int selectedIndex: {
        for (let i = 0; i < repeater.count; ++i) {
            if (model[i] && model[i].value === value)
                return i
        }
        return -1
    }
    property real preferredTotal: 0
    property real minimumTotal: 0
    property int layoutVersion: 0

    signal changed(var value)

    // Item widths follow their labels, which change with the language and the model.
    function measure() {
        let preferred = 0
        let minimum = 0
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item) {
                preferred += item.preferredWidth
                minimum += item.minimumWidth
            }
        }
        preferredTotal = preferred
        minimumTotal = minimum
        ++layoutVersion
    }

    // Items keep their preferred widths and share only what is left over; below the
    // preferred total they give up width in proportion to what they can spare.
    function itemWidth(preferred, minimum) {
        if (!stretch || repeater.count === 0)
            return preferred
        const room = width - 4
        if (room >= preferredTotal)
            return preferred + (room - preferredTotal) / repeater.count
        const spare = preferredTotal - minimumTotal
        if (spare <= 0)
            return minimum
        const fraction = Math.max(0, room - minimumTotal) / spare
        return minimum + (preferred - minimum) * fraction
    }

    implicitWidth: preferredTotal + 4
    implicitHeight: 28

    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: colors.segTrack
        border.width: 0.5
        border.color: colors.moduleBorder
    }

    Rectangle {
        id: pillShape
        visible: false
        width: pill.width
        height: pill.height
        radius: pill.radius
        color: "#000000"
    }

    Shadow {
        anchors.fill: pill
        source: pillShape
        visible: pill.visible && !appSettings.darkTheme
        cached: false
        blur: 0.3
        opacity: 0.14
        verticalOffset: 1
    }

    Rectangle {
        id: pill

        readonly property Item target: control.layoutVersion, control.selectedIndex >= 0
                                       ? repeater.itemAt(control.selectedIndex) : null
        property bool placed: false

        objectName: "pill"
        visible: target !== null
        x: target ? target.x + 2 : 0
        y: 2
        width: target ? target.width : 0
        height: control.height - 4
        radius: height / 2
        color: colors.segSlider
        border.width: 0.5
        border.color: colors.segSliderBorder
        // The pill slides between items; appearing from nowhere it is placed at once.
        onVisibleChanged: placed = false
        onXChanged: placed = visible

        Behavior on x {
            enabled: pill.placed
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }
        Behavior on width {
            enabled: pill.placed
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }
    }

    Row {
        objectName: "items"
        x: 2
        y: 2
        height: control.height - 4

        Repeater {
            id: repeater
            model: control.model
            onItemAdded: control.measure()
            onItemRemoved: control.measure()

            Item {
                id: item

                required property var modelData
                required property int index
                readonly property var entry: modelData
                readonly property bool selected: index === control.selectedIndex
                readonly property real preferredWidth: naturalLabel.implicitWidth + 22
                readonly property real minimumWidth: naturalLabel.implicitWidth + 10

                function activate() {
                    if (control.enabled)
                        control.changed(entry.value)
                }

                width: control.itemWidth(preferredWidth, minimumWidth)
                onPreferredWidthChanged: control.measure()
                // The row's own height, named without the parent a removed delegate loses.
                height: control.height - 4
                activeFocusOnTab: true

                Accessible.role: Accessible.RadioButton
                Accessible.name: entry.label
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.focusable: true
                Accessible.onPressAction: activate()
                Keys.onSpacePressed: activate()
                Keys.onReturnPressed: activate()
                Keys.onEnterPressed: activate()

                Text {
                    id: naturalLabel
                    textFormat: Text.PlainText
                    visible: false
                    text: item.entry.label
                    font: label.font
                }

                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: Math.min(naturalLabel.implicitWidth, Math.max(0, item.width - 8))
                    horizontalAlignment: Text.AlignHCenter
                    text: item.entry.label
                    elide: Text.ElideRight
                    color: item.selected || mouse.containsMouse ? colors.fg : colors.fg2
                    font.family: appSettings.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium

                    Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 180; easing.type: Easing.OutQuad } }
                }

                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    hoverEnabled: control.enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: item.activate()
                }

                FocusRing { targetRadius: height / 2 }
            }
        }
    }
}
