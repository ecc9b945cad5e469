import QtQuick
import QtTest
import com.tovivpn.screens

// The tray popup on the real pipe client, fed the daemon's reports, with a stand-in
// tray: its action, its footer and the flash of a new speed reading.
TestCase {
    id: test
    name: "TrayPopup"
    when: windowShown

    property Window popup: null
    property QtObject tray: null
    property double down: 0

    Component {
        id: trayComponent
        QtObject {
            property int shown: 0
            property int quits: 0
            signal showRequested()
            signal quitRequested()
            onShowRequested: ++shown
            onQuitRequested: ++quits
        }
    }

    Component {
        id: popupComponent
        TrayPopup {}
    }

    function init() {
        down = 0
        report("disconnected")
        daemon.forget()
        tray = createTemporaryObject(trayComponent, test)
        popup = popupComponent.createObject(test, { tray: tray, prober: null })
        verify(popup)
        popup.show()
        verify(waitForRendering(popup.contentItem))
    }

    function cleanup() {
        popup.destroy()
        popup = null
        appSettings.darkTheme = true
        daemon.status({})
    }

    function report(state, members) {
        daemon.status(Object.assign({ status: state, endpoint: "127.0.0.1:51820",
                                      connected_since: "2026-12-12T10:00:00Z", down: down },
                                    members || {}))
    }

    // A second's traffic at the given download speed, in a report a second later.
    function downloadFor(bytesPerSecond) {
        daemon.advance(1000)
        down += bytesPerSecond
        report("connected")
    }

    function test_action_data() {
        return [
            { tag: "connected", state: "connected", command: "disconnect" },
            { tag: "connecting", state: "connecting", command: "disconnect" },
            { tag: "disconnected", state: "disconnected", command: "connect" },
            { tag: "failed", state: "failed", command: "connect" },
        ]
    }

    function test_action(data) {
        report(data.state)
        mouseClick(findChild(popup.contentItem, "actionButton"))
        tryVerify(() => daemon.commands().length > 0, 3000)
        compare(daemon.commands().map(c => c.split(" ")[0]), [data.command])
    }

    function test_signedOutActionIsDisabled() {
        report("disconnected", { authenticated: false })
        const action = findChild(popup.contentItem, "actionButton")
        compare(action.enabled, false)
        compare(action.opacity, 0.4)
        mouseClick(action)
        wait(100)
        compare(daemon.commands(), [])
        mouseClick(findChild(popup.contentItem, "quitButton"))
        compare(tray.quits, 1)
    }

    function test_openHidesThenShowsTheWindow() {
        mouseClick(findChild(popup.contentItem, "openButton"))
        compare(popup.visible, false)
        compare(tray.shown, 1)
    }

    function test_cellsAndHeader() {
        const speed = findChild(popup.contentItem, "speedCell")
        const city = findChild(popup.contentItem, "city")
        compare(speed.value, "—")
        compare(city.visible, false)
        compare(findChild(popup.contentItem, "readout").opacity < 1, true)
        report("connected")
        downloadFor(2048)
        compare(speed.value, "↓2.0 KB/s")
        compare(city.visible, true)
        compare(city.text, "· " + (appSettings.language === "ru" ? "Амстердам" : "Amsterdam"))
        compare(findChild(popup.contentItem, "stateWord").text, appSettings.t.statusProtected)
    }

    function colorOf(cell) {
        return findChild(cell, "value").color
    }

    function test_newSpeedFlashesAndFollowsTheTheme() {
        report("connected")
        const speed = findChild(popup.contentItem, "speedCell")
        tryVerify(() => Qt.colorEqual(colorOf(speed), appSettings.fg), 2000)
        downloadFor(300 * 1024)
        verify(speed.tick > 0.5, "a new reading lights up")
        verify(colorOf(speed).g > colorOf(speed).r, "green while lit")
        tryVerify(() => speed.tick === 0, 2000)
        tryVerify(() => Qt.colorEqual(colorOf(speed), appSettings.fg), 2000)
        appSettings.darkTheme = false
        tryVerify(() => Qt.colorEqual(colorOf(speed), appSettings.fg), 2000, "the theme still recolours it")
        compare(colorOf(speed).r, 0)
    }

    // A flash animates every frame: a hidden popup must not run one.
    function test_noFlashWhileHidden() {
        report("connected")
        const speed = findChild(popup.contentItem, "speedCell")
        tryVerify(() => speed.tick === 0, 2000)
        popup.hide()
        tryCompare(speed, "flash", false, 2000)
        downloadFor(700 * 1024)
        compare(speed.value, "↓700 KB/s")
        compare(speed.tick, 0)
    }

    function test_noFlashWhileDisconnected() {
        const ping = findChild(popup.contentItem, "pingCell")
        const speed = findChild(popup.contentItem, "speedCell")
        report("connecting")
        compare(speed.tick, 0)
        compare(ping.flash, false)
    }
}
