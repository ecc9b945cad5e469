import QtQuick
import QtTest
import "qrc:/ui/screens"

// The home screen against a stand-in client: what the dial sends, and the address row.
TestCase {
    id: test
    name: "MainScreen"
    width: 380
    height: 520
    visible: true
    when: windowShown

    Component {
        id: clientComponent
        FakeClient {}
    }

    Component {
        id: screenComponent
        MainScreen { width: 380; height: 520 }
    }

    property Item screen: null

    // The screen goes before its client, so no binding ever reads a client that is gone.
    function cleanup() {
        if (screen)
            screen.destroy()
        screen = null
    }

    function makeScreen(state) {
        const client = createTemporaryObject(clientComponent, test,
                                             { vpnState: state, endpoint: "127.0.0.1:51820",
                                               connectedSince: new Date().toISOString() })
        screen = screenComponent.createObject(test, { client: client })
        verify(screen)
        return screen
    }

    function test_dialClick_data() {
        return [
            { tag: "idle connects", state: "disconnected", command: "connect" },
            { tag: "after an error connects", state: "disconnected", error: "refused", command: "connect" },
            { tag: "connecting cancels", state: "connecting", command: "disconnect" },
            { tag: "reconnecting cancels", state: "reconnecting", command: "disconnect" },
            { tag: "connected disconnects", state: "connected", command: "disconnect" },
        ]
    }

    function test_dialClick(data) {
        const screen = makeScreen(data.state)
        screen.client.errorText = data.error || ""
        const dial = findChild(screen, "dial")
        mouseClick(dial)
        compare(screen.client.sent.length, 1)
        compare(screen.client.sent[0].split(" ")[0], data.command)
    }

    function test_dialFollowsTheClient() {
        const screen = makeScreen("disconnected")
        const dial = findChild(screen, "dial")
        compare(dial.dialState, "idle")
        screen.client.attempt = 3
        screen.client.vpnState = "reconnecting"
        compare(dial.dialState, "connecting")
        compare(dial.statusText, appSettings.t.statusReconnecting + " · #3")
        screen.client.vpnState = "connected"
        compare(dial.dialState, "connected")
        compare(dial.hintMode, false)
        verify(/^\d\d:\d\d$/.test(dial.timerText), dial.timerText)
        screen.client.vpnState = "disconnected"
        screen.client.errorText = "The server did not answer."
        compare(dial.hintAlert, true)
        compare(dial.timerText, "The server did not answer.")
    }

    function test_addressMaskedAgainAfterReconnect() {
        const screen = makeScreen("connected")
        const row = findChild(screen, "addressRow")
        const address = findChild(screen, "address")
        compare(address.text, "127.0.0.1")
        compare(address.revealed, false)
        mouseClick(row)
        compare(address.revealed, true)
        mouseClick(row)
        compare(address.revealed, false)
        mouseClick(row)
        screen.client.vpnState = "reconnecting"
        compare(screen.ipRevealed, false)
        screen.client.vpnState = "connected"
        compare(address.revealed, false)
    }

    function test_addressRowIdleTakesNoClicks() {
        const screen = makeScreen("disconnected")
        const row = findChild(screen, "addressRow")
        compare(row.pressable, false)
        mouseClick(row)
        compare(screen.ipRevealed, false)
        compare(screen.client.sent.length, 0)
    }

    function test_fallbackLine() {
        const screen = makeScreen("connected")
        const row = findChild(screen, "trafficRow")
        compare(row.desc, "")
        screen.client.transport = "reality"
        compare(row.desc, appSettings.t.transportFallback)
        screen.client.vpnState = "connecting"
        compare(row.desc, "")
    }
}
