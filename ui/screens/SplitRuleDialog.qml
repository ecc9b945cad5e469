pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import com.tovivpn.controls
import "splitRules.js" as SplitRules

// The modal card that makes one rule: an application (typed or picked from the running
// ones) or a domain, and its route. A refused rule keeps the card open with its input.
FocusScope {
    id: dialog

    property bool open: false
    property string ruleType: "app"
    property string route: "vpn"
    property string value: ""
    property string appQuery: ""
    property Item focusBefore: null
    property Item lastFocusInside: null
    readonly property var words: appSettings.t
    // Reads `apps` itself, so a refresh re-evaluates the list as well as the query and rules.
    readonly property var availableApps: runningApps.apps,
        runningApps.excludeConfigured(runningApps.filtered(appQuery), appSettings.splitRules)
    readonly property bool canSubmit: valueInput.text.trim() !== ""

    signal cancelled()
    signal accepted(string type, string value, string route)

    function reset() {
        ruleType = "app"
        route = "vpn"
        valueInput.text = ""
        value = ""
        appSearch.text = ""
        appQuery = ""
    }

    function submit() {
        const text = valueInput.text.trim()
        if (text === "")
            return
        accepted(ruleType, text, route)
    }

    function chooseApp(app) {
        const exe = SplitRules.chosenExecutable(app)
        if (exe === "")
            return
        valueInput.text = exe
        value = exe
    }

    function chooseType(type) {
        ruleType = type
        valueInput.text = ""
        value = ""
        valueInput.forceActiveFocus()
    }

    objectName: "SplitRuleDialog"
    visible: open || card.opacity > 0

    onOpenChanged: {
        if (open) {
            focusBefore = Window.window ? Window.window.activeFocusItem : null
            runningApps.refresh()
            valueInput.forceActiveFocus()
        } else if (focusBefore) {
            focusBefore.forceActiveFocus()
            focusBefore = null
        }
    }

    // Tab and Shift+Tab go round inside the card: when focus steps out past one end, it
    // comes back in at the other, so the screen below is never reached.
    Connections {
        target: dialog.Window.window

        function onActiveFocusItemChanged() {
            const item = dialog.Window.window.activeFocusItem
            if (!dialog.open || !item)
                return
            if (dialog.isInside(item)) {
                dialog.lastFocusInside = item
                return
            }
            const from = dialog.lastFocusInside
            if (!from)
                return
            const forward = from.nextItemInFocusChain(true) === item
            let end = from
            for (let step = 0; step < 200; ++step) {
                const next = end.nextItemInFocusChain(!forward)
                if (!next || next === from || !dialog.isInside(next))
                    break
                end = next
            }
            end.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        }
    }

    function isInside(item) {
        for (let at = item; at; at = at.parent) {
            if (at === card)
                return true
        }
        return false
    }

    Keys.onEscapePressed: function(event) {
        if (dialog.open)
            dialog.cancelled()
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: colors.scrim
        opacity: dialog.open ? 1 : 0

        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
    }

    // The scrim swallows clicks and wheels; it does not close the dialog.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Rectangle {
        id: cardShape
        anchors.fill: card
        radius: card.radius
        color: "#000000"
        visible: false
    }

    Shadow {
        anchors.fill: card
        source: cardShape
        blur: 1.0
        verticalOffset: 12
        opacity: card.opacity * (appSettings.darkTheme ? 0.62 : 0.24)
        scale: card.scale
    }

    Rectangle {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: Math.min(362, dialog.width - 32)
        height: SplitRules.cardHeight(dialog.ruleType, dialog.height)
        radius: 16
        color: colors.sheet
        border.width: 0.5
        border.color: colors.sheetBorder
        opacity: dialog.open ? 1 : 0
        scale: dialog.open ? 1 : 0.96

        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

        // Clicks on the card stay on the card.
        MouseArea { anchors.fill: parent }

        Column {
            x: 16
            y: 16
            width: card.width - 32
            spacing: 12

            Item {
                width: parent.width
                height: 30

                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    text: dialog.words.splitAddTitle
                    color: colors.fg
                    elide: Text.ElideRight
                    font.family: appSettings.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            SegControl {
                objectName: "typeControl"
                width: parent.width
                stretch: true
                model: [
                    { label: dialog.words.splitApplication, value: "app" },
                    { label: dialog.words.splitDomain, value: "domain" },
                ]
                value: dialog.ruleType
                onChanged: function(value) { dialog.chooseType(value) }
            }

            Rectangle {
                width: parent.width
                height: 38
                radius: 10
                color: colors.btnSec
                border.width: valueInput.activeFocus ? 1 : 0.5
                border.color: valueInput.activeFocus ? colors.accent : colors.btnSecBorder

                TextInput {
                    id: valueInput
                    objectName: "valueInput"
                    x: 11
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 22
                    color: colors.fg
                    selectionColor: colors.accent
                    selectedTextColor: colors.accentText
                    selectByMouse: true
                    clip: true
                    font.family: appSettings.fontFamily
                    font.pixelSize: 12
                    activeFocusOnTab: true
                    onTextChanged: dialog.value = text
                    onAccepted: dialog.submit()

                    Accessible.role: Accessible.EditableText
                    Accessible.name: placeholder.text

                    Text {
                        id: placeholder
                        textFormat: Text.PlainText
                        objectName: "valuePlaceholder"
                        anchors.fill: parent
                        visible: valueInput.text === ""
                        // Program names look different on each system: game.exe, firefox-esr.
                        text: dialog.ruleType === "domain" ? dialog.words.splitDomainPlaceholder
                              : Qt.platform.os === "windows" ? dialog.words.splitApplicationPlaceholder
                              : dialog.words.splitApplicationPlaceholderLinux
                        color: colors.fg4
                        elide: Text.ElideRight
                        font: valueInput.font
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                visible: dialog.ruleType === "app"

                Item {
                    width: parent.width
                    height: 24

                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - refreshButton.width - 8
                        text: dialog.words.splitRunningApps
                        color: colors.fg
                        elide: Text.ElideRight
                        font.family: appSettings.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    IconButton {
                        id: refreshButton
                        objectName: "refreshButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "refresh-cw"
                        glyphSize: 14
                        accessibleName: dialog.words.splitRefreshApps
                        onClicked: runningApps.refresh()
                    }
                }

                SearchField {
                    id: appSearch
                    objectName: "appSearch"
                    width: parent.width
                    placeholder: dialog.words.splitSearchApps
                    onEdited: function(text) { dialog.appQuery = text }
                }

                Rectangle {
                    width: parent.width
                    height: SplitRules.appListHeight(card.height)
                    radius: 11
                    color: colors.btnSec
                    border.width: 0.5
                    border.color: colors.btnSecBorder
                    clip: true

                    ListView {
                        id: appList
                        objectName: "appList"
                        anchors.fill: parent
                        anchors.margins: 4
                        anchors.bottomMargin: 4 + partialNote.height
                        spacing: 2
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        visible: count > 0
                        model: dialog.availableApps

                        delegate: Rectangle {
                            id: appRow

                            required property var modelData
                            readonly property bool chosen: SplitRules.isChosen(appRow.modelData, valueInput.text)

                            width: appList.width
                            height: 46
                            radius: 9
                            color: appMouse.containsMouse || chosen ? colors.pressHover
                                                                    : Qt.rgba(colors.pressHover.r, colors.pressHover.g,
                                                                              colors.pressHover.b, 0)
                            activeFocusOnTab: true

                            Accessible.role: Accessible.ListItem
                            Accessible.name: (appRow.modelData.title || "") + ", " + (appRow.modelData.exe || "")
                            Accessible.selected: chosen
                            Accessible.focusable: true
                            Accessible.onPressAction: dialog.chooseApp(appRow.modelData)
                            Keys.onPressed: function(event) {
                                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                        || event.key === Qt.Key_Enter) {
                                    dialog.chooseApp(appRow.modelData)
                                    event.accepted = true
                                }
                            }

                            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 120 } }

                            Row {
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 9

                                Rectangle {
                                    width: 30
                                    height: 30
                                    radius: 8
                                    color: colors.module

                                    Image {
                                        anchors.fill: parent
                                        anchors.margins: 3
                                        visible: !!appRow.modelData.icon
                                        source: appRow.modelData.icon || ""
                                        fillMode: Image.PreserveAspectFit
                                        smooth: true
                                        asynchronous: true
                                    }

                                    Icon {
                                        anchors.centerIn: parent
                                        visible: !appRow.modelData.icon
                                        name: "app-window"
                                        size: 16
                                        color: colors.fg3
                                    }
                                }

                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: appRow.width - 39 - 16
                                    spacing: 1

                                    Text {
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: appRow.modelData.title || ""
                                        color: colors.fg
                                        elide: Text.ElideRight
                                        font.family: appSettings.fontFamily
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                    }

                                    Text {
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: appRow.modelData.exe || ""
                                        color: colors.fg4
                                        elide: Text.ElideMiddle
                                        font.family: appSettings.fontFamily
                                        font.pixelSize: 10
                                    }
                                }
                            }

                            MouseArea {
                                id: appMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dialog.chooseApp(appRow.modelData)
                            }

                            // Inside the row: the list clips what reaches past its edges.
                            FocusRing {
                                spread: -2
                                targetRadius: 9
                            }
                        }
                    }

                    FocusFollow { flickable: appList }

                    // Where the desktop shows no window list, say that more may run.
                    Text {
                        id: partialNote
                        textFormat: Text.PlainText
                        objectName: "appsPartial"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: visible ? implicitHeight : 0
                        visible: runningApps.partial && appList.count > 0
                        topPadding: 4
                        bottomPadding: 6
                        leftPadding: 12
                        rightPadding: 12
                        text: dialog.words.splitRunningAppsPartial
                        color: colors.fg4
                        wrapMode: Text.Wrap
                        font.family: appSettings.fontFamily
                        font.pixelSize: 11
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        textFormat: Text.PlainText
                        objectName: "appsEmpty"
                        anchors.centerIn: parent
                        width: parent.width - 24
                        visible: appList.count === 0
                        horizontalAlignment: Text.AlignHCenter
                        text: runningApps.partial ? dialog.words.splitRunningAppsPartial
                                                  : dialog.words.splitRunningAppsEmpty
                        color: colors.fg4
                        wrapMode: Text.Wrap
                        font.family: appSettings.fontFamily
                        font.pixelSize: 11
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Item {
                width: 1
                height: dialog.ruleType === "domain" ? 10 : 0
            }

            Column {
                width: parent.width
                spacing: 6

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: dialog.words.splitRoute
                    color: colors.fg2
                    font.family: appSettings.fontFamily
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                SegControl {
                    objectName: "routeControl"
                    width: parent.width
                    stretch: true
                    accessibleName: dialog.words.splitRoute
                    model: [
                        { label: dialog.words.splitVpn, value: "vpn" },
                        { label: dialog.words.splitDirect, value: "direct" },
                    ]
                    value: dialog.route
                    onChanged: function(value) { dialog.route = value }
                }
            }

            Item { width: 1; height: 2 }

            Row {
                width: parent.width
                height: 34
                spacing: 8

                PrimaryButton {
                    objectName: "cancelButton"
                    width: (parent.width - 8) / 2
                    height: parent.height
                    variant: "secondary"
                    text: dialog.words.cancel
                    onClicked: dialog.cancelled()
                }

                PrimaryButton {
                    objectName: "addButton"
                    width: (parent.width - 8) / 2
                    height: parent.height
                    variant: "primary"
                    text: dialog.words.splitAdd
                    enabled: dialog.canSubmit
                    onClicked: dialog.submit()
                }
            }
        }
    }
}
