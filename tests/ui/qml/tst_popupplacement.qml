import QtQuick
import QtTest
import "qrc:/qt/qml/com/tovivpn/screens/popup.js" as Popup

// The tray popup's place beside the tray icon, its state word and its readout cells.
TestCase {
    name: "PopupPlacement"

    readonly property var words: ({
        statusProtected: "Protected", statusConnecting: "Connecting…", statusReconnecting: "Reconnecting",
        statusNotConnected: "Not connected", connectionFailed: "Connection failed",
        disconnect: "Disconnect", cancel: "Cancel", connect: "Connect",
    })

    function test_place_data() {
        // A 1920 × 1040 free area: a 40 px taskbar at the bottom, or at the top.
        return [
            { tag: "bottom taskbar, middle", ax: 1000, ay: 1060, x: 830, y: 1040 - 212 - 8 },
            { tag: "above the anchor", ax: 1000, ay: 800, x: 830, y: 800 - 212 - 12 },
            { tag: "near the left edge", ax: 10, ay: 800, x: 8, y: 576 },
            { tag: "near the right edge", ax: 1910, ay: 800, x: 1920 - 348, y: 576 },
            { tag: "taskbar at the top", ax: 1800, ay: 20, x: 1572, y: 32 },
            { tag: "anchor at 232 is not above 8", ax: 1000, ay: 232, x: 830, y: 244 },
            { tag: "anchor at 233 fits above", ax: 1000, ay: 233, x: 830, y: 9 },
            { tag: "pulled up from the bottom", ax: 1000, ay: 1100, x: 830, y: 1040 - 220 },
            { tag: "below yet past the bottom", ax: 1000, ay: 100, sh: 300, x: 830, y: 80 },
        ]
    }

    function test_place(data) {
        const spot = Popup.place(data.ax, data.ay, 1920, data.sh || 1040)
        compare(spot.x, data.x)
        compare(spot.y, data.y)
    }

    function test_stateWord_data() {
        return [
            { tag: "connected", state: "connected", word: "Protected" },
            { tag: "connecting", state: "connecting", word: "Connecting…" },
            { tag: "reconnecting has no attempt number", state: "reconnecting", word: "Reconnecting" },
            { tag: "failed", state: "failed", word: "Connection failed" },
            { tag: "disconnected", state: "disconnected", word: "Not connected" },
            { tag: "unknown", state: "", word: "Not connected" },
        ]
    }

    function test_stateWord(data) {
        compare(Popup.stateWord(data.state, words), data.word)
    }

    function test_readouts_data() {
        return [
            { tag: "connected", state: "connected", ping: 23, lang: "en",
              session: "02:05", speed: "↓356 KB/s", pingText: "23 ms" },
            { tag: "connected in Russian", state: "connected", ping: 7, lang: "ru",
              session: "02:05", speed: "↓356 KB/s", pingText: "7 мс" },
            { tag: "connected, no ping yet", state: "connected", ping: -1, lang: "en",
              session: "02:05", speed: "↓356 KB/s", pingText: "—" },
            { tag: "disconnected keeps the ping", state: "disconnected", ping: 41, lang: "en",
              session: "—", speed: "—", pingText: "41 ms" },
            { tag: "reconnecting", state: "reconnecting", ping: -1, lang: "ru",
              session: "—", speed: "—", pingText: "—" },
            { tag: "zero ping is a value", state: "disconnected", ping: 0, lang: "en",
              session: "—", speed: "—", pingText: "0 ms" },
        ]
    }

    function test_readouts(data) {
        const c = { vpnState: data.state, connectedSince: "2026-12-12T10:00:00Z", downSpeed: 356 * 1024 }
        const cells = Popup.readouts(c, Date.UTC(2026, 11, 12, 10, 2, 5), data.ping, data.lang)
        compare(cells.session, data.session)
        compare(cells.speed, data.speed)
        compare(cells.ping, data.pingText)
    }

    function test_action_data() {
        return [
            { tag: "connected", state: "connected", variant: "danger-ghost", text: "Disconnect", disconnects: true },
            { tag: "connecting", state: "connecting", variant: "secondary", text: "Cancel", disconnects: true },
            { tag: "reconnecting", state: "reconnecting", variant: "secondary", text: "Cancel", disconnects: true },
            { tag: "disconnected", state: "disconnected", variant: "secondary", text: "Connect", disconnects: false },
            { tag: "failed", state: "failed", variant: "secondary", text: "Connect", disconnects: false },
        ]
    }

    function test_action(data) {
        const action = Popup.action(data.state, words)
        compare(action.variant, data.variant)
        compare(action.text, data.text)
        compare(action.disconnects, data.disconnects)
    }
}
