pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import com.tovivpn.controls
import "format.js" as Format
import "stats.js" as Stats

// The local seven-day history: four tiles, the traffic chart and the recent sessions,
// with a live row for the session going on.
Item {
    id: screen

    readonly property string lang: appSettings.language
    readonly property var words: appSettings.t
    readonly property bool scrolled: flick.contentY > 2
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
    readonly property bool connected: VpnState.isConnected(pipeClient.vpnState)
    readonly property bool liveVisible: connected && pipeClient.connectedSince !== ""
    readonly property var historyRows: Stats.historyRows(statsStore.sessions, liveVisible)
    property double nowMs: Date.now()
    // The week as of the store's last refresh plus what the live session has moved since,
    // so the week's figures never read less than the live row beside them.
    readonly property double weekUp: statsStore.weekUp
                                     + (liveVisible ? Math.max(0, pipeClient.up - statsStore.countedUp) : 0)
    readonly property double weekDown: statsStore.weekDown
                                       + (liveVisible ? Math.max(0, pipeClient.down - statsStore.countedDown) : 0)

    objectName: "StatsScreen"

    Component.onCompleted: statsStore.refresh()

    // The rows show minutes, so a half-minute clock is enough, and only while it matters.
    Timer {
        interval: 30000
        repeat: true
        running: screen.connected && screen.shown
        onRunningChanged: screen.nowMs = Date.now()
        onTriggered: screen.nowMs = Date.now()
    }

    Flickable {
        id: flick
        objectName: "scrollView"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column.height + 18

        Column {
            id: column
            width: flick.width

            Rise {
                width: parent.width
                delay: 20

                Item {
                    width: parent.width
                    height: title.height

                    Text {
                        id: title
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, parent.width - subtitle.implicitWidth - 12)
                        text: screen.words.tabStats
                        color: colors.fg
                        elide: Text.ElideRight
                        font.family: appSettings.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    Text {
                        id: subtitle
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        anchors.baseline: title.baseline
                        text: screen.words.statsSubtitle
                        color: colors.fg4
                        font.family: appSettings.fontFamily
                        font.pixelSize: 11
                        font.letterSpacing: 0.6
                        font.capitalization: Font.AllUppercase
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Rise {
                width: parent.width
                delay: 60
                visible: !statsStore.hasData

                Item { width: 1; height: 14 }

                Module {
                    width: parent.width

                    Item {
                        width: parent.width
                        height: emptyText.height + 28

                        Text {
                            id: emptyText
                            textFormat: Text.PlainText
                            objectName: "emptyText"
                            x: 14
                            y: 14
                            width: parent.width - 28
                            text: screen.words.noStats
                            color: colors.fg2
                            wrapMode: Text.Wrap
                            lineHeight: 1.35
                            font.family: appSettings.fontFamily
                            font.pixelSize: 13
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }

            Rise {
                id: tiles
                width: parent.width
                delay: 60
                visible: statsStore.hasData

                readonly property real tileWidth: (width - 10) / 2

                Item { width: 1; height: 14 }

                Row {
                    spacing: 10

                    StatTile {
                        id: trafficTile
                        objectName: "trafficTile"
                        width: tiles.tileWidth
                        height: Math.max(implicitHeight, timeTile.implicitHeight)
                        caption: screen.words.weekTraffic
                        value: Format.bytes(screen.weekDown + screen.weekUp)
                        sub: "↓ " + Format.bytes(screen.weekDown) + " · ↑ " + Format.bytes(screen.weekUp)
                    }

                    StatTile {
                        id: timeTile
                        objectName: "timeTile"
                        width: tiles.tileWidth
                        height: Math.max(implicitHeight, trafficTile.implicitHeight)
                        caption: screen.words.protectedTime
                        value: Stats.weekHours(statsStore.protectedSecondsWeek, screen.lang)
                        sub: screen.words.perWeek
                    }
                }

                Item { width: 1; height: 10 }

                Row {
                    spacing: 10

                    StatTile {
                        id: speedTile
                        objectName: "speedTile"
                        width: tiles.tileWidth
                        height: Math.max(implicitHeight, pingTile.implicitHeight)
                        caption: screen.words.avgSpeed
                        value: statsStore.avgDownSpeed > 0 ? Format.speed(statsStore.avgDownSpeed) : "—"
                        sub: statsStore.avgDownSpeed > 0 ? screen.words.downloadDir : ""
                    }

                    StatTile {
                        id: pingTile
                        objectName: "pingTile"
                        width: tiles.tileWidth
                        height: Math.max(implicitHeight, speedTile.implicitHeight)
                        caption: screen.words.avgPing
                        value: Stats.pingText(statsStore.avgPingMs, screen.lang)
                        valueColor: Stats.pingIsGood(statsStore.avgPingMs) ? colors.success : colors.fg
                        sub: statsStore.avgPingMs >= 0 ? screen.words.toServer : ""
                    }
                }
            }

            Rise {
                width: parent.width
                delay: 100
                visible: statsStore.hasData

                Item { width: 1; height: 14 }

                StatsChart {
                    objectName: "chart"
                    width: parent.width
                    days: statsStore.days
                    lang: screen.lang
                    words: screen.words
                    weekTotal: screen.weekDown + screen.weekUp
                }
            }

            Rise {
                width: parent.width
                delay: 140
                visible: screen.historyRows.length > 0 || screen.liveVisible

                Item { width: 1; height: 16 }

                GroupLabel {
                    width: parent.width
                    text: screen.words.lastSessions
                }

                Module {
                    objectName: "history"
                    width: parent.width

                    SessionRow {
                        objectName: "liveRow"
                        visible: screen.liveVisible
                        live: true
                        animating: screen.shown
                        when: screen.words.liveNow
                        duration: Stats.shortDuration(Stats.liveSeconds(pipeClient.connectedSince, screen.nowMs),
                                                      screen.lang)
                        total: Format.bytes(pipeClient.up + pipeClient.down)
                    }

                    Repeater {
                        model: screen.historyRows

                        SessionRow {
                            required property var modelData

                            objectName: "sessionRow"
                            when: Stats.sessionStart(modelData.startedAt, screen.nowMs, screen.lang, screen.words)
                            duration: Stats.shortDuration(modelData.seconds, screen.lang)
                            total: Format.bytes(modelData.bytes)
                        }
                    }
                }

                Item { width: 1; height: 8 }

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    leftPadding: 4
                    rightPadding: 4
                    text: screen.words.histLocal
                    color: colors.fg3
                    wrapMode: Text.Wrap
                    lineHeight: 1.35
                    font.family: appSettings.fontFamily
                    font.pixelSize: 11
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    // The scroll thumb: drawn beside the column, never dragged.
    Rectangle {
        id: thumb
        objectName: "scrollThumb"

        readonly property real viewHeight: flick.height
        readonly property real contentHeight: flick.contentHeight
        readonly property bool lit: thumbHover.containsMouse || flick.moving

        visible: contentHeight > viewHeight
        x: screen.width - 2 - width
        y: flick.y + 2 + viewHeight * (flick.contentY / Math.max(1, contentHeight))
        width: 3
        height: Math.max(24, viewHeight * (viewHeight / Math.max(1, contentHeight)) - 4)
        radius: 1.5
        color: lit ? colors.scrollThumbHover : colors.scrollThumb
        opacity: lit ? 1 : 0.55

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150 } }
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        id: thumbHover
        x: screen.width - width
        y: flick.y
        width: 7
        height: flick.height
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
}
