import QtQuick
import QtTest
import com.tovivpn.screens
import "qrc:/qt/qml/com/tovivpn/screens/format.js" as Format

// The statistics screen over a stand-in of the store, whose id shadows the published one
// for the screens made here, and the real pipe client fed the daemon's reports.
Item {
    id: scene

    width: 360
    height: 516

    QtObject {
        id: statsStore

        property bool hasData: true
        property double weekDown: 3 * 1024 * 1024 * 1024
        property double weekUp: 300 * 1024 * 1024
        property int protectedSecondsWeek: 7 * 3600 + 5 * 60
        property double avgDownSpeed: 2.5 * 1024 * 1024
        property int avgPingMs: 42
        property var days: []
        property var sessions: []
        property double countedUp: 0
        property double countedDown: 0
        property int refreshCount: 0

        function refresh() {
            ++refreshCount
        }
    }

    Component {
        id: screenComponent
        StatsScreen {
            width: scene.width
            height: scene.height
        }
    }

    TestCase {
        name: "StatsScreen"
        when: windowShown

        function week(totals) {
            const list = []
            const today = new Date()
            for (let i = 0; i < 7; ++i) {
                const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 6 + i, 12)
                const date = day.getFullYear() + "-" + String(day.getMonth() + 1).padStart(2, "0") + "-"
                             + String(day.getDate()).padStart(2, "0")
                list.push({ date: date, down: totals[i], up: 0 })
            }
            return list
        }

        function sessions(count) {
            const list = []
            for (let i = 0; i < count; ++i)
                list.push({ startedAt: "2026-12-0" + (i + 1) + "T10:00:00", seconds: 600 * (i + 1), bytes: 1024 * i })
            return list
        }

        function visibleRows(screen, name) {
            const history = findChild(screen, "history")
            let count = 0
            for (let i = 0; i < history.children[0].children.length; ++i) {
                const row = history.children[0].children[i]
                if (row.objectName === name && row.visible)
                    ++count
            }
            return count
        }

        function init() {
            statsStore.hasData = true
            statsStore.avgPingMs = 42
            statsStore.days = week([100, 0, 1, 500, 250, 300, 400])
            statsStore.sessions = sessions(5)
            statsStore.weekDown = 3 * 1024 * 1024 * 1024
            statsStore.weekUp = 300 * 1024 * 1024
            statsStore.countedUp = 0
            statsStore.countedDown = 0
            statsStore.refreshCount = 0
            daemon.status({})
        }

        function connected(since, members) {
            daemon.status(Object.assign({ status: "connected", endpoint: "127.0.0.1:51820",
                                          connected_since: since }, members || {}))
        }

        function test_refreshes_on_every_visit() {
            const first = createTemporaryObject(screenComponent, scene)
            compare(statsStore.refreshCount, 1)
            first.destroy()
            createTemporaryObject(screenComponent, scene)
            compare(statsStore.refreshCount, 2)
        }

        function test_empty_state() {
            statsStore.hasData = false
            statsStore.sessions = []
            const screen = createTemporaryObject(screenComponent, scene)
            verify(findChild(screen, "emptyText").visible)
            verify(!findChild(screen, "chart").visible)
            verify(!findChild(screen, "pingTile").visible)
            verify(!findChild(screen, "history").visible)
        }

        function test_ping_colour_data() {
            return [
                { tag: "59 ms is good", ms: 59, good: true, text: "59 ms" },
                { tag: "60 ms is not", ms: 60, good: false, text: "60 ms" },
                { tag: "no samples", ms: -1, good: false, text: "—" },
            ]
        }

        function test_ping_colour(data) {
            statsStore.avgPingMs = data.ms
            const tile = findChild(createTemporaryObject(screenComponent, scene), "pingTile")
            compare(tile.value, data.text)
            compare(Qt.colorEqual(tile.valueColor, appSettings.success), data.good)
            compare(tile.sub === "", data.ms < 0)
        }

        function test_live_row_limits_the_history_to_three() {
            const screen = createTemporaryObject(screenComponent, scene)
            compare(visibleRows(screen, "liveRow"), 0)
            compare(visibleRows(screen, "sessionRow"), 4)
            connected(new Date(Date.now() - 61 * 60000).toISOString())
            compare(visibleRows(screen, "liveRow"), 1)
            compare(visibleRows(screen, "sessionRow"), 3)
            compare(findChild(screen, "liveRow").duration, "1 h 01 m")
        }

        // The store counts the open session as of its last refresh; what the counters have
        // grown since comes on top, so the week never reads less than the live row.
        function test_week_takes_in_the_live_session_data() {
            return [
                { tag: "nothing counted yet", countedDown: 0, countedUp: 0, weekDown: 0, weekUp: 0,
                  shown: "1.50 MB", sub: "↓ 1.00 MB · ↑ 512 KB" },
                { tag: "counted up to the refresh", countedDown: 1024 * 1024, countedUp: 0,
                  weekDown: 1024 * 1024, weekUp: 0, shown: "1.50 MB", sub: "↓ 1.00 MB · ↑ 512 KB" },
                { tag: "earlier days as well", countedDown: 512 * 1024, countedUp: 512 * 1024,
                  weekDown: 2 * 1024 * 1024, weekUp: 512 * 1024, shown: "3.00 MB", sub: "↓ 2.50 MB · ↑ 512 KB" },
            ]
        }

        function test_week_takes_in_the_live_session(data) {
            Object.assign(statsStore, { countedDown: data.countedDown, countedUp: data.countedUp,
                                        weekDown: data.weekDown, weekUp: data.weekUp })
            connected(new Date().toISOString(), { down: 1024 * 1024, up: 512 * 1024 })
            const screen = createTemporaryObject(screenComponent, scene)
            const tile = findChild(screen, "trafficTile")
            compare(tile.value, data.shown)
            compare(tile.sub, data.sub)
            compare(findChild(screen, "chart").weekTotal, data.weekDown + data.weekUp
                    + 1024 * 1024 - data.countedDown + 512 * 1024 - data.countedUp)
            daemon.status({})
            compare(tile.value, Format.bytes(data.weekDown + data.weekUp), "a finished session is the store's")
        }

        // The live dot breathes on the title-bar LED's clock, in the 28 px leading slot.
        function test_live_row_dot_and_slot() {
            connected(new Date().toISOString())
            const screen = createTemporaryObject(screenComponent, scene)
            const live = findChild(screen, "liveRow")
            const slot = findChild(live, "leadingSlot")
            compare(slot.x, 14)
            compare(slot.width, 28)
            tryVerify(() => findChild(live, "breathing").running, 2000)
            const finished = findChild(screen, "sessionRow")
            compare(findChild(finished, "leadingSlot").width, 28)
        }

        // Half-pixel lines stand inside the plot and keep at least one device pixel.
        function test_gridlines_are_hairlines() {
            const screen = createTemporaryObject(screenComponent, scene)
            const plot = findChild(screen, "plot")
            const lines = []
            for (let i = 0; i < plot.children.length; ++i) {
                if (plot.children[i].objectName === "gridline")
                    lines.push(plot.children[i])
            }
            compare(lines.length, 3)
            for (const line of lines) {
                verify(line.height * Screen.devicePixelRatio >= 1 || line.height === 0.5, line.height)
                verify(line.y + line.height <= plot.height, line.y)
                compare(line.width, plot.width)
            }
            compare(lines[0].y, 0)
            compare(lines[2].y + lines[2].height, plot.height)
        }

        function test_history_shows_for_a_live_session_without_data() {
            statsStore.hasData = false
            statsStore.sessions = []
            connected(new Date().toISOString())
            const screen = createTemporaryObject(screenComponent, scene)
            verify(findChild(screen, "history").visible)
            compare(visibleRows(screen, "liveRow"), 1)
        }

        function test_bars() {
            const screen = createTemporaryObject(screenComponent, scene)
            const heights = []
            for (let i = 0; i < 7; ++i)
                heights.push(findChild(screen, "bar" + i).barHeight)
            compare(heights, [20, 0, 4, 100, 50, 60, 80])
            verify(!findChild(findChild(screen, "bar1"), "barShape").visible)
            compare(findChild(findChild(screen, "bar1"), "hoverArea").height, 12)
        }

        function test_tip_stays_inside_the_plot() {
            const screen = createTemporaryObject(screenComponent, scene)
            const plot = findChild(screen, "plot")
            const tip = findChild(screen, "tip")
            compare(tip.opacity, 0)

            const first = findChild(findChild(screen, "bar0"), "hoverArea")
            // Hover reaches the bars once the chart has made its entrance.
            tryCompare(findChild(screen, "chart").parent, "opacity", 1)
            mouseMove(first, 5, 5)
            tryCompare(tip, "opacity", 1)
            compare(tip.x, 0)

            const today = findChild(findChild(screen, "bar6"), "hoverArea")
            mouseMove(today, 5, today.height - 2)
            tryCompare(tip, "opacity", 1)
            compare(tip.x + tip.width, plot.width)
            verify(tip.children[0].text.indexOf(" · " + appSettings.t.todayWord) > 0)

            const highest = findChild(findChild(screen, "bar3"), "hoverArea")
            mouseMove(highest, 5, 5)
            tryCompare(tip, "y", 0)

            mouseMove(screen, 5, 5)
            tryCompare(tip, "opacity", 0)
        }
    }
}
