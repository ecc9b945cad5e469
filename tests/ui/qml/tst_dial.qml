import QtQuick
import QtTest
import "qrc:/qt/qml/com/tovivpn/screens/dial.js" as Dial

// What the home screen derives from the client's values, for every VPN state.
TestCase {
    name: "Dial"

    readonly property var words: ({
        statusProtected: "Protected", statusConnecting: "Connecting…",
        statusReconnecting: "Reconnecting", statusNotConnected: "Not connected",
        clickToCancel: "click to cancel", clickToConnect: "click to connect",
    })
    readonly property string since: "2026-12-12T10:00:00Z"
    readonly property real oneHourTwoMinutesLater: Date.UTC(2026, 11, 12, 11, 2, 5)

    function client(vpnState, errorText, attempt) {
        return { vpnState: vpnState, errorText: errorText, attempt: attempt || 0, connectedSince: since,
                 downSpeed: 1536, upSpeed: 512, down: 10000, up: 1536 }
    }

    function test_dialByState_data() {
        return [
            { tag: "connected", state: "connected", error: "", dial: "connected", status: "Protected",
              hintMode: false, alert: false, text: "1:02:05" },
            { tag: "connected with a stale error", state: "connected", error: "boom", dial: "connected",
              status: "Protected", hintMode: false, alert: false, text: "1:02:05" },
            { tag: "connecting", state: "connecting", error: "", dial: "connecting", status: "Connecting…",
              hintMode: true, alert: false, text: "click to cancel" },
            { tag: "reconnecting", state: "reconnecting", error: "", attempt: 3, dial: "connecting",
              status: "Reconnecting · #3", hintMode: true, alert: false, text: "click to cancel" },
            { tag: "reconnecting with an error", state: "reconnecting", error: "lost", attempt: 1,
              dial: "connecting", status: "Reconnecting · #1", hintMode: true, alert: false,
              text: "click to cancel" },
            { tag: "disconnected", state: "disconnected", error: "", dial: "idle", status: "Not connected",
              hintMode: true, alert: false, text: "click to connect" },
            { tag: "disconnected with an error", state: "disconnected",
              error: "Server unreachable. Check the network. Try again.", dial: "idle",
              status: "Not connected", hintMode: true, alert: true,
              text: "Server unreachable. Check the network. Try again." },
            { tag: "disconnected after a failed update", state: "disconnected",
              error: "update download failed", dial: "idle", status: "Not connected",
              hintMode: true, alert: true, text: "update download failed" },
            { tag: "failed", state: "failed", error: "gave up", dial: "idle", status: "Not connected",
              hintMode: true, alert: true, text: "gave up" },
            { tag: "unknown state", state: "whatever", error: "", dial: "idle", status: "Not connected",
              hintMode: true, alert: false, text: "click to connect" },
            { tag: "empty state", state: "", error: "", dial: "idle", status: "Not connected",
              hintMode: true, alert: false, text: "click to connect" },
        ]
    }

    function test_dialByState(data) {
        const dial = Dial.dial(client(data.state, data.error, data.attempt), oneHourTwoMinutesLater, words)
        compare(dial.dialState, data.dial)
        compare(dial.statusText, data.status)
        compare(dial.hintMode, data.hintMode)
        compare(dial.hintAlert, data.alert)
        compare(dial.timerText, data.text)
    }

    function test_clockWithoutAStart_data() {
        return [ { tag: "empty", since: "" }, { tag: "garbage", since: "yesterday-ish" } ]
    }

    function test_clockWithoutAStart(data) {
        const c = client("connected", "")
        c.connectedSince = data.since
        compare(Dial.dial(c, oneHourTwoMinutesLater, words).timerText, "00:00")
        compare(Dial.readouts(c, oneHourTwoMinutesLater).session, "00:00")
    }

    function test_readouts() {
        const live = Dial.readouts(client("connected", ""), oneHourTwoMinutesLater)
        compare(live.session, "1:02:05")
        compare(live.downSpeed, "↓1.5 KB/s")
        compare(live.upSpeed, "↑512 B/s")
        compare(live.down, "↓9.77 KB")
        compare(live.up, "↑1.50 KB")
        for (const state of ["connecting", "reconnecting", "disconnected", "failed"]) {
            const idle = Dial.readouts(client(state, ""), oneHourTwoMinutesLater)
            compare(idle.session, "—", state)
            compare(idle.downSpeed, "—", state)
            compare(idle.upSpeed, "", state)
            compare(idle.down, "—", state)
            compare(idle.up, "", state)
        }
    }

    function test_fallbackTransport_data() {
        return [
            { tag: "reality while connected", state: "connected", transport: "reality", fallback: true },
            { tag: "reality variant", state: "connected", transport: "reality-grpc", fallback: true },
            { tag: "tls", state: "connected", transport: "tls", fallback: false },
            { tag: "reality named inside", state: "connected", transport: "tls-reality", fallback: false },
            { tag: "reality while connecting", state: "connecting", transport: "reality", fallback: false },
            { tag: "no transport", state: "connected", transport: undefined, fallback: false },
        ]
    }

    function test_fallbackTransport(data) {
        compare(Dial.onFallback(data.state, data.transport), data.fallback)
    }

    function test_sheenStops() {
        const expected = [0, 0.347, 0.684, 1.0, 0.714, 0.468, 0.268, 0.121, 0.03, 0, 0]
        const stops = Dial.sheenStops()
        compare(stops.length, expected.length)
        for (let i = 0; i < expected.length; ++i)
            fuzzyCompare(stops[i].k, expected[i], 0.001, "stop " + i)
        fuzzyCompare(stops[3].position, 0.25 / 3, 1e-9)
        compare(stops[9].position, 0.25)
        compare(stops[10].position, 1.0)
    }
}
