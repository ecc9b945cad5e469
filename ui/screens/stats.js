.pragma library
.import "format.js" as Format

// Texts and chart geometry of the statistics screen, kept apart so they can be tested.

const plotHeight = 104
const cellGap = 7
const minimumBar = 4
const dayMs = 86400000

function isRussian(lang) {
    return lang === "ru"
}

function twoDigits(n) {
    return n < 10 ? "0" + n : String(n)
}

function wholeSeconds(seconds) {
    const value = Math.floor(Number(seconds))
    return isFinite(value) && value > 0 ? value : 0
}

// "3 h 02 m" with hours, "44 m" without.
function shortDuration(seconds, lang) {
    const s = wholeSeconds(seconds)
    const hours = Math.floor(s / 3600)
    const minutes = Math.floor(s % 3600 / 60)
    const minuteUnit = isRussian(lang) ? " м" : " m"
    if (hours > 0)
        return hours + (isRussian(lang) ? " ч " : " h ") + twoDigits(minutes) + minuteUnit
    return minutes + minuteUnit
}

// Always with the hours and unpadded minutes: "0 h 0 m".
function weekHours(seconds, lang) {
    const s = wholeSeconds(seconds)
    const hours = Math.floor(s / 3600)
    const minutes = Math.floor(s % 3600 / 60)
    return isRussian(lang) ? hours + " ч " + minutes + " м" : hours + " h " + minutes + " m"
}

// The short weekday name of a JavaScript day number (0 is Sunday) in the language.
function weekdayName(day, lang) {
    // 1 is the short form of the locale's day names.
    return Qt.locale(isRussian(lang) ? "ru_RU" : "en_US").dayName(day, 1)
}

function capitalised(text) {
    return text.length > 0 ? text.charAt(0).toUpperCase() + text.slice(1) : text
}

function sameDate(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth()
           && a.getDate() === b.getDate()
}

// "Today 14:05", "Yesterday 23:50", "Mon 09:12"; "—" for a start that cannot be read.
function sessionStart(timestamp, nowMs, lang, t) {
    const startMs = Format.parseTimestamp(timestamp)
    if (isNaN(startMs))
        return "—"
    const start = new Date(startMs)
    let day
    if (sameDate(start, new Date(nowMs)))
        day = t.todayCap
    else if (sameDate(start, new Date(nowMs - dayMs)))
        day = t.yesterdayWord
    else
        day = capitalised(weekdayName(start.getDay(), lang))
    return day + " " + twoDigits(start.getHours()) + ":" + twoDigits(start.getMinutes())
}

// A day's label: its date read at noon, so no time zone moves it to another weekday.
function dayLabel(dateText, lang) {
    const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(dateText))
    if (!match)
        return ""
    const noon = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12, 0, 0)
    return weekdayName(noon.getDay(), lang)
}

function dayTotal(day) {
    return Format.positiveNumber(day ? day.down : 0) + Format.positiveNumber(day ? day.up : 0)
}

function maxTotal(days) {
    let largest = 1
    for (let i = 0; i < (days ? days.length : 0); ++i)
        largest = Math.max(largest, dayTotal(days[i]))
    return largest
}

// A trickle still shows as a 4 px bar; a day without traffic draws nothing.
function barHeight(total, largest) {
    if (!(total > 0))
        return 0
    return Math.max(minimumBar, (plotHeight - minimumBar) * total / Math.max(1, largest))
}

function cellWidth(plotWidth) {
    return Math.max(0, (plotWidth - 6 * cellGap) / 7)
}

function cellX(index, plotWidth) {
    return index * (cellWidth(plotWidth) + cellGap)
}

function barWidth(plotWidth) {
    return Math.min(30, cellWidth(plotWidth))
}

// The tip stands over its bar's cell but never leaves the plot.
function tipX(index, tipWidth, plotWidth) {
    const centre = cellX(index, plotWidth) + cellWidth(plotWidth) / 2
    return Math.max(0, Math.min(centre - tipWidth / 2, plotWidth - tipWidth))
}

// 6 px above the bar's top, never above the plot; 3 px lower while hidden.
function tipY(height, tipHeight, shown) {
    return Math.max(0, plotHeight - height - 6 - tipHeight) + (shown ? 0 : 3)
}

function tipText(day, isToday, t) {
    const text = Format.bytes(dayTotal(day))
    return isToday ? text + " · " + t.todayWord : text
}

function pingIsGood(ms) {
    return ms >= 0 && ms < 60
}

function pingText(ms, lang) {
    if (!(ms >= 0))
        return "—"
    return Math.floor(ms) + (isRussian(lang) ? " мс" : " ms")
}

// The finished sessions listed under the live row: three while it shows, else four.
function historyRows(sessions, liveVisible) {
    return (sessions || []).slice(0, liveVisible ? 3 : 4)
}

function liveSeconds(connectedSince, nowMs) {
    const startMs = Format.parseTimestamp(connectedSince)
    if (isNaN(startMs))
        return 0
    return Math.max(0, (nowMs - startMs) / 1000)
}
