.pragma library
.import "format.js" as Format
.import "../controls/vpnstate.js" as VpnState

// What the home screen shows for a VPN state: the dial's state, its status line and the
// text under it, and the metric rows' values. Pure functions of the client's values.

// A connect attempt that failed without the daemon giving up: its sentence goes under
// the dial in red while the tunnel is idle.
function isErrored(vpnState, errorText) {
    return !VpnState.isActive(vpnState) && !!errorText
}

function dialState(vpnState) {
    return VpnState.isConnected(vpnState) ? "connected" : VpnState.isBusy(vpnState) ? "connecting" : "idle"
}

function statusText(vpnState, attempt, t) {
    switch (vpnState) {
    case "connected": return t.statusProtected
    case "connecting": return t.statusConnecting
    case "reconnecting": return t.statusReconnecting + " · #" + attempt
    }
    return t.statusNotConnected
}

function timerText(vpnState, errorText, connectedSince, nowMs, t) {
    if (VpnState.isConnected(vpnState))
        return Format.duration(connectedSince, nowMs)
    if (VpnState.isBusy(vpnState))
        return t.clickToCancel
    if (isErrored(vpnState, errorText))
        return errorText
    return t.clickToConnect
}

// Everything the dial is given, from the client's values (`c`: vpnState, attempt,
// errorText, connectedSince) at `nowMs`, worded from the string table `t`.
function dial(c, nowMs, t) {
    return {
        dialState: dialState(c.vpnState),
        statusText: statusText(c.vpnState, c.attempt, t),
        hintMode: !VpnState.isConnected(c.vpnState),
        hintAlert: isErrored(c.vpnState, c.errorText),
        timerText: timerText(c.vpnState, c.errorText, c.connectedSince, nowMs, t),
    }
}

// The metric rows' texts; a dash wherever there is no data, so the rows never reflow.
function readouts(c, nowMs) {
    if (!VpnState.isConnected(c.vpnState))
        return { session: "—", downSpeed: "—", upSpeed: "", down: "—", up: "" }
    return {
        session: Format.duration(c.connectedSince, nowMs),
        downSpeed: "↓" + Format.speed(c.downSpeed),
        upSpeed: "↑" + Format.speed(c.upSpeed),
        down: "↓" + Format.bytes(c.down),
        up: "↑" + Format.bytes(c.up),
    }
}

// The daemon names its fallback transport "reality…"; the traffic row says so.
function onFallback(vpnState, transport) {
    return VpnState.isConnected(vpnState) && String(transport || "").indexOf("reality") === 0
}

// The sheen's brightness along its quarter of the ring, every 10°: a fast rise to a
// peak a third of the way and a long fade, as light sliding along metal.
function sheenStops() {
    const stops = []
    for (let degrees = 0; degrees <= 90; degrees += 10) {
        const k = 1 - Math.abs(2 * Math.sin(degrees * Math.PI / 180) - 1)
        stops.push({ position: degrees / 360, k: Math.max(0, k) })
    }
    stops.push({ position: 1.0, k: stops[stops.length - 1].k })
    return stops
}
