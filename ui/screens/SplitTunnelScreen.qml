pragma ComponentBehavior: Bound
import QtQuick
import com.tovivpn.controls
import "splitRules.js" as SplitRules

// The split tunnelling rules: the default route, and a searchable list of applications
// and domains sent through the tunnel or around it. Changes apply to the next connection.
Item {
    id: screen

    property bool addOpen: false
    property string query: ""
    readonly property var words: appSettings.t
    readonly property var filteredRules: SplitRules.filterRules(appSettings.splitRules, query)
    readonly property var routes: [
        { label: words.splitVpn, value: "vpn" },
        { label: words.splitDirect, value: "direct" },
    ]

    signal backRequested()

    function openDialog() {
        dialog.reset()
        addOpen = true
    }

    objectName: "SplitTunnelScreen"

    Flickable {
        id: flick
        objectName: "scrollView"
        // The view reaches past the column by a focus ring's spread, so its clip leaves
        // the rings of the controls along the column's edges whole.
        readonly property real ringRoom: 4

        anchors.fill: parent
        anchors.leftMargin: 20 - ringRoom
        anchors.rightMargin: 20 - ringRoom
        anchors.topMargin: 14 - ringRoom
        anchors.bottomMargin: 10
        clip: true
        interactive: !dialog.visible
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column.height + ringRoom + 18

        Column {
            id: column
            x: flick.ringRoom
            y: flick.ringRoom
            width: flick.width - 2 * flick.ringRoom

            Rise {
                width: parent.width
                delay: 20

                Row {
                    height: 30
                    spacing: 8

                    IconButton {
                        objectName: "backButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "chevron-left"
                        accessibleName: screen.words.settings
                        onClicked: screen.backRequested()
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: column.width - 36
                        text: screen.words.splitTunnel
                        color: colors.fg
                        elide: Text.ElideRight
                        font.family: appSettings.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Bold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }
            }

            Rise {
                width: parent.width
                delay: 55

                Item { width: 1; height: 16 }

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: screen.words.splitDefault
                    color: colors.fg
                    font.family: appSettings.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: screen.words.splitDefaultDesc
                    color: colors.fg4
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    font.family: appSettings.fontFamily
                    font.pixelSize: 11
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item { width: 1; height: 9 }

                SegControl {
                    objectName: "defaultRouteControl"
                    width: parent.width
                    stretch: true
                    accessibleName: screen.words.splitDefault
                    model: screen.routes
                    value: appSettings.splitDefaultRoute
                    onChanged: function(value) { appSettings.setSplitDefaultRoute(value) }
                }
            }

            Rise {
                width: parent.width
                delay: 90

                Item { width: 1; height: 18 }

                Item {
                    width: parent.width
                    height: 30

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        Text {
                            textFormat: Text.PlainText
                            anchors.baseline: count.baseline
                            text: screen.words.splitRules
                            color: colors.fg
                            font.family: appSettings.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Text {
                            id: count
                            textFormat: Text.PlainText
                            objectName: "ruleCount"
                            text: "(" + appSettings.splitRuleCount + ")"
                            color: colors.fg4
                            font.family: appSettings.fontFamily
                            font.pixelSize: 12
                        }
                    }

                    PrimaryButton {
                        objectName: "addRuleButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        small: true
                        variant: "secondary"
                        icon: "plus"
                        text: screen.words.splitAdd
                        onClicked: screen.openDialog()
                    }
                }

                Item { width: 1; height: 9; visible: search.visible }

                SearchField {
                    id: search
                    objectName: "ruleSearch"
                    width: parent.width
                    visible: appSettings.splitRuleCount > 0
                    placeholder: screen.words.splitSearch
                    onEdited: function(text) { screen.query = text }
                }
            }

            Rise {
                width: parent.width
                delay: 120

                Item { width: 1; height: 10 }

                Module {
                    objectName: "ruleList"
                    width: parent.width
                    visible: screen.filteredRules.length > 0

                    Repeater {
                        model: screen.filteredRules

                        ModuleRow {
                            id: ruleRow

                            required property var modelData
                            readonly property var rule: modelData

                            objectName: "rule-" + rule.value
                            stacked: true
                            sepInset: 14
                            icon: rule.type === "domain" ? "globe" : "container"
                            title: rule.value
                            desc: rule.type === "domain" ? screen.words.splitDomain
                                                         : screen.words.splitApplication

                            Item {
                                width: parent.width
                                height: 28

                                SegControl {
                                    objectName: "routeControl"
                                    // The whole slot up to the remove button; the segments keep
                                    // their own widths inside it.
                                    width: parent.width - removeButton.width - 6
                                    height: parent.height
                                    accessibleName: ruleRow.rule.value
                                    model: screen.routes
                                    value: ruleRow.rule.route
                                    onChanged: function(value) { appSettings.setSplitRuleRoute(ruleRow.rule.id, value) }
                                }

                                IconButton {
                                    id: removeButton
                                    objectName: "removeButton"
                                    anchors.right: parent.right
                                    icon: "x"
                                    glyphSize: 14
                                    hoverColor: colors.dangerTint
                                    hoverGlyphColor: colors.danger
                                    accessibleName: screen.words.splitRules + ": " + ruleRow.rule.value + " ×"
                                    onClicked: appSettings.removeSplitRule(ruleRow.rule.id)
                                }
                            }
                        }
                    }
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "emptyText"
                    width: parent.width
                    visible: appSettings.splitRuleCount === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.words.splitEmpty
                    color: colors.fg4
                    wrapMode: Text.Wrap
                    font.family: appSettings.fontFamily
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    textFormat: Text.PlainText
                    objectName: "noResultsText"
                    width: parent.width
                    visible: appSettings.splitRuleCount > 0 && screen.filteredRules.length === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.words.splitNoResults
                    color: colors.fg4
                    font.family: appSettings.fontFamily
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    FocusFollow { flickable: flick }

    SplitRuleDialog {
        id: dialog
        anchors.fill: parent
        open: screen.addOpen
        onCancelled: screen.addOpen = false
        onAccepted: function(type, value, route) {
            if (appSettings.addSplitRule(type, value, route))
                screen.addOpen = false
        }
    }
}
