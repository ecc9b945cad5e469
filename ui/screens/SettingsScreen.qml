import QtQuick
import QtQuick.Window
import com.tovivpn.controls
import "settingsText.js" as SettingsText

// Every choice of the program in four groups, under an update card while one is on
// offer. Each control shows the backend's value and only asks for a change.
Item {
    id: screen

    property string diagPath: ""
    property bool frozen: false
    readonly property bool scrolled: flick.contentY > 2
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
    readonly property var words: appSettings.t
    readonly property bool updateShown: pipeClient.updateAvailable || pipeClient.isUpdating
                                        || pipeClient.updateReady

    signal logoutRequested()
    signal splitTunnelRequested()

    objectName: "SettingsScreen"

    Connections {
        target: pipeClient

        function onDiagReady(destPath) {
            screen.diagPath = destPath
        }
    }

    Flickable {
        id: flick
        objectName: "scrollView"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        clip: true
        interactive: !screen.frozen
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column.height + 18

        Column {
            id: column
            width: flick.width

            Rise {
                width: parent.width
                delay: 20

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: screen.words.settings
                    color: colors.fg
                    elide: Text.ElideRight
                    font.family: appSettings.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            Rise {
                width: parent.width
                delay: 50
                visible: screen.updateShown

                Item { width: 1; height: 14 }

                UpdateCard {
                    objectName: "updateCard"
                    width: parent.width
                    animating: screen.updateShown && screen.shown
                    onInstallRequested: pipeClient.sendInstallUpdate()
                    onApplyRequested: pipeClient.sendApplyUpdate()
                }
            }

            Rise {
                width: parent.width
                delay: 90

                Item { width: 1; height: 18 }

                GroupLabel {
                    width: parent.width
                    text: screen.words.groupProtection
                }

                Module {
                    width: parent.width

                    ModuleRow {
                        stacked: true
                        sepInset: 14
                        title: screen.words.killSwitch
                        desc: screen.words.killSwitchDesc

                        SegControl {
                            objectName: "killSwitchControl"
                            width: parent.width
                            stretch: true
                            accessibleName: screen.words.killSwitch
                            model: [
                                { label: screen.words.ksOff, value: "never" },
                                { label: screen.words.ksOnConnect, value: "on_connect" },
                                { label: screen.words.ksAlways, value: "always" },
                            ]
                            value: pipeClient.killSwitchMode
                            onChanged: function(value) { pipeClient.sendSetKillSwitchMode(value) }
                        }
                    }

                    ModuleRow {
                        stacked: true
                        sepInset: 14
                        title: screen.words.transport
                        desc: appSettings.transport === "reality" ? screen.words.protoDescReality
                                                                  : screen.words.protoDescWg

                        SegControl {
                            objectName: "transportControl"
                            width: parent.width
                            stretch: true
                            accessibleName: screen.words.transport
                            model: [
                                { label: screen.words.transportWireguard, value: "tls" },
                                { label: screen.words.transportReality, value: "reality" },
                            ]
                            value: appSettings.transport
                            onChanged: function(value) { appSettings.setTransport(value) }
                        }
                    }
                }
            }

            Rise {
                width: parent.width
                delay: 130

                Item { width: 1; height: 18 }

                GroupLabel {
                    width: parent.width
                    text: screen.words.groupTraffic
                }

                Module {
                    width: parent.width

                    ModuleRow {
                        objectName: "splitTunnelRow"
                        icon: "git-fork"
                        sepInset: 14
                        pressable: true
                        title: screen.words.splitTunnel
                        desc: screen.words.splitTunnelDesc
                        onClicked: screen.splitTunnelRequested()

                        Row {
                            spacing: 8

                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: appSettings.splitRuleCount
                                color: colors.fg3
                                font.family: appSettings.fontFamily
                                font.pixelSize: 12
                            }

                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron-right"
                                size: 16
                                color: colors.fg3
                            }
                        }
                    }

                    ModuleRow {
                        icon: "flag"
                        sepInset: 14
                        title: screen.words.whitelist
                        desc: screen.words.whitelistDesc

                        ToggleSwitch {
                            objectName: "whitelistSwitch"
                            accessibleName: screen.words.whitelist
                            checked: appSettings.whitelist
                            onToggled: function(value) { appSettings.setWhitelist(value) }
                        }
                    }

                    ModuleRow {
                        icon: "gamepad-2"
                        sepInset: 14
                        title: screen.words.games
                        desc: screen.words.gamesDesc

                        ToggleSwitch {
                            objectName: "gamesSwitch"
                            accessibleName: screen.words.games
                            checked: appSettings.games
                            onToggled: function(value) { appSettings.setGames(value) }
                        }
                    }
                }
            }

            Rise {
                width: parent.width
                delay: 170

                Item { width: 1; height: 18 }

                GroupLabel {
                    width: parent.width
                    text: screen.words.groupApp
                }

                Module {
                    width: parent.width

                    ModuleRow {
                        id: autostartRow

                        // Only Windows is named; elsewhere the row speaks of the login.
                        readonly property bool onWindows: Qt.platform.os === "windows"

                        icon: "rocket"
                        sepInset: 14
                        title: onWindows ? screen.words.startWithWindows : screen.words.startAtLogin
                        desc: onWindows ? screen.words.startWithWindowsDesc : screen.words.startAtLoginDesc

                        ToggleSwitch {
                            objectName: "autostartSwitch"
                            accessibleName: autostartRow.title
                            checked: appSettings.autostart
                            onToggled: function(value) { appSettings.setAutostart(value) }
                        }
                    }

                    ModuleRow {
                        icon: "power"
                        sepInset: 14
                        title: screen.words.connectAtStart
                        desc: screen.words.connectAtStartDesc

                        ToggleSwitch {
                            objectName: "connectAtStartSwitch"
                            accessibleName: screen.words.connectAtStart
                            checked: appSettings.connectAtStart
                            onToggled: function(value) { appSettings.setConnectAtStart(value) }
                        }
                    }

                    ModuleRow {
                        icon: "moon"
                        sepInset: 14
                        title: screen.words.darkTheme
                        desc: appSettings.darkTheme ? screen.words.darkOn : screen.words.darkOff

                        ToggleSwitch {
                            objectName: "darkThemeSwitch"
                            accessibleName: screen.words.darkTheme
                            checked: appSettings.darkTheme
                            onToggled: function(value) { appSettings.setDarkTheme(value) }
                        }
                    }

                    ModuleRow {
                        icon: "languages"
                        sepInset: 14
                        title: screen.words.language

                        // The language names are written in their own language, never translated.
                        SegControl {
                            objectName: "languageControl"
                            accessibleName: screen.words.language
                            model: [
                                { label: "Русский", value: "ru" },
                                { label: "English", value: "en" },
                            ]
                            value: appSettings.language
                            onChanged: function(value) { appSettings.setLanguage(value) }
                        }
                    }
                }
            }

            Rise {
                width: parent.width
                delay: 210

                Item { width: 1; height: 18 }

                GroupLabel {
                    width: parent.width
                    text: screen.words.groupMaintenance
                }

                Module {
                    width: parent.width

                    ModuleRow {
                        objectName: "diagRow"
                        icon: "file-text"
                        sepInset: 14
                        title: screen.words.diagTitle
                        desc: screen.diagPath !== "" ? screen.words.saveDiagDone : screen.words.diagSubtitle

                        TextButton {
                            objectName: "diagButton"
                            text: screen.words.save
                            accessibleName: screen.words.save + " " + screen.words.diagTitle
                            onClicked: pipeClient.sendGetDiag()
                        }
                    }

                    AccountRow {
                        objectName: "accountRow"
                        email: pipeClient.username
                        onLogoutRequested: screen.logoutRequested()
                    }
                }
            }

            Rise {
                width: parent.width
                delay: 250

                Item { width: 1; height: 16 }

                Text {
                    textFormat: Text.PlainText
                    objectName: "footer"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: SettingsText.footer(screen.words, trayManager.version,
                                               Qt.application.version)
                    color: colors.fg3
                    lineHeight: 1.5
                    font.family: appSettings.fontFamily
                    font.pixelSize: 11
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    FocusFollow { flickable: flick }

    // The scroll thumb: drawn beside the column, never dragged.
    Rectangle {
        id: thumb
        objectName: "scrollThumb"

        readonly property real viewHeight: flick.height
        readonly property real contentHeight: flick.contentHeight
        readonly property bool lit: thumbHover.containsMouse || flick.moving

        visible: contentHeight > viewHeight
        x: screen.width - 2 - width
        y: flick.y + 2 + viewHeight * (flick.contentY / Math.max(1, contentHeight))
        width: 3
        height: Math.max(24, viewHeight * (viewHeight / Math.max(1, contentHeight)) - 4)
        radius: 1.5
        color: lit ? colors.scrollThumbHover : colors.scrollThumb
        opacity: lit ? 1 : 0.55

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 150 } }
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        id: thumbHover
        x: screen.width - width
        y: flick.y
        width: 7
        height: flick.height
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
}
