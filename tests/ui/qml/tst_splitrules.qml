import QtQuick
import QtTest
import "qrc:/qt/qml/com/tovivpn/screens/splitRules.js" as SplitRules

TestCase {
    name: "SplitRules"

    readonly property var rules: [
        { id: "1", type: "app", value: "Steam.exe", route: "direct" },
        { id: "2", type: "domain", value: "example.com", route: "vpn" },
        { id: "3", type: "domain", value: "steampowered.com", route: "direct" },
    ]

    function ids(list) {
        return list.map(rule => rule.id).join(",")
    }

    function test_filter_data() {
        return [
            { tag: "empty query keeps all", query: "", ids: "1,2,3" },
            { tag: "blanks only keep all", query: "   ", ids: "1,2,3" },
            { tag: "blanks around", query: "  steam ", ids: "1,3" },
            { tag: "capitals", query: "STEAM", ids: "1,3" },
            { tag: "middle of value", query: "AMPLE.c", ids: "2" },
            { tag: "type not searched", query: "domain", ids: "" },
            { tag: "no match", query: "zzz", ids: "" },
        ]
    }

    function test_filter(data) {
        compare(ids(SplitRules.filterRules(rules, data.query)), data.ids)
    }

    function test_filterKeepsStoredOrder() {
        compare(ids(SplitRules.filterRules(rules, "e")), "1,2,3")
        compare(SplitRules.filterRules(undefined, "x"), [])
    }

    function test_cardHeight_data() {
        return [
            { tag: "app in a tall area", type: "app", layer: 700, card: 548, list: 176 },
            { tag: "domain in a tall area", type: "domain", layer: 700, card: 310, list: 76 },
            { tag: "app in the content area", type: "app", layer: 536, card: 504, list: 132 },
            { tag: "app in a short area", type: "app", layer: 400, card: 368, list: 76 },
        ]
    }

    function test_cardHeight(data) {
        const card = SplitRules.cardHeight(data.type, data.layer)
        compare(card, data.card)
        compare(SplitRules.appListHeight(card), data.list)
    }

    function test_chosenExecutable() {
        compare(SplitRules.chosenExecutable({ exe: "  game.exe " }), "game.exe")
        compare(SplitRules.chosenExecutable({ title: "No exe" }), "")
        compare(SplitRules.isChosen({ exe: "Game.exe" }, "game.EXE"), true)
        compare(SplitRules.isChosen({ exe: "" }, ""), false)
    }
}
