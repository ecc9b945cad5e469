pragma ComponentBehavior: Bound
import QtQuick
import com.tovivpn.controls

// The bottom navigation: a capsule of tabs with a sliding pill under the current one.
Item {
    id: bar

    property string current: ""
    property bool updateBadge: false
    readonly property var tabs: [
        { name: "main", glyph: "power", label: "tabHome" },
        { name: "stats", glyph: "chart-column", label: "tabStats" },
        { name: "settings", glyph: "settings", label: "tabSettings" },
    ]
    readonly property Item currentTab: {
        for (let i = 0; i < repeater.count; ++i) {
            const tab = repeater.itemAt(i)
            if (tab && tab.name === current)
                return tab
        }
        return null
    }

    signal select(string name)

    implicitHeight: 72

    Accessible.role: Accessible.PageTabList

    Rectangle {
        id: track
        objectName: "track"
        anchors.horizontalCenter: parent.horizontalCenter
        y: (bar.height - 10 - height) / 2
        width: tabRow.width + 4
        height: 40
        radius: 20
        color: colors.navTrack
        border.width: 0.5
        border.color: colors.moduleBorder


        Rectangle {
            id: pillShape
            visible: false
            width: pill.width
            height: pill.height
            radius: 18
            color: "#000000"
        }

        Shadow {
            anchors.fill: pill
            source: pillShape
            visible: !appSettings.darkTheme && pill.width > 0
            cached: false
            blur: 0.35
            opacity: 0.12
            verticalOffset: 1
        }

        Rectangle {
            id: pill

            readonly property Item target: bar.currentTab
            // Slides only between tabs: the first tab it lies under, at the bar's first
            // show or after naming no tab, it takes at once.
            property bool placed: false

            objectName: "pill"
            x: target ? target.x + 2 : 2
            y: 2
            width: target ? target.width : 0
            height: 36
            radius: 18
            color: colors.navSlider
            border.width: 0.5
            border.color: colors.navSliderBorder
            // The row places its tabs only before the next frame; placed now, the pill
            // takes the tab's final place, and both x and width have their new values by
            // the time the timer fires.
            onTargetChanged: {
                if (!target) {
                    placed = false
                } else if (!placed) {
                    tabRow.forceLayout()
                    placing.restart()
                }
            }

            Timer {
                id: placing
                interval: 0
                onTriggered: pill.placed = pill.target !== null
            }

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
            id: tabRow
            x: 2
            y: 2

            Repeater {
                id: repeater
                model: bar.tabs

                Item {
                    id: tab

                    required property var modelData
                    readonly property string name: modelData.name
                    readonly property bool isCurrent: bar.current === name
                    readonly property color tint: isCurrent || mouse.containsMouse ? colors.fg : colors.fg2

                    function activate() {
                        bar.select(name)
                    }

                    objectName: "tab-" + name
                    // From the label's own width rather than the content row's, which is
                    // laid out only before the next frame: the pill must find each tab's
                    // place and width as soon as the tab exists.
                    width: 16 + content.spacing + label.implicitWidth + 24
                    height: 36
                    activeFocusOnTab: true

                    Accessible.role: Accessible.PageTab
                    Accessible.name: label.text
                    Accessible.focusable: true
                    Accessible.selectable: true
                    Accessible.selected: isCurrent
                    Accessible.onPressAction: activate()
                    Keys.onSpacePressed: activate()
                    Keys.onReturnPressed: activate()
                    Keys.onEnterPressed: activate()

                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 6

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: tab.modelData.glyph
                            size: 16
                            color: tab.tint

                            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200 } }
                        }

                        Text {
                            id: label
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: appSettings.t[tab.modelData.label]
                            color: tab.tint
                            font.family: appSettings.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.Medium

                            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200 } }
                        }
                    }

                    Rectangle {
                        id: badge

                        readonly property bool shown: tab.name === "settings" && bar.updateBadge && !tab.isCurrent

                        objectName: "updateBadge"
                        x: content.x + content.width - 3
                        y: content.y - 3
                        width: 7
                        height: 7
                        radius: 3.5
                        visible: shown
                        color: colors.accent

                        SequentialAnimation on opacity {
                            running: badge.shown && bar.Window.visibility !== Window.Hidden
                                     && bar.Window.visibility !== Window.Minimized
                            loops: Animation.Infinite
                            onRunningChanged: if (!running) badge.opacity = 1
                            NumberAnimation { to: 0.35; duration: 900; easing.type: Easing.InOutSine }
                            NumberAnimation { to: 1; duration: 900; easing.type: Easing.InOutSine }
                        }
                    }

                    MouseArea {
                        id: mouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: tab.activate()
                    }

                    FocusRing { targetRadius: 18 }
                }
            }
        }
    }
}
