import QtQuick
import QtTest
import "qrc:/qt/qml/com/tovivpn/screens/settingsText.js" as SettingsText

TestCase {
    name: "SettingsText"

    readonly property var words: ({
        updateAvailable: "Update available", updReadyTitle: "Ready to install",
        downloading: "Downloading", updReadyDesc: "The app will restart and update itself",
        updInstallingDesc: "It takes under a minute",
        updAvailDesc: "It downloads in the background and installs on restart",
        daemon: "Daemon", clientWord: "client"
    })

    function test_phase_data() {
        return [
            { tag: "applying", ready: true, updating: true, phase: "applying", busy: true, done: true },
            { tag: "ready", ready: true, updating: false, phase: "ready", busy: false, done: true },
            { tag: "downloading", ready: false, updating: true, phase: "downloading", busy: true, done: false },
            { tag: "available", ready: false, updating: false, phase: "available", busy: false, done: false },
        ]
    }

    function test_phase(data) {
        const phase = SettingsText.phase(data.ready, data.updating)
        compare(phase, data.phase)
        compare(SettingsText.isBusy(phase), data.busy)
        compare(SettingsText.isDone(phase), data.done)
    }

    function test_body_data() {
        return [
            { tag: "available with version", phase: "available", version: "2.4.0", progress: 0,
              body: "2.4.0  ·  It downloads in the background and installs on restart",
              title: "Update available", glyph: "arrow-down-to-line", fill: 0 },
            { tag: "available without version", phase: "available", version: "", progress: 0,
              body: "It downloads in the background and installs on restart",
              title: "Update available", glyph: "arrow-down-to-line", fill: 0 },
            { tag: "downloading", phase: "downloading", version: "2.4.0", progress: 42,
              body: "Downloading… 42%", title: "Update available", glyph: "arrow-down-to-line", fill: 0.42 },
            { tag: "progress above 100", phase: "downloading", version: "", progress: 140,
              body: "Downloading… 100%", title: "Update available", glyph: "arrow-down-to-line", fill: 1 },
            { tag: "progress below 0", phase: "downloading", version: "", progress: -3,
              body: "Downloading… 0%", title: "Update available", glyph: "arrow-down-to-line", fill: 0 },
            { tag: "ready", phase: "ready", version: "2.4.0", progress: 100,
              body: "The app will restart and update itself", title: "Ready to install", glyph: "check", fill: 1 },
            { tag: "applying", phase: "applying", version: "2.4.0", progress: 100,
              body: "It takes under a minute", title: "Ready to install", glyph: "loader-circle", fill: 1 },
        ]
    }

    function test_body(data) {
        compare(SettingsText.body(data.phase, words, data.version, data.progress), data.body)
        compare(SettingsText.title(data.phase, words), data.title)
        compare(SettingsText.glyph(data.phase), data.glyph)
        compare(SettingsText.fillFraction(data.phase, data.progress), data.fill)
    }

    function test_avatar_data() {
        return [
            { tag: "e-mail", email: "anna@example.com", text: "AN" },
            { tag: "one character", email: "a", text: "A" },
            { tag: "none", email: "", text: "—" },
            { tag: "undefined", email: undefined, text: "—" },
        ]
    }

    function test_avatar(data) {
        compare(SettingsText.avatarText(data.email), data.text)
    }

    function test_footer() {
        compare(SettingsText.footer(words, "", "1.0.0"), "Daemon v— · client v1.0.0")
        compare(SettingsText.footer(words, "0.9.3", "1.0.0"), "Daemon v0.9.3 · client v1.0.0")
    }
}
