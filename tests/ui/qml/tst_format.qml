import QtQuick
import QtTest
import "qrc:/qt/qml/com/tovivpn/screens/format.js" as Format
import "qrc:/qt/qml/com/tovivpn/screens/Geo.js" as Geo
import "qrc:/qt/qml/com/tovivpn/screens/node.js" as Node

TestCase {
    name: "Format"

    function test_bytes_data() {
        return [
            { tag: "missing", n: undefined, text: "0 B" },
            { tag: "zero", n: 0, text: "0 B" },
            { tag: "negative", n: -5, text: "0 B" },
            { tag: "not a number", n: "abc", text: "0 B" },
            { tag: "infinite", n: Infinity, text: "0 B" },
            { tag: "bytes", n: 1000, text: "1000 B" },
            { tag: "rounds after the unit is chosen", n: 1023.6, text: "1024 B" },
            { tag: "one kilobyte", n: 1024, text: "1.00 KB" },
            { tag: "two decimals below 10", n: 1536, text: "1.50 KB" },
            { tag: "ten thousand", n: 10000, text: "9.77 KB" },
            { tag: "one decimal below 100", n: 50 * 1024 + 512, text: "50.5 KB" },
            { tag: "none from 100", n: 356 * 1024 + 300, text: "356 KB" },
            { tag: "megabytes", n: 5.5 * 1024 * 1024, text: "5.50 MB" },
            { tag: "gigabytes", n: 2 * Math.pow(1024, 3), text: "2.00 GB" },
            { tag: "stops at terabytes", n: 2048 * Math.pow(1024, 4), text: "2048 TB" },
        ]
    }

    function test_bytes(data) {
        compare(Format.bytes(data.n), data.text)
    }

    function test_speed_data() {
        return [
            { tag: "missing", bps: undefined, text: "0 KB/s" },
            { tag: "below one", bps: 0.5, text: "0 KB/s" },
            { tag: "negative", bps: -100, text: "0 KB/s" },
            { tag: "bytes per second", bps: 1000, text: "1000 B/s" },
            { tag: "one decimal below 10", bps: 1.4 * 1024 * 1024, text: "1.4 MB/s" },
            { tag: "none from 10", bps: 356 * 1024, text: "356 KB/s" },
            { tag: "rounds after the unit is chosen", bps: 1023.7, text: "1024 B/s" },
            { tag: "stops at gigabytes", bps: 4096 * Math.pow(1024, 3), text: "4096 GB/s" },
        ]
    }

    function test_speed(data) {
        compare(Format.speed(data.bps), data.text)
    }

    function test_duration_data() {
        const start = Date.UTC(2026, 0, 10, 12, 0, 0)
        return [
            { tag: "empty", since: "", now: start, text: "00:00" },
            { tag: "unparsable", since: "yesterday", now: start, text: "00:00" },
            { tag: "impossible month", since: "2026-13-10T12:00:00Z", now: start, text: "00:00" },
            { tag: "59 seconds", since: "2026-01-10T12:00:00Z", now: start + 59999, text: "00:59" },
            { tag: "minutes", since: "2026-01-10T12:00:00Z", now: start + 754000, text: "12:34" },
            { tag: "hours unpadded", since: "2026-01-10T12:00:00Z", now: start + 3725000, text: "1:02:05" },
            { tag: "many hours", since: "2026-01-10T12:00:00Z", now: start + 100 * 3600000, text: "100:00:00" },
            { tag: "start in the future", since: "2026-01-10T12:00:10Z", now: start, text: "00:00" },
            { tag: "offset", since: "2026-01-10T15:00:00+03:00", now: start + 5000, text: "00:05" },
            { tag: "fraction and lower case", since: "2026-01-10t11:59:58.750z", now: start, text: "00:01" },
        ]
    }

    function test_duration(data) {
        compare(Format.duration(data.since, data.now), data.text)
    }

    function test_host_data() {
        return [
            { tag: "empty", endpoint: "", host: "" },
            { tag: "missing", endpoint: undefined, host: "" },
            { tag: "host and port", endpoint: "127.0.0.1:443", host: "127.0.0.1" },
            { tag: "no colon", endpoint: "127.0.0.1", host: "127.0.0.1" },
            { tag: "only colon first", endpoint: ":443", host: ":443" },
            { tag: "cuts at the last colon", endpoint: "::1:443", host: "::1" },
            { tag: "empty port", endpoint: "node:", host: "node" },
        ]
    }

    function test_host(data) {
        compare(Geo.host(data.endpoint), data.host)
    }

    function test_location_data() {
        return [
            { tag: "known, Russian", endpoint: Node.host + ":443", lang: "ru", city: "Амстердам", country: "Нидерланды", cc: "NL" },
            { tag: "known, English", endpoint: Node.host + ":443", lang: "en", city: "Amsterdam", country: "Netherlands", cc: "NL" },
            { tag: "other language", endpoint: Node.host + ":443", lang: "de", city: "Amsterdam", country: "Netherlands", cc: "NL" },
            { tag: "unknown host", endpoint: "192.0.2.7:443", lang: "ru", city: "192.0.2.7", country: "", cc: "•" },
            { tag: "inherited name", endpoint: "constructor:1", lang: "en", city: "constructor", country: "", cc: "•" },
            { tag: "empty", endpoint: "", lang: "en", city: "", country: "", cc: "•" },
        ]
    }

    function test_location(data) {
        compare(Geo.city(data.endpoint, data.lang), data.city)
        compare(Geo.country(data.endpoint, data.lang), data.country)
        compare(Geo.cc(data.endpoint), data.cc)
    }
}
