import QtQuick
import QtTest
import com.tovivpn.screens

// The split tunnelling screen and its rule dialog with the real settings and a stand-in
// catalogue of running applications, whose id shadows the published one.
Item {
    id: scene

    width: 360
    height: 516

    QtObject {
        id: runningApps

        property var apps: [
            { title: "Steam", exe: "steam.exe", icon: "" },
            { title: "Firefox", exe: "firefox.exe", icon: "" },
            { title: "No executable", icon: "" },
        ]
        property int refreshCount: 0
        property bool partial: false

        function refresh() {
            ++refreshCount
        }

        function filtered(query) {
            return apps
        }

        // Hides applications with an "app" rule for their executable, in any letter case.
        function excludeConfigured(list, rules) {
            const covered = rules.filter(rule => rule.type === "app")
                                 .map(rule => String(rule.value).trim().toLowerCase())
            return list.filter(app => !app.exe || covered.indexOf(app.exe.toLowerCase()) < 0)
        }
    }

    Component {
        id: screenComponent
        SplitTunnelScreen {
            width: scene.width
            height: scene.height
        }
    }

    SignalSpy {
        id: acceptedSpy
        signalName: "accepted"
    }

    TestCase {
        name: "SplitTunnel"
        when: windowShown

        function type(text) {
            for (const character of text) {
                if (character === " ")
                    keyClick(Qt.Key_Space)
                else
                    keyClick(character)
            }
        }

        function removeAllRules() {
            // The property reads back on every access, so take the ids first.
            const ids = appSettings.splitRules.map(rule => rule.id)
            for (const id of ids)
                appSettings.removeSplitRule(id)
        }

        function ruleRows(screen) {
            const list = findChild(screen, "ruleList")
            const rows = []
            const column = list.children[0]
            for (let i = 0; i < column.children.length; ++i) {
                if (column.children[i].objectName.startsWith("rule-"))
                    rows.push(column.children[i])
            }
            return rows
        }

        function appRows(screen) {
            return findChild(screen, "appList").count
        }

        function init() {
            removeAllRules()
            runningApps.refreshCount = 0
            runningApps.partial = false
            acceptedSpy.clear()
        }

        function cleanupTestCase() {
            removeAllRules()
        }

        function test_empty_then_rules() {
            const screen = createTemporaryObject(screenComponent, scene)
            verify(findChild(screen, "emptyText").visible)
            verify(!findChild(screen, "ruleSearch").visible)
            verify(appSettings.addSplitRule("app", "steam.exe", "direct"))
            verify(appSettings.addSplitRule("domain", "example.com", "vpn"))
            verify(!findChild(screen, "emptyText").visible)
            verify(findChild(screen, "ruleSearch").visible)
            compare(findChild(screen, "ruleCount").text, "(2)")
            const rows = ruleRows(screen)
            compare(rows.length, 2)
            compare(rows[0].title, "steam.exe")
            compare(rows[1].icon, "globe")
            // Every row but the last is underlined.
            tryVerify(() => findChild(rows[0], "separator").visible)
            verify(!findChild(rows[1], "separator").visible)
        }

        function test_search_and_no_results() {
            appSettings.addSplitRule("app", "Steam.exe", "direct")
            appSettings.addSplitRule("domain", "example.com", "vpn")
            const screen = createTemporaryObject(screenComponent, scene)
            const search = findChild(screen, "ruleSearch")
            search.input.forceActiveFocus()
            type(" STEAM ")
            compare(screen.query, " STEAM ")
            compare(ruleRows(screen).length, 1)
            verify(!findChild(screen, "noResultsText").visible)
            type("x")
            verify(!findChild(screen, "ruleList").visible)
            verify(findChild(screen, "noResultsText").visible)
            verify(!findChild(screen, "emptyText").visible)
        }

        function test_route_and_remove() {
            appSettings.addSplitRule("domain", "example.com", "vpn")
            const screen = createTemporaryObject(screenComponent, scene)
            const row = ruleRows(screen)[0]
            const route = findChild(row, "routeControl")
            const remove = findChild(row, "removeButton")
            // The route control takes the slot's width up to the remove button's gap.
            compare(route.width + 6 + remove.width, route.parent.width)
            compare(remove.x + remove.width, route.parent.width)
            // Wider than its segments need, and still each segment keeps its own width.
            const segments = findChild(route, "items")
            verify(route.width > route.implicitWidth + 20)
            for (let i = 0; i < segments.children.length; ++i) {
                const segment = segments.children[i]
                if (segment.preferredWidth !== undefined)
                    compare(segment.width, segment.preferredWidth)
            }
            route.changed("direct")
            compare(appSettings.splitRules[0].route, "direct")
            // Clicks reach the list once it has made its entrance.
            tryCompare(findChild(screen, "ruleList").parent, "opacity", 1)
            mouseClick(findChild(ruleRows(screen)[0], "removeButton"))
            compare(appSettings.splitRuleCount, 0)
            verify(findChild(screen, "emptyText").visible)
            verify(!findChild(screen, "ruleSearch").visible)
        }

        function test_dialog_opens_reset_and_refreshes() {
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            dialog.ruleType = "domain"
            dialog.route = "direct"
            screen.openDialog()
            verify(dialog.open)
            compare(dialog.ruleType, "app")
            compare(dialog.route, "vpn")
            compare(runningApps.refreshCount, 1)
            tryVerify(() => findChild(dialog, "valueInput").activeFocus)
            keyClick(Qt.Key_Escape)
            verify(!screen.addOpen)
        }

        function test_blank_value_does_nothing() {
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            acceptedSpy.target = dialog
            screen.openDialog()
            tryVerify(() => findChild(dialog, "valueInput").activeFocus)
            type("   ")
            verify(!findChild(dialog, "addButton").enabled)
            keyClick(Qt.Key_Return)
            compare(acceptedSpy.count, 0)
            verify(screen.addOpen)
        }

        function test_refused_rule_keeps_the_dialog_open() {
            appSettings.addSplitRule("domain", "example.com", "vpn")
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            screen.openDialog()
            findChild(dialog, "typeControl").changed("domain")
            tryVerify(() => findChild(dialog, "valueInput").activeFocus)
            type(" EXAMPLE.com ")
            keyClick(Qt.Key_Enter)
            verify(screen.addOpen)
            compare(findChild(dialog, "valueInput").text, " EXAMPLE.com ")
            compare(appSettings.splitRuleCount, 1)

            findChild(dialog, "valueInput").text = "example.org"
            tryCompare(findChild(dialog, "card"), "opacity", 1)
            mouseClick(findChild(dialog, "addButton"))
            verify(!screen.addOpen)
            compare(appSettings.splitRuleCount, 2)
            compare(appSettings.splitRules[1].value, "example.org")
            compare(appSettings.splitRules[1].type, "domain")
        }

        function test_type_switch_empties_the_value_and_resizes() {
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            screen.openDialog()
            findChild(dialog, "valueInput").text = "game.exe"
            compare(findChild(dialog, "card").height, 516 - 32)
            findChild(dialog, "typeControl").changed("domain")
            compare(dialog.value, "")
            compare(findChild(dialog, "valueInput").text, "")
            compare(findChild(dialog, "card").height, 310)
        }

        function test_application_with_a_rule_is_not_offered() {
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            screen.openDialog()
            compare(appRows(screen), 3)
            appSettings.addSplitRule("app", " STEAM.EXE ", "direct")
            compare(appRows(screen), 2)
            compare(dialog.availableApps[0].exe, "firefox.exe")
        }

        // Where windows cannot be listed, the dialog says the list may lack applications,
        // under the list or in place of an empty one; the hint names a program of this system.
        function test_partial_list_is_said() {
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            screen.openDialog()
            const note = findChild(screen, "appsPartial")
            verify(!note.visible)
            runningApps.partial = true
            verify(note.visible)
            compare(note.text, appSettings.t.splitRunningAppsPartial)
            verify(note.height > 0)
            const apps = runningApps.apps
            runningApps.apps = []
            compare(findChild(screen, "appsEmpty").text, appSettings.t.splitRunningAppsPartial)
            runningApps.apps = apps
            const hint = findChild(dialog, "valuePlaceholder")
            compare(hint.text, Qt.platform.os === "windows" ? appSettings.t.splitApplicationPlaceholder
                                                         : appSettings.t.splitApplicationPlaceholderLinux)
            verify(hint.text.indexOf(".exe") < 0 || Qt.platform.os === "windows")
        }

        function test_tab_stays_inside_the_dialog() {
            appSettings.addSplitRule("domain", "example.com", "vpn")
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            screen.openDialog()
            findChild(dialog, "valueInput").text = "game.exe"
            tryVerify(() => findChild(dialog, "valueInput").activeFocus)
            const card = findChild(dialog, "card")
            const inside = item => { for (; item; item = item.parent) { if (item === card) return true } return false }
            const seen = new Set()
            for (let i = 0; i < 14; ++i) {
                keyClick(Qt.Key_Tab)
                verify(inside(scene.Window.window.activeFocusItem), "Tab " + (i + 1))
                seen.add(scene.Window.window.activeFocusItem)
            }
            verify(seen.size >= 8)
            keyClick(Qt.Key_Backtab)
            verify(inside(scene.Window.window.activeFocusItem))
        }

        // Tabs through `view`'s controls until `last` has focus; each one that takes it is
        // scrolled into sight. Returns how many of them were inside the view.
        function tabThrough(view, last) {
            let inside = 0
            for (let i = 0; i < 60 && !last().activeFocus; ++i) {
                keyClick(Qt.Key_Tab)
                const item = scene.Window.window.activeFocusItem
                let at = item.parent
                while (at && at !== view.contentItem)
                    at = at.parent
                if (!at)
                    continue
                ++inside
                tryVerify(() => {
                    const top = item.mapToItem(view.contentItem, 0, 0).y
                    return top >= view.contentY && top + item.height <= view.contentY + view.height
                }, 1000, item + " out of sight")
            }
            verify(last().activeFocus)
            return inside
        }

        function test_tab_scrolls_the_running_applications_into_sight() {
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            screen.openDialog()
            tryVerify(() => findChild(dialog, "valueInput").activeFocus)
            const list = findChild(dialog, "appList")
            verify(list.contentHeight > list.height)
            const rows = () => Array.from(list.contentItem.children).filter(item => item.activeFocusOnTab)
            const lastRow = () => rows().reduce((a, b) => (b.y > a.y ? b : a))
            compare(tabThrough(list, lastRow), 3)
            verify(list.contentY > 0)
            verify(findChild(lastRow(), "focusRing").visible)
        }

        function test_tab_scrolls_the_rules_into_sight() {
            for (let i = 0; i < 8; ++i)
                appSettings.addSplitRule("domain", "site" + i + ".example", "vpn")
            const screen = createTemporaryObject(screenComponent, scene)
            const view = findChild(screen, "scrollView")
            tryVerify(() => view.contentHeight > view.height)
            findChild(screen, "backButton").forceActiveFocus()
            const lastRemove = () => findChild(findChild(screen, "rule-site7.example"), "removeButton")
            verify(tabThrough(view, lastRemove) > 16)
            verify(view.contentY > 0)
            removeAllRules()
        }

        function test_choosing_an_application() {
            const screen = createTemporaryObject(screenComponent, scene)
            const dialog = findChild(screen, "SplitRuleDialog")
            acceptedSpy.target = dialog
            screen.openDialog()
            dialog.chooseApp({ title: "No executable" })
            compare(dialog.value, "")
            dialog.chooseApp(dialog.availableApps[1])
            compare(findChild(dialog, "valueInput").text, "firefox.exe")
            compare(acceptedSpy.count, 0)
            verify(findChild(dialog, "addButton").enabled)
        }
    }
}
