import QtQuick
import QtTest
import com.tovivpn.controls
import com.tovivpn.screens

// The settings screen, the update card and the logout sheet on the real pipe client, fed
// the daemon's messages.
Item {
    id: scene

    width: 380
    height: 588

    Component {
        id: screenComponent
        SettingsScreen {
            width: scene.width
            height: scene.height - 72
        }
    }

    Component {
        id: homeComponent
        MainScreen {
            width: scene.width
            height: scene.height
            visible: false
        }
    }

    Component {
        id: cardComponent
        UpdateCard {
            width: 340
        }
    }

    Component {
        id: sheetComponent
        LogoutSheet {
            width: scene.width
            height: scene.height
            account: "anna@example.com"
        }
    }

    PrimaryButton {
        id: outside
        objectName: "outside"
        y: scene.height - height
        text: "Outside"
    }

    SignalSpy { id: cancelledSpy; signalName: "cancelled" }
    SignalSpy { id: confirmedSpy; signalName: "confirmed" }
    SignalSpy { id: logoutSpy; signalName: "logoutRequested" }

    TestCase {
        name: "Settings"
        when: windowShown

        function init() {
            account("anna@example.com", "never")
            daemon.forget()
            cancelledSpy.clear()
            confirmedSpy.clear()
        }

        function account(username, killSwitchMode) {
            daemon.status({ username: username, kill_switch_mode: killSwitchMode })
        }

        // What the client wrote; "" for nothing, after a moment to make sure.
        function sentCommands(expected) {
            if (expected === "")
                wait(100)
            else
                tryVerify(() => daemon.commands().length > 0, 3000)
            compare(daemon.commands().join(), expected)
        }

        // An update announced, then taken as far as the phase asks.
        function updatePhase(ready, updating) {
            daemon.report({ type: "update_available", update_version: "0.6.0" })
            if (ready)
                daemon.report({ type: "update_ready" })
            if (updating)
                daemon.report(ready ? { type: "updating" } : { type: "update_progress", update_progress: 40 })
        }

        // A closed sheet stays out of sight from its first frame: no closing slide at start.
        function test_closed_sheet_never_slides_at_start() {
            // Laid out first wider than it will be, as before the window's first layout
            // pass: the real width wraps its text and the card grows.
            const sheet = createTemporaryObject(sheetComponent, scene, { width: 3000 })
            sheet.width = 200
            let seen = false
            for (let frame = 0; frame < 20; ++frame) {
                seen = seen || sheet.visible
                wait(16)
            }
            verify(!seen, "the closed sheet showed")
        }

        function openSheet() {
            const sheet = createTemporaryObject(sheetComponent, scene)
            cancelledSpy.target = sheet
            confirmedSpy.target = sheet
            outside.forceActiveFocus()
            sheet.open = true
            tryVerify(() => findChild(sheet, "cancelButton").activeFocus)
            verify(sheet.visible)
            tryCompare(findChild(sheet, "card"), "y", -0.5, 2000)
            return sheet
        }

        function test_update_card_phases_data() {
            return [
                { tag: "available", ready: false, updating: false, button: "installUpdate", variant: "secondary",
                  enabled: true, sent: "install_update", track: 0 },
                { tag: "downloading", ready: false, updating: true, button: "installUpdate", variant: "secondary",
                  enabled: false, sent: "", track: 16 },
                { tag: "ready", ready: true, updating: false, button: "restartNow", variant: "primary",
                  enabled: true, sent: "apply_update", track: 16 },
                { tag: "applying", ready: true, updating: true, button: "restartNow", variant: "primary",
                  enabled: false, sent: "", track: 16 },
            ]
        }

        function test_update_card_phases(data) {
            updatePhase(data.ready, data.updating)
            const screen = createTemporaryObject(screenComponent, scene)
            const card = findChild(screen, "updateCard")
            compare(card.phase, data.tag)
            const button = findChild(card, "updateButton")
            compare(button.text, appSettings.t[data.button])
            compare(button.variant, data.variant)
            compare(button.enabled, data.enabled)
            verify(button.width >= 86)
            button.activate()
            sentCommands(data.sent)
            tryCompare(card.children[card.children.length - 1], "height", data.track)
        }

        // The protocol has no word that takes an update back, so this runs before the
        // first update test of the file (test functions run in alphabetical order).
        function test_update_card_hidden_without_an_update() {
            verify(!pipeClient.updateAvailable, "an update was announced before this test")
            const screen = createTemporaryObject(screenComponent, scene)
            verify(!findChild(screen, "updateCard").visible)
            daemon.report({ type: "update_ready" })
            verify(findChild(screen, "updateCard").visible)
        }

        function test_update_card_body() {
            const card = createTemporaryObject(cardComponent, scene, { updateReady: false, isUpdating: false,
                                                                       version: "" })
            const body = findChild(card, "body")
            compare(body.text, appSettings.t.updAvailDesc)
            card.version = "0.6.0"
            compare(body.text, "0.6.0  ·  " + appSettings.t.updAvailDesc)
            card.isUpdating = true
            card.progress = 120
            compare(body.text, appSettings.t.downloading + "… 100%")
            tryCompare(findChild(card, "progressFill"), "width", 340 - 28)
        }

        function test_controls_show_the_backend_values() {
            account("anna@example.com", "always")
            const screen = createTemporaryObject(screenComponent, scene)
            const killSwitch = findChild(screen, "killSwitchControl")
            compare(killSwitch.value, "always")
            killSwitch.changed("on_connect")
            sentCommands("set_kill_switch on_connect")
            // The daemon has not agreed yet: the control keeps showing its mode.
            compare(killSwitch.value, "always")
            compare(findChild(screen, "transportControl").value, appSettings.transport)
            compare(findChild(screen, "languageControl").value, appSettings.language)
        }

        function test_diagnostics_confirmation() {
            const screen = createTemporaryObject(screenComponent, scene)
            const row = findChild(screen, "diagRow")
            compare(row.desc, appSettings.t.diagSubtitle)
            findChild(screen, "diagButton").activate()
            sentCommands("get_diag")
            pipeClient.diagReady("/home/anna/Desktop/diag.zip")
            compare(row.desc, appSettings.t.saveDiagDone)
        }

        function test_account_row_data() {
            return [
                { tag: "e-mail", email: "anna@example.com", avatar: "AN", shown: "anna@example.com" },
                { tag: "one character", email: "a", avatar: "A", shown: "a" },
                { tag: "none", email: "", avatar: "—", shown: "—" },
            ]
        }

        function test_account_row(data) {
            account(data.email, "never")
            const screen = createTemporaryObject(screenComponent, scene)
            logoutSpy.target = screen
            logoutSpy.clear()
            const row = findChild(screen, "accountRow")
            compare(findChild(row, "avatarText").text, data.avatar)
            compare(findChild(row, "email").text, data.shown)
            findChild(row, "logoutButton").activate()
            compare(logoutSpy.count, 1)
        }

        function inSight(view, item) {
            const top = item.mapToItem(view.contentItem, 0, 0).y
            return top >= view.contentY && top + item.height <= view.contentY + view.height
        }

        // Tab reaches every control down to the account's logout, and Shift+Tab back up to
        // the first; each is scrolled into sight as it takes focus.
        function test_tab_scrolls_the_focused_control_into_sight() {
            const screen = createTemporaryObject(screenComponent, scene)
            const view = findChild(screen, "scrollView")
            const logout = findChild(screen, "logoutButton")
            const first = findChild(screen, "killSwitchControl")
            tryVerify(() => view.contentHeight > view.height)
            outside.forceActiveFocus()
            let seen = 0
            for (const [key, last] of [[Qt.Key_Tab, logout], [Qt.Key_Backtab, first]]) {
                for (let i = 0; i < 40; ++i) {
                    keyClick(key)
                    const item = scene.Window.window.activeFocusItem
                    if (item === outside)
                        continue
                    ++seen
                    tryVerify(() => inSight(view, item), 1000, item + " out of sight")
                    let at = item
                    while (at && at !== last)
                        at = at.parent
                    if (at)
                        break
                }
                if (key === Qt.Key_Tab) {
                    verify(logout.activeFocus)
                    verify(view.contentY > 0)
                }
            }
            verify(seen >= 20)
            verify(inSight(view, first))
            verify(view.contentY < view.contentHeight - view.height)
        }

        // A failed download goes back to the offer on the card, and its error shows on the
        // idle dial like any other daemon error until a later report clears it.
        function test_update_failure_shows_on_the_idle_dial() {
            updatePhase(false, true)
            const home = createTemporaryObject(homeComponent, scene)
            const screen = createTemporaryObject(screenComponent, scene)
            const card = findChild(screen, "updateCard")
            daemon.report({ type: "error", error: "update download failed" })
            compare(pipeClient.errorText, "update download failed")
            compare(card.phase, "available")
            const dial = findChild(home, "dial")
            compare(dial.hintAlert, true)
            compare(dial.timerText, "update download failed")
            daemon.report({ type: "update_progress", update_progress: 10 })
            compare(findChild(card, "body").text, appSettings.t.downloading + "… 10%")
            daemon.report({ type: "update_available", update_version: "0.6.0" })
        }

        function test_frozen_screen_does_not_scroll() {
            const screen = createTemporaryObject(screenComponent, scene)
            verify(findChild(screen, "scrollView").interactive)
            screen.frozen = true
            verify(!findChild(screen, "scrollView").interactive)
        }

        function test_footer() {
            const screen = createTemporaryObject(screenComponent, scene)
            verify(findChild(screen, "footer").text.startsWith(appSettings.t.daemon + " v" + trayManager.version + " · "))
        }

        function test_sheet_keys_cancel_and_never_confirm_data() {
            return [
                { tag: "Escape", key: Qt.Key_Escape },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }

        function test_sheet_keys_cancel_and_never_confirm(data) {
            const sheet = openSheet()
            findChild(sheet, "confirmButton").forceActiveFocus()
            keyClick(data.key)
            compare(cancelledSpy.count, 1)
            compare(confirmedSpy.count, 0)
        }

        function test_sheet_confirms_by_click_or_space() {
            const sheet = openSheet()
            const confirm = findChild(sheet, "confirmButton")
            confirm.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(confirmedSpy.count, 1)
            tryCompare(findChild(sheet, "card"), "y", -0.5)
            mouseClick(confirm)
            compare(confirmedSpy.count, 2)
        }

        function test_sheet_keeps_tab_on_its_buttons() {
            const sheet = openSheet()
            keyClick(Qt.Key_Tab)
            verify(findChild(sheet, "confirmButton").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(findChild(sheet, "cancelButton").activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(findChild(sheet, "confirmButton").activeFocus)
        }

        function test_sheet_pending() {
            const sheet = openSheet()
            sheet.pending = true
            const confirm = findChild(sheet, "confirmButton")
            compare(confirm.text, appSettings.t.pleaseWait)
            verify(!confirm.enabled)
            verify(!findChild(sheet, "cancelButton").enabled)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            compare(cancelledSpy.count, 0)
            compare(confirmedSpy.count, 0)
        }

        function test_sheet_scrim_click_nudges_and_stays_open() {
            const sheet = openSheet()
            const card = findChild(sheet, "card")
            tryCompare(card, "y", -0.5)
            outside.forceActiveFocus()
            mouseClick(sheet, sheet.width / 2, sheet.height - 10)
            tryVerify(() => sheet.nudgeOffset !== 0)
            tryCompare(sheet, "nudgeOffset", 0)
            verify(sheet.open)
            compare(cancelledSpy.count, 0)
            verify(findChild(sheet, "cancelButton").activeFocus)
        }

        function test_sheet_gives_focus_back() {
            const sheet = openSheet()
            sheet.open = false
            verify(outside.activeFocus)
            tryVerify(() => !sheet.visible)
        }
    }
}
