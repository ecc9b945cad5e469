import QtQuick
import QtTest
import com.tovivpn.screens

// The error screen's actions and its support-report confirmation.
TestCase {
    id: test
    name: "ErrorScreen"
    width: 380
    height: 516
    visible: true
    when: windowShown

    property Item screen: null

    Component {
        id: screenComponent
        ErrorScreen { width: 380; height: 516 }
    }

    function init() {
        daemon.status({ status: "failed", error: "gave up" })
        daemon.forget()
        screen = screenComponent.createObject(test)
        verify(screen)
        // Past the entrance, so every button takes clicks.
        tryCompare(findChild(screen, "badge"), "scale", 1, 2000)
        wait(600)
    }

    function cleanup() {
        screen.destroy()
        screen = null
        daemon.status({})
    }

    function test_actions() {
        mouseClick(findChild(screen, "tryAgainButton"))
        mouseClick(findChild(screen, "cancelButton"))
        mouseClick(findChild(screen, "supportLink"))
        tryVerify(() => daemon.commands().length === 3, 3000, daemon.commands().join())
        compare(daemon.commands().map(c => c.split(" ")[0]), ["connect", "disconnect", "get_diag"])
    }

    function test_confirmationRestartsOnASecondReport() {
        const link = findChild(screen, "supportLink")
        compare(link.text, appSettings.t.diagTitle)
        pipeClient.diagReady("/home/user/Desktop/a.zip")
        compare(link.text, appSettings.t.saveDiagDone)
        wait(1000)
        pipeClient.diagReady("/home/user/Desktop/b.zip")
        wait(800)
        compare(screen.diagSaved, true, "the second report restarts the 1.4 s")
        tryCompare(screen, "diagSaved", false, 3000)
        compare(link.text, appSettings.t.diagTitle)
    }
}
