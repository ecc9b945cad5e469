import QtQuick
import QtTest
import "qrc:/qt/qml/com/tovivpn/screens/stats.js" as Stats

TestCase {
    name: "StatsText"

    readonly property var words: ({ todayCap: "Today", yesterdayWord: "Yesterday", todayWord: "today" })
    readonly property var wordsRu: ({ todayCap: "Сегодня", yesterdayWord: "Вчера", todayWord: "сегодня" })

    function test_shortDuration_data() {
        return [
            { tag: "59 min en", seconds: 59 * 60, lang: "en", text: "59 m" },
            { tag: "59 min ru", seconds: 59 * 60, lang: "ru", text: "59 м" },
            { tag: "61 min en", seconds: 61 * 60, lang: "en", text: "1 h 01 m" },
            { tag: "61 min ru", seconds: 61 * 60, lang: "ru", text: "1 ч 01 м" },
            { tag: "3 h 02 min", seconds: 3 * 3600 + 2 * 60 + 59, lang: "en", text: "3 h 02 m" },
            { tag: "zero", seconds: 0, lang: "en", text: "0 m" },
            { tag: "seconds only", seconds: 59, lang: "ru", text: "0 м" },
            { tag: "negative", seconds: -30, lang: "en", text: "0 m" },
            { tag: "not a number", seconds: undefined, lang: "en", text: "0 m" },
        ]
    }

    function test_shortDuration(data) {
        compare(Stats.shortDuration(data.seconds, data.lang), data.text)
    }

    function test_weekHours_data() {
        return [
            { tag: "zero en", seconds: 0, lang: "en", text: "0 h 0 m" },
            { tag: "zero ru", seconds: 0, lang: "ru", text: "0 ч 0 м" },
            { tag: "minutes unpadded", seconds: 3600 + 5 * 60, lang: "en", text: "1 h 5 m" },
            { tag: "many hours ru", seconds: 27 * 3600 + 42 * 60, lang: "ru", text: "27 ч 42 м" },
        ]
    }

    function test_weekHours(data) {
        compare(Stats.weekHours(data.seconds, data.lang), data.text)
    }

    // Local times throughout, so the table holds in any time zone.
    function test_sessionStart_data() {
        const now = new Date(2026, 11, 12, 10, 0, 0).getTime() // Saturday
        return [
            { tag: "today en", start: "2026-12-12T08:05:00", now: now, lang: "en", text: "Today 08:05" },
            { tag: "today ru", start: "2026-12-12T08:05:00", now: now, lang: "ru", text: "Сегодня 08:05" },
            { tag: "yesterday 23:50 en", start: "2026-12-11T23:50:00", now: now, lang: "en", text: "Yesterday 23:50" },
            { tag: "yesterday 23:50 ru", start: "2026-12-11T23:50:00", now: now, lang: "ru", text: "Вчера 23:50" },
            { tag: "three days back en", start: "2026-12-09T07:30:00", now: now, lang: "en", text: "Wed 07:30" },
            { tag: "three days back ru", start: "2026-12-09T07:30:00", now: now, lang: "ru", text: "Ср 07:30" },
            { tag: "just after midnight", start: "2026-12-12T00:00:00",
              now: new Date(2026, 11, 12, 0, 1, 0).getTime(), lang: "en", text: "Today 00:00" },
            { tag: "unparsable", start: "yesterday", now: now, lang: "en", text: "—" },
            { tag: "empty", start: "", now: now, lang: "ru", text: "—" },
        ]
    }

    function test_sessionStart(data) {
        compare(Stats.sessionStart(data.start, data.now, data.lang, data.lang === "ru" ? wordsRu : words), data.text)
    }

    function test_dayLabel_data() {
        return [
            { tag: "Monday en", date: "2026-12-07", lang: "en", text: "Mon" },
            { tag: "Sunday ru", date: "2026-12-13", lang: "ru", text: "вс" },
            { tag: "broken", date: "07.12.2026", lang: "en", text: "" },
        ]
    }

    function test_dayLabel(data) {
        compare(Stats.dayLabel(data.date, data.lang), data.text)
    }

    function test_barHeight_data() {
        return [
            { tag: "highest fills the plot", total: 500, largest: 500, height: 100 },
            { tag: "half", total: 250, largest: 500, height: 50 },
            { tag: "trickle keeps 4 px", total: 1, largest: 5e9, height: 4 },
            { tag: "zero draws nothing", total: 0, largest: 500, height: 0 },
            { tag: "all days zero", total: 0, largest: 1, height: 0 },
        ]
    }

    function test_barHeight(data) {
        compare(Stats.barHeight(data.total, data.largest), data.height)
    }

    function test_maxTotal() {
        compare(Stats.maxTotal([{ down: 0, up: 0 }, { down: 0, up: 0 }]), 1)
        compare(Stats.maxTotal([{ down: 300, up: 200 }, { down: 100, up: 1 }, {}]), 500)
    }

    // Plot 324 px wide (the window's): cells of 40.29 px, 7 px apart.
    function test_tipPosition_data() {
        return [
            { tag: "oldest bar clamps left", index: 0, tipWidth: 80, x: 0 },
            { tag: "today clamps right", index: 6, tipWidth: 80, x: 324 - 80 },
            { tag: "middle stays centred", index: 3, tipWidth: 60, x: 3 * (282 / 7 + 7) + 282 / 14 - 30 },
            { tag: "wider than the plot", index: 3, tipWidth: 400, x: 0 },
        ]
    }

    function test_tipPosition(data) {
        fuzzyCompare(Stats.tipX(data.index, data.tipWidth, 324), data.x, 0.001)
    }

    function test_tipHeight() {
        compare(Stats.tipY(40, 20, true), 104 - 40 - 6 - 20)
        compare(Stats.tipY(40, 20, false), 104 - 40 - 6 - 20 + 3)
        compare(Stats.tipY(100, 20, true), 0)
        compare(Stats.tipY(100, 20, false), 3)
    }

    function test_tipText() {
        compare(Stats.tipText({ down: 1024, up: 512 }, false, words), "1.50 KB")
        compare(Stats.tipText({ down: 1024, up: 512 }, true, words), "1.50 KB · today")
    }

    function test_ping_data() {
        return [
            { tag: "59 ms", ms: 59, good: true, en: "59 ms", ru: "59 мс" },
            { tag: "60 ms", ms: 60, good: false, en: "60 ms", ru: "60 мс" },
            { tag: "0 ms", ms: 0, good: true, en: "0 ms", ru: "0 мс" },
            { tag: "no samples", ms: -1, good: false, en: "—", ru: "—" },
        ]
    }

    function test_ping(data) {
        compare(Stats.pingIsGood(data.ms), data.good)
        compare(Stats.pingText(data.ms, "en"), data.en)
        compare(Stats.pingText(data.ms, "ru"), data.ru)
    }

    function test_historyRows() {
        const sessions = [1, 2, 3, 4]
        compare(Stats.historyRows(sessions, true), [1, 2, 3])
        compare(Stats.historyRows(sessions, false), [1, 2, 3, 4])
        compare(Stats.historyRows([1], true), [1])
        compare(Stats.historyRows(undefined, false), [])
    }

    function test_liveSeconds() {
        const start = new Date(2026, 11, 12, 9, 0, 0).getTime()
        compare(Stats.liveSeconds("2026-12-12T09:00:00", start + 61000), 61)
        compare(Stats.liveSeconds("2026-12-12T09:00:00", start - 5000), 0)
        compare(Stats.liveSeconds("", start), 0)
    }
}
