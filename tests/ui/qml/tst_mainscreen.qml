import QtQuick
import QtTest
import com.tovivpn.screens

// The home screen on the real pipe client, fed the daemon's reports: what the dial sends,
// and the address row.
TestCase {
    id: test
    name: "MainScreen"
    width: 380
    height: 520
    visible: true
    when: windowShown

    Component {
        id: screenComponent
        MainScreen { width: 380; height: 520 }
    }

    property Item screen: null

    readonly property string since: new Date().toISOString()

    function cleanup() {
        if (screen)
            screen.destroy()
        screen = null
        daemon.status({})
        daemon.forget()
    }

    function report(state, members) {
        daemon.status(Object.assign({ status: state, endpoint: "127.0.0.1:51820",
                                      connected_since: since }, members || {}))
    }

    function makeScreen(state) {
        report(state)
        screen = screenComponent.createObject(test)
        verify(screen)
        compare(screen.client, pipeClient)
        return screen
    }

    function sentOne(command) {
        tryVerify(() => daemon.commands().length > 0, 3000)
        compare(daemon.commands().map(c => c.split(" ")[0]), [command])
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
        report(data.state, { error: data.error || "" })
        const dial = findChild(screen, "dial")
        mouseClick(dial)
        sentOne(data.command)
    }

    function test_dialFollowsTheClient() {
        const screen = makeScreen("disconnected")
        const dial = findChild(screen, "dial")
        compare(dial.dialState, "idle")
        report("reconnecting", { attempt: 3 })
        compare(dial.dialState, "connecting")
        compare(dial.statusText, appSettings.t.statusReconnecting + " · #3")
        report("connected")
        compare(dial.dialState, "connected")
        compare(dial.hintMode, false)
        verify(/^\d\d:\d\d$/.test(dial.timerText), dial.timerText)
        report("disconnected", { error: "The server did not answer." })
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
        report("reconnecting")
        compare(screen.ipRevealed, false)
        report("connected")
        compare(address.revealed, false)
    }

    function test_addressRowIdleTakesNoClicks() {
        const screen = makeScreen("disconnected")
        const row = findChild(screen, "addressRow")
        compare(row.pressable, false)
        mouseClick(row)
        compare(screen.ipRevealed, false)
        wait(100)
        compare(daemon.commands(), [])
    }

    function test_fallbackLine() {
        const screen = makeScreen("connected")
        const row = findChild(screen, "trafficRow")
        compare(row.desc, "")
        report("connected", { transport: "reality" })
        compare(row.desc, appSettings.t.transportFallback)
        report("connecting", { transport: "reality" })
        compare(row.desc, "")
    }
}
