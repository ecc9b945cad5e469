import QtQuick
import QtTest

// Texts the daemon, the settings file or other programs hand in are shown as they are:
// markup in them is neither rendered nor followed. The bait is an image on a loopback
// listener and an image whose file is a FIFO; the window must touch neither.
TestCase {
    id: test

    property var window: null
    property string markup: ""

    name: "PlainText"

    // Every text-showing item under the item, the item itself included.
    function textsUnder(item, found) {
        if (!item)
            return found
        if (item.textFormat !== undefined && typeof item.text === "string")
            found.push(item)
        const children = item.children || []
        for (let i = 0; i < children.length; ++i)
            textsUnder(children[i], found)
        return found
    }

    // All texts plain; returns how many showed the bait, so each case proves it saw it.
    function checkTexts(root, where) {
        const texts = textsUnder(root, [])
        verify(texts.length > 0, where)
        let baited = 0
        for (const text of texts) {
            verify(text.textFormat === Text.PlainText,
                   where + ": " + (text.objectName || text.text) + " may be taken for markup")
            if (text.text.indexOf("<img") >= 0) {
                ++baited
                // Shown literally: the tags take room as characters would.
                verify(text.implicitWidth > 100 || text.elide !== Text.ElideNone
                       || text.wrapMode !== Text.NoWrap, where + ": " + text.text)
            }
        }
        return baited
    }

    function initTestCase() {
        verify(markupProbe.port > 0)
        verify(markupProbe.fifoUrl.length > 0)
        markup = "<b>x</b><img src=\"http://127.0.0.1:" + markupProbe.port + "/u.png\">"
                 + "<img src=\"" + markupProbe.fifoUrl + "\">"
        daemon.report({ type: "ready", version: markup })
        daemon.report({ type: "update_available", update_version: markup })
        daemon.status({ status: "connected", username: markup, error: markup, ip: markup,
                        endpoint: markup + ":443", connected_since: Math.floor(Date.now() / 1000) - 5 })
        appSettings.addSplitRule("domain", markup, "vpn")
        appSettings.addSplitRule("app", markup, "direct")
        window = Qt.createComponent("qrc:/qt/qml/com/tovivpn/app/main.qml").createObject(null)
        verify(window)
        window.show()
        verify(waitForRendering(window.contentItem))
    }

    function cleanupTestCase() {
        window.destroy()
        for (const rule of appSettings.splitRules)
            appSettings.removeSplitRule(rule.id)
    }

    function test_every_screen_shows_daemon_texts_literally_data() {
        return [
            { tag: "home, connected", screen: "main", state: "connected", baited: true },
            { tag: "home, error under the dial", screen: "main", state: "disconnected", baited: true },
            { tag: "home, failed", screen: "main", state: "failed", baited: false },
            { tag: "statistics", screen: "stats", state: "connected", baited: false },
            { tag: "settings", screen: "settings", state: "connected", baited: true },
            { tag: "split tunnelling", screen: "split-tunnel", state: "connected", baited: true },
        ]
    }

    function test_every_screen_shows_daemon_texts_literally(data) {
        daemon.status({ status: data.state, username: markup, error: markup, ip: markup,
                        endpoint: markup + ":443" })
        window.screen = data.screen
        verify(waitForRendering(window.contentItem))
        const baited = checkTexts(window.contentItem, data.tag)
        if (data.baited)
            verify(baited > 0, data.tag + " shows no daemon text")
    }

    function test_logout_sheet_and_tray_popup() {
        daemon.status({ status: "connected", username: markup, endpoint: markup + ":443" })
        window.screen = "settings"
        window.logoutSheetOpen = true
        verify(waitForRendering(window.contentItem))
        verify(checkTexts(window.contentItem, "logout sheet") > 0)
        window.logoutSheetOpen = false

        trayManager.popupRequested(300, 500)
        let popup = null
        for (let i = 0; i < window.data.length; ++i) {
            if (window.data[i].objectName === "trayPopupLoader")
                popup = window.data[i].item
        }
        verify(popup && popup.visible)
        verify(waitForRendering(popup.contentItem))
        checkTexts(popup.contentItem, "tray popup")
        trayManager.popupRequested(300, 500)
    }

    // Last: by now every case above has had its frames and its time to fetch.
    function test_zz_nothing_was_fetched() {
        wait(300)
        compare(markupProbe.fifoOpened(), false, "a FIFO was opened as an image")
        compare(markupProbe.connections(), 0, "an image address was fetched")
    }
}
