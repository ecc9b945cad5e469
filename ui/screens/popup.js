.pragma library
.import "format.js" as Format
.import "../controls/vpnstate.js" as VpnState

// The tray popup's placement beside the tray icon and the words and readings it shows.

const width = 340
const height = 212
const margin = 8
const gap = 12

// Where the popup's window goes for a tray anchor on a desktop whose free area (without
// taskbars) is `availableWidth` × `availableHeight`: centred on the anchor and kept 8 px
// inside the edges, above the anchor when it fits there, else below it (a taskbar at the
// top), and pulled up when it would run past the bottom.
function place(anchorX, anchorY, availableWidth, availableHeight) {
    const x = Math.min(Math.max(margin, anchorX - width / 2), availableWidth - width - margin)
    let y = anchorY - height - gap
    if (!(y > margin))
        y = anchorY + gap
    if (y + height > availableHeight - margin)
        y = availableHeight - height - margin
    return { x: x, y: y }
}

// The header's state word; the popup shows no attempt number.
function stateWord(vpnState, t) {
    switch (vpnState) {
    case "connected": return t.statusProtected
    case "connecting": return t.statusConnecting
    case "reconnecting": return t.statusReconnecting
    case "failed": return t.connectionFailed
    }
    return t.statusNotConnected
}

function pingText(pingMs, language) {
    if (!(pingMs >= 0))
        return "—"
    return Math.round(pingMs) + (language === "ru" ? " мс" : " ms")
}

// The three readout cells. The ping is shown whenever the prober has one, also while
// disconnected.
function readouts(c, nowMs, pingMs, language) {
    const connected = VpnState.isConnected(c.vpnState)
    return {
        session: connected ? Format.duration(c.connectedSince, nowMs) : "—",
        speed: connected ? "↓" + Format.speed(c.downSpeed) : "—",
        ping: pingText(pingMs, language),
    }
}

// The one action button: what it says, how it looks, and whether it disconnects.
function action(vpnState, t) {
    if (VpnState.isConnected(vpnState))
        return { variant: "danger-ghost", text: t.disconnect, disconnects: true }
    if (VpnState.isBusy(vpnState))
        return { variant: "secondary", text: t.cancel, disconnects: true }
    return { variant: "secondary", text: t.connect, disconnects: false }
}
