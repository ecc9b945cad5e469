import QtQuick
import QtTest
import com.tovivpn.screens

// The sign-in flow on the real pipe client, fed the daemon's messages, with a stand-in
// browser opener.
TestCase {
    id: test
    name: "LoginScreen"
    width: 380
    height: 588
    visible: true
    when: windowShown

    property Item screen: null

    // Records the addresses it is asked to open; no browser is involved.
    Component {
        id: openerComponent
        QtObject {
            property var opened: []
            function open(url) {
                opened = opened.concat([url])
                return true
            }
        }
    }

    TextEdit {
        id: pasteTarget
        visible: false
    }

    Component {
        id: screenComponent
        LoginScreen { width: 380; height: 588 }
    }

    function init() {
        daemon.status({ authenticated: false })
        daemon.forget()
        const opener = createTemporaryObject(openerComponent, test)
        screen = screenComponent.createObject(test, { opener: opener })
        verify(screen)
    }

    function browserOpened(url, expiresAt) {
        daemon.report({ type: "browser_opened", login_url: url, expires_at: expiresAt })
    }

    function loginFailed(error) {
        daemon.report({ type: "login_failed", error: error })
    }

    function sent(commands) {
        tryVerify(() => daemon.commands().length >= commands.length, 3000)
        compare(daemon.commands(), commands)
    }

    // The screen goes before its stand-in opener, so no binding reads one that is gone.
    function cleanup() {
        screen.destroy()
        screen = null
        loginFailed("") // the client's sign-in ends with the test
    }

    // A sign-in the client began, for which the daemon hands out a page.
    function pageFor(url, expiresAt) {
        pipeClient.sendLoginStart()
        tryVerify(() => daemon.commands().length > 0, 3000)
        daemon.forget()
        browserOpened(url, expiresAt || "")
    }

    function steps() {
        return [1, 2, 3].map(n => findChild(screen, "step" + n).stepState)
    }

    function test_states() {
        compare(steps(), ["active", "todo", "todo"])
        verify(findChild(screen, "signInButton").visible)
        verify(!findChild(screen, "waitingBlock").visible)

        mouseClick(findChild(screen, "signInButton"))
        sent(["login_start"])
        compare(screen.waitingForBrowser, false, "waits only once the daemon hands out a page")

        browserOpened("http://127.0.0.1:8123/login?code=1", "2026-12-12T10:10:00Z")
        compare(steps(), ["done", "waiting", "todo"])
        verify(!findChild(screen, "signInButton").visible)
        verify(findChild(screen, "waitingBlock").visible)
        compare(screen.opener.opened, ["http://127.0.0.1:8123/login?code=1"])
        compare(screen.expiresAt, "2026-12-12T10:10:00Z")

        loginFailed("expired")
        compare(steps(), ["active", "todo", "todo"])
        verify(findChild(screen, "signInButton").visible)
    }

    // The client lets one page through per sign-in it began; each of those opens.
    function test_eachSignInOpensItsPage() {
        browserOpened("http://127.0.0.1:8123/unasked", "")
        compare(screen.opener.opened, [], "no sign-in was begun")
        pageFor("http://127.0.0.1:8123/a")
        browserOpened("http://127.0.0.1:8123/again", "2026-12-12T10:20:00Z")
        compare(screen.opener.opened, ["http://127.0.0.1:8123/a"])
        // The new page of the same sign-in is what reopening uses.
        compare(screen.loginUrl, "http://127.0.0.1:8123/again")
        compare(screen.expiresAt, "2026-12-12T10:20:00Z")
        verify(screen.waitingForBrowser)
        mouseClick(findChild(screen, "reopenLink"))
        compare(screen.opener.opened, ["http://127.0.0.1:8123/a", "http://127.0.0.1:8123/again"])
        loginFailed("expired")
        pageFor("http://127.0.0.1:8123/b")
        compare(screen.opener.opened, ["http://127.0.0.1:8123/a", "http://127.0.0.1:8123/again",
                                       "http://127.0.0.1:8123/b"])
        compare(screen.loginUrl, "http://127.0.0.1:8123/b")
    }

    function test_retryClearsTheLastAddressFirst() {
        pageFor("http://127.0.0.1:8123/old", "2026-12-12T10:10:00Z")
        loginFailed("expired")
        screen.retryRequested()
        compare(screen.loginUrl, "")
        compare(screen.expiresAt, "")
        sent(["login_start"])
    }

    function test_cancelReturnsAtOnceWithOneCommand() {
        pageFor("http://127.0.0.1:8123/a")
        mouseClick(findChild(screen, "cancelButton"))
        sent(["login_cancel"])
        compare(screen.waitingForBrowser, false)
        compare(screen.loginUrl, "")
        compare(steps(), ["active", "todo", "todo"])
    }

    function test_reopen() {
        screen.reopenPage()
        compare(screen.opener.opened, [], "no address known: nothing opens")
        pageFor("http://127.0.0.1:8123/a")
        mouseClick(findChild(screen, "reopenLink"))
        compare(screen.opener.opened, ["http://127.0.0.1:8123/a", "http://127.0.0.1:8123/a"])
    }

    function test_copyRestartsTheConfirmation() {
        pageFor("http://127.0.0.1:8123/copied")
        const link = findChild(screen, "copyLink")
        compare(link.text, appSettings.t.copyLink)
        mouseClick(link)
        compare(link.text, appSettings.t.copied)
        pasteTarget.text = ""
        pasteTarget.paste()
        compare(pasteTarget.text, "http://127.0.0.1:8123/copied")
        wait(1000)
        mouseClick(link)
        // 1.4 s after the first click, 0.4 s into the second one's confirmation.
        wait(800)
        compare(screen.justCopied, true, "a second click restarts the 1.4 s")
        tryCompare(screen, "justCopied", false, 3000)
        compare(link.text, appSettings.t.copyLink)
    }
}
