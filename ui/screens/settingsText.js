.pragma library

// Phases and texts of the update card, the account row and the versions footer.

function phase(updateReady, isUpdating) {
    if (updateReady && isUpdating)
        return "applying"
    if (updateReady)
        return "ready"
    if (isUpdating)
        return "downloading"
    return "available"
}

function isBusy(phase) {
    return phase === "downloading" || phase === "applying"
}

function isDone(phase) {
    return phase === "ready" || phase === "applying"
}

// A progress report outside 0–100 is shown clamped, in the text as on the bar.
function clampedProgress(progress) {
    const value = Math.round(Number(progress))
    return isFinite(value) ? Math.max(0, Math.min(100, value)) : 0
}

function title(phase, t) {
    return isDone(phase) ? t.updReadyTitle : t.updateAvailable
}

function body(phase, t, version, progress) {
    switch (phase) {
    case "downloading": return t.downloading + "… " + clampedProgress(progress) + "%"
    case "ready": return t.updReadyDesc
    case "applying": return t.updInstallingDesc
    }
    return version ? version + "  ·  " + t.updAvailDesc : t.updAvailDesc
}

function glyph(phase) {
    return phase === "ready" ? "check" : phase === "applying" ? "loader-circle" : "arrow-down-to-line"
}

function fillFraction(phase, progress) {
    if (phase === "available")
        return 0
    if (phase === "downloading")
        return clampedProgress(progress) / 100
    return 1
}

// The first two characters of the e-mail in capitals, or a dash when there is none.
function avatarText(email) {
    const text = String(email || "")
    return text === "" ? "—" : text.substr(0, 2).toUpperCase()
}

function footer(t, daemonVersion, clientVersion) {
    return t.daemon + " v" + (daemonVersion ? daemonVersion : "—") + " · " + t.clientWord + " v"
           + clientVersion
}
