pragma ComponentBehavior: Bound
import QtQuick
import com.tovivpn.controls
import "signIn.js" as SignIn

// The sign-in screen: sign-in happens in the browser. The screen asks the daemon for a
// sign-in page, opens it, and waits, with ways to reopen the page, copy its address or
// give up.
Item {
    id: screen

    // The daemon's client and the browser opener; tests hand in a stand-in opener.
    property var client: pipeClient
    property var opener: urlOpener
    property string loginUrl: ""
    // Kept with the address; the page's own expiry is not shown.
    property string expiresAt: ""
    property bool waitingForBrowser: false
    property bool justCopied: false

    signal retryRequested()
    signal cancelRequested()

    function reopenPage() {
        if (loginUrl !== "" && opener)
            opener.open(loginUrl)
    }

    function copyLink() {
        clipboard.text = loginUrl
        clipboard.selectAll()
        clipboard.copy()
        justCopied = true
        copiedTimer.restart()
    }

    objectName: "LoginScreen"

    // A new request never carries the last page's address; the waiting block appears
    // only once the daemon hands out the new one.
    onRetryRequested: {
        loginUrl = ""
        expiresAt = ""
        client.sendLoginStart()
    }

    // Back to the start at once, without waiting for the daemon's answer.
    onCancelRequested: {
        client.sendLoginCancel()
        loginUrl = ""
        expiresAt = ""
        waitingForBrowser = false
    }

    Connections {
        target: screen.client
        ignoreUnknownSignals: true

        // The first page of a sign-in opens the browser.
        function onBrowserOpened(loginUrl, expiresAt) {
            screen.loginUrl = loginUrl
            screen.expiresAt = expiresAt
            screen.waitingForBrowser = true
            if (screen.opener)
                screen.opener.open(loginUrl)
        }

        // A new address for the page already open: reopening and copying use it, and no
        // second browser starts.
        function onLoginPageReissued(loginUrl, expiresAt) {
            screen.loginUrl = loginUrl
            screen.expiresAt = expiresAt
        }

        // The failure's own words are not shown: the screen simply starts over.
        function onLoginFailed(error) {
            screen.waitingForBrowser = false
        }
    }

    Timer {
        id: copiedTimer
        interval: 1400
        onTriggered: screen.justCopied = false
    }

    // The system clipboard, reached through an editor that is never shown.
    TextEdit {
        id: clipboard
        textFormat: TextEdit.PlainText
        visible: false
    }

    Column {
        x: 28
        width: parent.width - 56

        Item { width: 1; height: 34 }

        Rise {
            width: parent.width
            delay: 20

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: appSettings.t.loginWelcome
                horizontalAlignment: Text.AlignHCenter
                color: colors.fg
                font.family: appSettings.fontFamily
                font.pixelSize: 22
                font.weight: Font.Bold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item { width: 1; height: 10 }

            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(280, parent.width)
                text: appSettings.t.loginSub
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeight: 1.375
                color: colors.fg4
                font.family: appSettings.fontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item { width: 1; height: 26 }

        Rise {
            width: parent.width
            delay: 60

            Module {
                width: parent.width

                Repeater {
                    model: [appSettings.t.loginStep1, appSettings.t.loginStep2, appSettings.t.loginStep3]

                    StepRow {
                        required property int index
                        required property string modelData

                        objectName: "step" + num
                        num: index + 1
                        label: modelData
                        stepState: SignIn.stepState(num, screen.waitingForBrowser)
                    }
                }
            }
        }

        Item { width: 1; height: 20 }

        Rise {
            width: parent.width
            delay: 100
            visible: !screen.waitingForBrowser

            PrimaryButton {
                objectName: "signInButton"
                width: parent.width
                height: 44
                block: true
                variant: "primary"
                icon: "external-link"
                text: appSettings.t.signInBrowser
                onClicked: screen.retryRequested()
            }
        }

        // A change of state on a screen already shown: no entrance.
        Column {
            objectName: "waitingBlock"
            width: parent.width
            visible: screen.waitingForBrowser

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 15
                    strokeWidth: 2
                    period: 800
                    trackColor: colors.fg3
                }

                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: appSettings.t.waitingConfirm
                    color: colors.fg
                    font.family: appSettings.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Item { width: 1; height: 8 }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: appSettings.t.finishOnPage
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: colors.fg4
                font.family: appSettings.fontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item { width: 1; height: 14 }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14

                Link {
                    objectName: "reopenLink"
                    anchors.verticalCenter: parent.verticalCenter
                    text: appSettings.t.reopenPage
                    onClicked: screen.reopenPage()
                }

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3
                    height: 3
                    radius: 1.5
                    color: colors.fg3
                }

                Link {
                    objectName: "copyLink"
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.justCopied ? appSettings.t.copied : appSettings.t.copyLink
                    onClicked: screen.copyLink()
                }
            }

            Item { width: 1; height: 16 }

            PrimaryButton {
                objectName: "cancelButton"
                width: parent.width
                height: 40
                block: true
                variant: "secondary"
                text: appSettings.t.cancel
                onClicked: screen.cancelRequested()
            }
        }
    }
}
