.pragma library

// What the daemon's VPN state words mean to the documents, written once: the window, the
// tray popup, the home screen and the statistics all ask here.

// The tunnel carries traffic.
function isConnected(vpnState) {
    return vpnState === "connected"
}

// An attempt is under way; a press cancels it.
function isBusy(vpnState) {
    return vpnState === "connecting" || vpnState === "reconnecting"
}

// Connected or on the way there: the state LED is lit and breathes.
function isActive(vpnState) {
    return isConnected(vpnState) || isBusy(vpnState)
}

function isFailed(vpnState) {
    return vpnState === "failed"
}

// Asks the daemon to connect with the split-tunnel settings the user stored.
function connectWithSettings(client, settings) {
    client.sendConnectWithSplit(settings.whitelist, settings.games, settings.transport,
                                settings.splitDefaultRoute, settings.splitRules)
}
