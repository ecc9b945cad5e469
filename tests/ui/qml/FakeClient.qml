import QtQuick

// A stand-in for the daemon's client: the members the screens read, and a log of the
// commands they send.
QtObject {
    property string vpnState: "disconnected"
    property int attempt: 0
    property string errorText: ""
    property string connectedSince: ""
    property string endpoint: ""
    property string transport: "tls"
    property real downSpeed: 0
    property real upSpeed: 0
    property real down: 0
    property real up: 0
    property bool authenticated: true
    property var sent: []

    signal browserOpened(string loginUrl, string expiresAt)
    signal loginFailed(string error)
    signal diagReady(string destPath)

    function log(command) {
        sent = sent.concat([command])
    }

    function sendConnectWithSplit(whitelist, games, transport, splitDefaultRoute, splitRules) {
        log("connect " + transport + " " + splitDefaultRoute)
    }
    function sendDisconnect() { log("disconnect") }
    function sendLoginStart() { log("login_start") }
    function sendLoginCancel() { log("login_cancel") }
    function sendGetDiag() { log("get_diag") }
}
