import QtQuick
import QtTest

TestCase {
    id: testCase

    property var window: null

    function windowChild(name) {
        for (let i = 0; i < window.data.length; ++i) {
            if (window.data[i].objectName === name)
                return window.data[i]
        }
        return null
    }

    function findIn(name) {
        return findChild(window.contentItem, name)
    }

    function shownScreenName() {
        const content = findIn("content")
        return content.item ? content.item.objectName : ""
    }

    name: "MainWindow"

    function initTestCase() {
        const component = Qt.createComponent("qrc:/qt/qml/com/tovivpn/app/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window)
    }

    function cleanupTestCase() {
        window.destroy()
    }

    function report(state, members) {
        daemon.status(Object.assign({ status: state }, members || {}))
    }

    function init() {
        report("disconnected")
        daemon.forget()
        window.screen = "main"
        window.logoutSheetOpen = false
        window.logoutPending = false
    }

    function test_geometry() {
        // The natural size, shrunk as a whole on a screen too small for it (the offscreen
        // screen is 800 x 600).
        const stage = findIn("stage")
        compare(stage.width, 400)
        compare(stage.height, 660)
        compare(window.width, Math.floor(400 * stage.scale))
        compare(window.height, Math.floor(660 * stage.scale))
        verify(window.height <= Screen.desktopAvailableHeight)
        compare(window.minimumWidth, window.maximumWidth)
        compare(window.minimumHeight, window.maximumHeight)
        const panel = findIn("panel")
        compare(panel.x, 10)
        compare(panel.width, 380)
        compare(panel.height, 640)
        compare(findIn("titleBar").height, 52)
        compare(findIn("tabBar").height, 72)
        compare(findIn("content").height, 640 - 52 - 72)
    }

    function test_close_hides() {
        window.showAndRaise()
        tryVerify(() => window.visible)
        window.close()
        verify(!window.visible)
        window.showAndRaise()
        verify(window.visible)
        window.hide()
    }

    // Without a compositor the margin and the corners would be drawn black.
    function test_opaque_surface_fills_the_window_with_the_panel() {
        window.opaqueSurface = true
        const panel = findIn("panel")
        compare(panel.x, 0)
        compare(panel.width, 380)
        compare(panel.height, 640)
        compare(panel.radius, 0)
        compare(findIn("stage").width, 380)
        verify(Qt.colorEqual(window.color, colors.panelBot))
        window.opaqueSurface = false
        compare(panel.x, 10)
        verify(Qt.colorEqual(window.color, "transparent"))
    }

    // With no notification area a hidden window could not be brought back: closing
    // minimizes, the user is told once, and a tray that returns brings hiding back.
    function test_close_minimizes_without_a_tray() {
        window.noTrayNoticeGiven = false
        const given = trayManager.notificationCount()
        trayManager.trayAvailable = false
        window.showAndRaise()
        tryVerify(() => window.visible)
        window.close()
        verify(window.visible)
        compare(window.visibility, Window.Minimized)
        window.showAndRaise()
        findIn("hideButton").clicked()
        compare(window.visibility, Window.Minimized)
        compare(trayManager.notificationCount(), given + 1)
        trayManager.trayAvailable = true
        window.showAndRaise()
        compare(window.visibility !== Window.Minimized, true)
        window.close()
        verify(!window.visible)
    }

    function test_a_tray_that_goes_away_brings_a_hidden_window_back_minimized() {
        window.noTrayNoticeGiven = false
        const given = trayManager.notificationCount()
        // Shown once first: the offscreen platform loses the size of a window whose first
        // appearance is minimized.
        window.showAndRaise()
        window.hide()
        trayManager.trayAvailable = false
        verify(window.visible)
        compare(window.visibility, Window.Minimized)
        compare(trayManager.notificationCount(), given + 1)
        trayManager.trayAvailable = true
        window.showAndRaise()
        compare(window.width, 400)
        window.hide()
    }

    function test_toggle_raises_a_visible_inactive_window() {
        window.showAndRaise()
        tryVerify(() => window.active, 2000)
        const other = Qt.createQmlObject('import QtQuick; Window { width: 100; height: 100 }', testCase)
        other.show()
        other.requestActivate()
        tryVerify(() => other.active && !window.active, 2000)
        window.toggleWindow()
        verify(window.visible)
        tryVerify(() => window.active, 2000)
        window.toggleWindow()
        verify(!window.visible)
        other.destroy()
    }

    function test_screen_selection_data() {
        return [
            { tag: "not signed in wins", authenticated: false, screen: "settings", state: "failed", shown: "LoginScreen", tabBar: false },
            { tag: "home", authenticated: true, screen: "main", state: "connected", shown: "MainScreen", tabBar: true },
            { tag: "stats", authenticated: true, screen: "stats", state: "disconnected", shown: "StatsScreen", tabBar: true },
            { tag: "settings", authenticated: true, screen: "settings", state: "disconnected", shown: "SettingsScreen", tabBar: true },
            { tag: "split tunnelling hides the tab bar", authenticated: true, screen: "split-tunnel", state: "connected", shown: "SplitTunnelScreen", tabBar: false },
            { tag: "failed takes the home tab", authenticated: true, screen: "main", state: "failed", shown: "ErrorScreen", tabBar: true },
            { tag: "failed leaves stats", authenticated: true, screen: "stats", state: "failed", shown: "StatsScreen", tabBar: true },
            { tag: "failed leaves settings", authenticated: true, screen: "settings", state: "failed", shown: "SettingsScreen", tabBar: true },
        ]
    }

    function test_screen_selection(data) {
        report(data.state, { authenticated: data.authenticated })
        window.screen = data.screen
        compare(shownScreenName(), data.shown)
        compare(findIn("tabBar").visible, data.tabBar)
        compare(findIn("content").height, 640 - 52 - (data.tabBar ? 72 : 0))
    }

    function test_tab_bar_selects_and_pill_follows() {
        const tabBar = findIn("tabBar")
        tabBar.select("stats")
        compare(window.screen, "stats")
        compare(shownScreenName(), "StatsScreen")
        const pill = findChild(tabBar, "pill")
        const statsTab = findChild(tabBar, "tab-stats")
        tryCompare(pill, "x", statsTab.x + 2, 1000)
        tryCompare(pill, "width", statsTab.width, 1000)
        tabBar.current = "nowhere"
        tryCompare(pill, "width", 0, 1000)
        tabBar.current = Qt.binding(() => window.screen)
    }

    // The pill stands under the current tab from the bar's first frame, on a start that is
    // signed in and on the first sign-in alike; only a later change of tab slides it.
    function test_pill_stands_still_at_first_show_data() {
        return [
            { tag: "signed-in start on home", signedInFirst: true, screen: "main" },
            { tag: "first sign-in on home", signedInFirst: false, screen: "main" },
            { tag: "first sign-in on settings", signedInFirst: false, screen: "settings" },
        ]
    }

    function test_pill_stands_still_at_first_show(data) {
        report("disconnected", { authenticated: data.signedInFirst })
        const fresh = Qt.createComponent("qrc:/qt/qml/com/tovivpn/app/main.qml").createObject(null, { screen: data.screen })
        verify(fresh)
        fresh.show()
        const loader = findChild(fresh.contentItem, "tabBarLoader")
        compare(loader.item !== null, data.signedInFirst)
        if (!data.signedInFirst)
            report("disconnected", { authenticated: true })
        const bar = loader.item
        verify(bar)
        const pill = findChild(bar, "pill")
        const tab = findChild(bar, "tab-" + data.screen)
        const placedAt = () => [pill.x, pill.width]
        const expected = [tab.x + 2, tab.width]
        verify(tab.width > 40)
        compare(placedAt(), expected, "at the tab as soon as the bar is built")
        waitForRendering(fresh.contentItem)
        wait(60)
        compare(placedAt(), expected, "and it did not move meanwhile")
        compare([tab.x + 2, tab.width], expected, "nor did the tab")

        // A change of tab afterwards still slides.
        const other = findChild(bar, data.screen === "main" ? "tab-stats" : "tab-main")
        fresh.screen = other.name
        verify(pill.x !== other.x + 2, "the pill slides rather than jumps")
        tryCompare(pill, "x", other.x + 2, 1000)
        tryCompare(pill, "width", other.width, 1000)
        fresh.destroy()
    }

    function test_update_badge_only_off_the_settings_tab() {
        const badge = findChild(findChild(findIn("tabBar"), "tab-settings"), "updateBadge")
        daemon.report({ type: "update_available", update_version: "0.6.0" })
        verify(badge.visible)
        window.screen = "settings"
        verify(!badge.visible)
    }

    function test_logout_button_opens_the_sheet() {
        window.screen = "settings"
        window.showAndRaise()
        const settings = findIn("SettingsScreen")
        findChild(findChild(settings, "accountRow"), "logoutButton").activate()
        verify(window.logoutSheetOpen)
        const sheet = findIn("LogoutSheet")
        verify(sheet.visible)
        tryCompare(findChild(sheet, "card"), "y", -0.5, 2000)
        findChild(sheet, "cancelButton").activate()
        verify(!window.logoutSheetOpen)
        window.hide()
    }

    function test_session_end_resets_the_logout_flags() {
        window.screen = "settings"
        window.logoutSheetOpen = true
        findIn("LogoutSheet").confirmed()
        verify(window.logoutPending)
        tryVerify(() => daemon.commands().length > 0, 3000)
        compare(daemon.commands(), ["logout"])
        daemon.report({ type: "logged_out" })
        verify(!window.logoutSheetOpen)
        verify(!window.logoutPending)
        compare(shownScreenName(), "LoginScreen")
        daemon.report({ type: "login_complete" })
        compare(shownScreenName(), "SettingsScreen")
    }

    function test_led_follows_the_state_data() {
        return [
            { tag: "connected", state: "connected", colour: "success", live: true },
            { tag: "connecting", state: "connecting", colour: "warning", live: true },
            { tag: "reconnecting", state: "reconnecting", colour: "warning", live: true },
            { tag: "failed", state: "failed", colour: "danger", live: false },
            { tag: "disconnected", state: "disconnected", colour: "fg3", live: false },
            { tag: "unknown", state: "sleeping", colour: "fg3", live: false },
        ]
    }

    function test_led_follows_the_state(data) {
        report(data.state)
        const led = findIn("titleLed")
        compare(led.stateColor, appSettings[data.colour])
        compare(led.live, data.live)
    }

    // The program sits hidden in the tray for days: nothing may animate there.
    function test_led_breathes_only_while_shown() {
        const led = findIn("stateLed")
        const breathing = findChild(led, "breathing")
        verify(breathing)
        report("connected")
        window.showAndRaise()
        tryVerify(() => breathing.running && led.opacity < 1, 3000)
        window.hide()
        tryVerify(() => !breathing.running, 2000)
        compare(led.opacity, 1)
        window.showAndRaise()
        tryVerify(() => breathing.running, 2000)
        report("disconnected")
        verify(!breathing.running)
        compare(led.opacity, 1)
        window.hide()
    }

    // A fresh window builds neither the popup nor the dialog until they are asked for.
    function test_popup_and_dialog_are_built_on_demand() {
        const component = Qt.createComponent("qrc:/qt/qml/com/tovivpn/app/main.qml")
        const fresh = component.createObject(null)
        verify(fresh)
        let popupLoader = null
        let dialogLoader = null
        for (let i = 0; i < fresh.data.length; ++i) {
            if (fresh.data[i].objectName === "trayPopupLoader")
                popupLoader = fresh.data[i]
            if (fresh.data[i].objectName === "accessDeniedLoader")
                dialogLoader = fresh.data[i]
        }
        verify(popupLoader)
        verify(dialogLoader)
        compare(popupLoader.item, null)
        compare(dialogLoader.item, null)
        // The tab bar exactly when a screen that shows it is up.
        compare(findChild(fresh.contentItem, "tabBarLoader").item !== null, fresh.tabBarShown)
        const sheetLoader = findChild(fresh.contentItem, "logoutSheetLoader")
        verify(sheetLoader)
        compare(sheetLoader.item, null)
        // Built by the first request, and then slides in rather than appearing in place.
        fresh.logoutSheetOpen = true
        verify(sheetLoader.item)
        verify(sheetLoader.item.visible)
        const card = findChild(sheetLoader.item, "card")
        verify(card.y < -0.5)
        tryCompare(card, "y", -0.5, 2000)
        fresh.destroy()
    }

    function test_tray_popup_request_toggles_the_popup() {
        const loader = windowChild("trayPopupLoader")
        verify(loader)
        trayManager.showRequested() // before the popup exists: nothing to hide
        trayManager.popupRequested(300, 500)
        const popup = loader.item
        verify(popup)
        compare(popup.objectName, "TrayPopup")
        verify(popup.visible)
        trayManager.popupRequested(300, 500)
        verify(!popup.visible)
        trayManager.popupRequested(300, 500)
        trayManager.showRequested()
        verify(!popup.visible)
    }

    // Where the popup cannot be placed beside the icon (Wayland), the request opens the
    // main window instead, which the compositor places.
    function test_tray_request_opens_the_window_where_the_popup_cannot_be_placed() {
        const loader = windowChild("trayPopupLoader")
        window.popupPlaceable = false
        window.hide()
        trayManager.popupRequested(300, 500)
        verify(window.visible)
        trayManager.popupRequested(300, 500)
        verify(window.visible)
        verify(!loader.item || !loader.item.visible)
        window.popupPlaceable = true
        window.hide()
    }

    function test_access_denied_opens_the_dialog() {
        const loader = windowChild("accessDeniedLoader")
        verify(loader)
        for (let time = 0; time < 2; ++time) {
            pipeClient.accessDenied()
            const dialog = loader.item
            verify(dialog)
            compare(dialog.objectName, "accessDeniedDialog")
            tryVerify(() => dialog.opened, 2000, "refusal " + (time + 1))
            dialog.close()
            tryVerify(() => !dialog.visible, 2000)
        }
    }

    function test_ping_prober_follows_the_endpoint_and_visibility() {
        report("connected", { endpoint: "127.0.0.1:9" })
        compare(pingProber.target, "127.0.0.1:9")
        window.showAndRaise()
        tryVerify(() => pingProber.active, 1000, "visible " + window.visible + " popup " + window.popupShown)
        window.hide()
        tryVerify(() => !pingProber.active, 1000)
        report("disconnected")
    }
}
