.pragma library

// Number and time formatting shared by every screen.

function roundTo(value, decimals) {
    const factor = Math.pow(10, decimals)
    return (Math.round(value * factor) / factor).toFixed(decimals)
}

function positiveNumber(value) {
    const number = Number(value)
    return isFinite(number) && number > 0 ? number : 0
}

// The unit is chosen before rounding, so 1023.6 bytes read "1024 B", not "1.00 KB".
function bytes(n) {
    const units = ["B", "KB", "MB", "GB", "TB"]
    let value = positiveNumber(n)
    let unit = 0
    while (value >= 1024 && unit < units.length - 1) {
        value /= 1024
        ++unit
    }
    const decimals = unit === 0 ? 0 : value < 10 ? 2 : value < 100 ? 1 : 0
    return roundTo(value, decimals) + " " + units[unit]
}

function speed(bps) {
    let value = positiveNumber(bps)
    if (value < 1)
        return "0 KB/s"
    const units = ["B/s", "KB/s", "MB/s", "GB/s"]
    let unit = 0
    while (value >= 1024 && unit < units.length - 1) {
        value /= 1024
        ++unit
    }
    const decimals = unit === 0 ? 0 : value < 10 ? 1 : 0
    return roundTo(value, decimals) + " " + units[unit]
}

// Milliseconds since the epoch of an RFC 3339 date-time, or NaN. A time without an
// offset is read as local time.
function parseTimestamp(text) {
    const match = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})?$/
                  .exec(String(text).trim())
    if (!match)
        return NaN
    const field = index => Number(match[index])
    if (field(2) < 1 || field(2) > 12 || field(3) < 1 || field(3) > 31 || field(4) > 23
            || field(5) > 59 || field(6) > 60)
        return NaN
    const millis = match[7] ? Math.floor(Number(match[7]) * 1000) : 0
    const zone = match[8]
    if (!zone)
        return new Date(field(1), field(2) - 1, field(3), field(4), field(5), field(6), millis).getTime()
    let offsetMinutes = 0
    if (zone !== "Z" && zone !== "z") {
        const sign = zone[0] === "-" ? -1 : 1
        offsetMinutes = sign * (Number(zone.substr(1, 2)) * 60 + Number(zone.substr(4, 2)))
    }
    return Date.UTC(field(1), field(2) - 1, field(3), field(4), field(5), field(6), millis)
           - offsetMinutes * 60000
}

function twoDigits(n) {
    return n < 10 ? "0" + n : String(n)
}

function duration(sinceIso, nowMs) {
    if (!sinceIso)
        return "00:00"
    const start = parseTimestamp(sinceIso)
    if (isNaN(start))
        return "00:00"
    const now = nowMs === undefined ? Date.now() : Number(nowMs)
    const seconds = Math.max(0, Math.floor((now - start) / 1000))
    if (!isFinite(seconds))
        return "00:00"
    const hours = Math.floor(seconds / 3600)
    const minutes = Math.floor(seconds % 3600 / 60)
    const rest = twoDigits(minutes) + ":" + twoDigits(seconds % 60)
    return hours > 0 ? hours + ":" + rest : rest
}
