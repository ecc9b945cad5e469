.pragma library
.import "format.js" as Format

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
    const connected = c.vpnState === "connected"
    return {
        session: connected ? Format.duration(c.connectedSince, nowMs) : "—",
        speed: connected ? "↓" + Format.speed(c.downSpeed) : "—",
        ping: pingText(pingMs, language),
    }
}

// The one action button: what it says, how it looks, and whether it disconnects.
function action(vpnState, t) {
    if (vpnState === "connected")
        return { variant: "danger-ghost", text: t.disconnect, disconnects: true }
    if (vpnState === "connecting" || vpnState === "reconnecting")
        return { variant: "secondary", text: t.cancel, disconnects: true }
    return { variant: "secondary", text: t.connect, disconnects: false }
}

// A state LED's opacity at a wall-clock time: 1 → 0.45 → 1 in 800 ms halves, eased in
// and out along a sine. Read from the wall clock, every LED on screen breathes in phase
// however late its window came up.
function ledOpacity(ms) {
    const phase = (((ms % 1600) + 1600) % 1600) / 800
    const half = phase <= 1 ? phase : 2 - phase
    const eased = (1 - Math.cos(Math.PI * half)) / 2
    return 1 - 0.55 * eased
}
