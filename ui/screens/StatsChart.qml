pragma ComponentBehavior: Bound
import QtQuick
import com.tovivpn.controls
import "format.js" as Format
import "stats.js" as Stats

// The seven-day traffic chart: gridlines, one bar per day growing in turn, a shared
// read-out tip on hover, and the weekday labels.
Module {
    id: chart

    property var days: []
    property string lang: "en"
    property var words: appSettings.t
    property double weekTotal: 0
    readonly property double largest: Stats.maxTotal(days)

    implicitHeight: 12 + captionRow.height + 12 + Stats.plotHeight + 7 + 14 + 11

    Item {
        width: chart.width
        height: chart.implicitHeight

        Item {
            id: captionRow
            y: 12
            width: parent.width
            height: totalText.height

            Text {
                textFormat: Text.PlainText
                x: 14
                anchors.baseline: totalText.baseline
                width: Math.max(0, totalText.x - 24)
                text: chart.words.trafficByDay
                color: colors.fg4
                elide: Text.ElideRight
                font.family: appSettings.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.6
                font.capitalization: Font.AllUppercase
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                id: totalText
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.rightMargin: 14
                text: Format.bytes(chart.weekTotal)
                color: colors.fg
                font.family: appSettings.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            id: plot
            objectName: "plot"

            property int tipIndex: -1
            property bool tipShown: false

            x: 14
            y: captionRow.y + captionRow.height + 12
            width: parent.width - 28
            height: Stats.plotHeight

            Repeater {
                model: [0, 0.5, 1]

                // The bottom line stays inside the plot, on a whole device pixel.
                Hairline {
                    required property real modelData

                    objectName: "gridline"
                    y: Math.floor(modelData * (Stats.plotHeight - height) * Screen.devicePixelRatio)
                       / Screen.devicePixelRatio
                    width: plot.width
                    color: modelData === 1 ? colors.hairline
                                           : Qt.rgba(colors.hairline.r, colors.hairline.g,
                                                     colors.hairline.b, colors.hairline.a * 0.6)
                }
            }

            // A new list of days rebuilds the bars, so they grow again.
            Repeater {
                id: bars
                model: chart.days

                Item {
                    id: cell

                    required property var modelData
                    required property int index
                    readonly property bool isToday: index === bars.count - 1
                    readonly property double total: Stats.dayTotal(modelData)
                    readonly property real barHeight: Stats.barHeight(total, chart.largest)
                    readonly property real barWidth: Stats.barWidth(plot.width)

                    objectName: "bar" + index
                    x: Stats.cellX(index, plot.width)
                    width: Stats.cellWidth(plot.width)
                    height: plot.height

                    Item {
                        id: growth
                        width: parent.width
                        height: parent.height
                        transform: Scale { id: rise; origin.y: Stats.plotHeight; yScale: 0 }

                        // The bar with room round it for the blur to spread into: a blur
                        // the size of the bar itself would stay hidden behind the bar.
                        Item {
                            id: glowSource

                            readonly property real spread: 20

                            x: (cell.width - cell.barWidth) / 2 - spread
                            y: Stats.plotHeight - cell.barHeight - spread
                            width: cell.barWidth + 2 * spread
                            height: cell.barHeight + 2 * spread
                            visible: false

                            Rectangle {
                                x: glowSource.spread
                                y: glowSource.spread
                                width: cell.barWidth
                                height: cell.barHeight
                                radius: Math.min(5, height / 2, width / 2)
                                color: colors.success
                            }
                        }

                        Blur {
                            anchors.fill: glowSource
                            source: glowSource
                            visible: cell.isToday && appSettings.ledBloom && cell.barHeight > 0
                            amount: 1
                            maxRadius: 20
                            opacity: 0.35
                        }

                        // Rounded 5 at the top and 2 at the bottom: two rounded rectangles
                        // drawn as one layer, so the overlap never doubles the alpha.
                        Item {
                            objectName: "barShape"
                            x: (cell.width - cell.barWidth) / 2
                            y: Stats.plotHeight - cell.barHeight
                            width: cell.barWidth
                            height: cell.barHeight
                            visible: cell.barHeight > 0
                            opacity: cell.isToday ? 1 : 0.45
                            layer.enabled: !cell.isToday

                            Rectangle {
                                anchors.fill: parent
                                radius: Math.min(5, height / 2, width / 2)
                                color: colors.success
                            }

                            Rectangle {
                                y: parent.height / 2
                                width: parent.width
                                height: parent.height / 2
                                radius: Math.min(2, height / 2)
                                color: colors.success
                            }
                        }
                    }

                    SequentialAnimation {
                        running: true

                        PauseAnimation { duration: 260 + 40 * cell.index }
                        NumberAnimation {
                            target: rise
                            property: "yScale"
                            to: 1
                            duration: 420
                            easing.type: Easing.OutCubic
                        }
                    }

                    MouseArea {
                        objectName: "hoverArea"
                        x: (cell.width - cell.barWidth) / 2
                        width: cell.barWidth
                        height: Math.max(cell.barHeight, 12)
                        y: Stats.plotHeight - height
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                        onEntered: {
                            plot.tipIndex = cell.index
                            plot.tipShown = true
                        }
                        // The tip may already stand over another bar.
                        onExited: {
                            if (plot.tipIndex === cell.index)
                                plot.tipShown = false
                        }
                    }
                }
            }

            Rectangle {
                id: tip
                objectName: "tip"

                readonly property Item bar: plot.tipIndex >= 0 ? bars.itemAt(plot.tipIndex) : null
                property real drop: plot.tipShown ? 0 : 3

                z: 1
                width: tipText.implicitWidth + 14
                height: tipText.implicitHeight + 6
                radius: 6
                color: colors.sheet
                border.width: 0.5
                border.color: colors.sheetBorder
                x: Stats.tipX(Math.max(0, plot.tipIndex), width, plot.width)
                y: Stats.tipY(bar ? Stats.barHeight(Stats.dayTotal(chart.days[plot.tipIndex]), chart.largest) : 0,
                              height, true) + drop
                opacity: plot.tipShown ? 1 : 0

                Behavior on drop { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

                Text {
                    id: tipText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: tip.bar ? Stats.tipText(chart.days[plot.tipIndex], plot.tipIndex === bars.count - 1, chart.words) : ""
                    color: colors.fg
                    font.family: appSettings.fontFamily
                    font.pixelSize: 10
                }
            }
        }

        Repeater {
            model: chart.days

            Text {
                textFormat: Text.PlainText
                required property var modelData
                required property int index
                readonly property bool isToday: index === chart.days.length - 1

                x: plot.x + Stats.cellX(index, plot.width)
                y: plot.y + plot.height + 7
                width: Stats.cellWidth(plot.width)
                height: 14
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Stats.dayLabel(modelData.date, chart.lang)
                color: isToday ? colors.fg2 : colors.fg3
                font.family: appSettings.fontFamily
                font.pixelSize: 11
                font.weight: isToday ? Font.DemiBold : Font.Normal
                Accessible.role: Accessible.StaticText
                Accessible.name: text + ": " + Format.bytes(Stats.dayTotal(modelData))
            }
        }
    }
}
