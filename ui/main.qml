import QtQuick
import com.tovivpn.controls
import com.tovivpn.screens
import "windowfit.js" as WindowFit

// The one main window: a frameless panel with the title bar, the selected screen, the
// tab bar and the overlays. Closing it only hides it; the program lives in the tray.
Window {
    id: root

    property string screen: "main"
    property bool logoutSheetOpen: false
    property bool logoutPending: false
    readonly property string vpnState: pipeClient.vpnState
    readonly property color ledColor: vpnState === "connected" ? colors.success
                                      : vpnState === "connecting" || vpnState === "reconnecting" ? colors.warning
                                      : vpnState === "failed" ? colors.danger
                                      : colors.fg3
    readonly property bool ledLive: vpnState === "connected" || vpnState === "connecting"
                                    || vpnState === "reconnecting"
    // The first matching rule picks the screen; a failed connection takes over only the
    // home tab, so statistics and settings stay reachable. Until the daemon has said whether
    // the user is signed in, no screen is built: a signed-in user would otherwise see the
    // sign-in screen come and go at every start.
    readonly property string shownScreen: !pipeClient.accountKnown ? ""
                                          : !pipeClient.authenticated ? "login"
                                          : screen === "settings" ? "settings"
                                          : screen === "split-tunnel" ? "split-tunnel"
                                          : screen === "stats" ? "stats"
                                          : vpnState === "failed" ? "error"
                                          : "main"
    readonly property bool headerLine: (content.item as StatsScreen)?.scrolled
                                       ?? (content.item as SettingsScreen)?.scrolled ?? true
    // Endless animations run only while the window can be seen: a hidden or minimised window
    // that animates would wake the process every frame.
    readonly property bool displayed: visible && visibility !== Window.Minimized
    // Follows the popup's own signal, which a window sends a little after it is shown.
    property bool popupShown: false
    readonly property bool tabBarShown: pipeClient.authenticated && screen !== "split-tunnel"
    // Without a notification area nothing could bring a hidden window back: the window
    // then minimizes instead of hiding.
    readonly property bool trayShown: trayManager.trayAvailable
    property bool noTrayNoticeGiven: false
    // Wayland lets no client place a window beside the tray icon: the popup would open
    // wherever the compositor puts new windows. The main window opens there instead.
    property bool popupPlaceable: !Qt.platform.pluginName.startsWith("wayland")
    // Names of the window buttons for screen readers; the string table has no words for them.
    readonly property var windowWords: appSettings.language === "ru"
                                       ? { minimize: "Свернуть", hide: "Скрыть окно" }
                                       : { minimize: "Minimize", hide: "Hide window" }

    function showAndRaise() {
        // A minimized window stays minimized through show(); asked for, it comes back.
        if (root.visibility === Window.Minimized)
            root.showNormal()
        else
            root.show()
        root.raise()
        root.requestActivate()
    }

    function toggleWindow() {
        if (root.visible && root.active)
            root.putAway()
        else
            root.showAndRaise()
    }

    // Hides the window into the tray, or minimizes it where there is none.
    function putAway() {
        if (root.trayShown) {
            root.hide()
            return
        }
        root.showMinimized()
        root.tellAboutMissingTray()
    }

    // Once per run, the first time the window minimizes instead of hiding.
    function tellAboutMissingTray() {
        if (root.noTrayNoticeGiven)
            return
        root.noTrayNoticeGiven = true
        trayManager.notify("ToviVPN", appSettings.t.noTrayNotice || "")
    }

    function minimizeToTaskbar() {
        root.showMinimized()
    }

    // Where no compositor draws transparency (X11 without a compositing manager), the
    // margin and the rounded corners would show black: the panel then fills the window.
    // Start-up sets it from what the desktop offers.
    property bool opaqueSurface: false
    // The screen's free area; on a small screen the whole panel shrinks to fit it.
    readonly property var fit: WindowFit.windowSize(Math.min(Screen.width, Screen.desktopAvailableWidth),
                                                    Math.min(Screen.height, Screen.desktopAvailableHeight),
                                                    opaqueSurface)

    width: fit.width
    height: fit.height
    minimumWidth: fit.width
    maximumWidth: fit.width
    minimumHeight: fit.height
    maximumHeight: fit.height
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "ToviVPN"
    color: opaqueSurface ? colors.panelBot : "transparent"

    onClosing: function(close) {
        close.accepted = false
        root.putAway()
    }

    Binding {
        target: pingProber
        property: "target"
        value: pipeClient.endpoint
    }

    Binding {
        target: pingProber
        property: "active"
        value: root.visible || root.popupShown
    }

    Connections {
        target: pipeClient

        function onAccessDenied() {
            accessDeniedDialog.open()
        }

        // Completes a logout, and also covers a session that ends while the sheet is open.
        function onAuthenticatedChanged() {
            if (!pipeClient.authenticated) {
                root.logoutSheetOpen = false
                root.logoutPending = false
            }
        }
    }

    Connections {
        target: trayManager
        ignoreUnknownSignals: true

        function onPopupRequested(anchorX, anchorY) {
            if (!root.popupPlaceable) {
                root.showAndRaise()
                return
            }
            const shown = trayPopup.item as TrayPopup
            if (shown && shown.visible) {
                shown.hide()
            } else {
                trayPopup.active = true
                const popup = trayPopup.item as TrayPopup
                popup.openAt(anchorX, anchorY)
            }
        }

        function onShowRequested() {
            const shown = trayPopup.item as TrayPopup
            if (shown)
                shown.hide()
        }

        // A tray that goes away leaves a hidden window unreachable: it comes back minimized.
        // So does a start in the tray on a desktop that turns out to have none.
        function onTrayAvailableChanged() {
            if (trayManager.trayAvailable || root.visible)
                return
            root.showMinimized()
            root.tellAboutMissingTray()
        }
    }

    // Built on the first request: many sessions never open the popup.
    Loader {
        id: trayPopup
        objectName: "trayPopupLoader"
        active: false
        sourceComponent: TrayPopup {
            onVisibleChanged: root.popupShown = visible
        }
    }

    // The panel at its natural size, scaled as a whole to the window.
    Item {
        id: stage
        objectName: "stage"
        width: WindowFit.naturalSize(root.opaqueSurface).width
        height: WindowFit.naturalSize(root.opaqueSurface).height
        scale: root.fit.scale
        transformOrigin: Item.TopLeft

        Rectangle {
            id: panelShape
            visible: false
            width: panel.width
            height: panel.height
            radius: panel.radius
            color: "#000000"
        }

        Shadow {
            visible: !root.opaqueSurface
            anchors.fill: panel
            source: panelShape
            blur: 0.9
            verticalOffset: 6
            opacity: appSettings.darkTheme ? 0.5 : 0.18
        }

        Rectangle {
            id: panel
            objectName: "panel"
            anchors.fill: parent
            anchors.margins: root.opaqueSurface ? 0 : WindowFit.margin
            radius: root.opaqueSurface ? 0 : 20
            clip: true
            border.width: 0.5
            border.color: colors.panelBorder
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: colors.panelTop
                }
                GradientStop {
                    position: 1
                    color: colors.panelBot
                }
            }

            Item {
                id: titleBar
                objectName: "titleBar"
                width: parent.width
                height: 52

                // Anywhere that is not a button moves the window; there is nothing to maximize.
                MouseArea {
                    anchors.fill: parent
                    onPressed: root.startSystemMove()
                }

                Row {
                    anchors.centerIn: parent
                    spacing: 8

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        source: "qrc:/logo.png"
                        sourceSize.width: 44
                        sourceSize.height: 44
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                    }

                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "ToviVPN"
                        color: colors.fg
                        font.family: appSettings.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8

                        Item {
                            id: bloomSource
                            anchors.centerIn: parent
                            width: 56
                            height: 56
                            visible: false

                            Rectangle {
                                anchors.centerIn: parent
                                width: 8
                                height: 8
                                radius: 4
                                color: led.color
                            }
                        }

                        Blur {
                            anchors.fill: bloomSource
                            source: bloomSource
                            visible: appSettings.ledBloom && root.ledLive
                            amount: 1
                            maxRadius: 24
                            opacity: 0.75 * led.opacity
                        }

                        Rectangle {
                            id: led
                            objectName: "stateLed"
                            anchors.fill: parent
                            radius: 4
                            color: root.ledColor

                            Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 300 } }

                            // Stopping puts the dot back to full at once, never frozen half-faded.
                            // On the wall clock, as the tray popup's LED: two dots breathe in phase.
                            FrameAnimation {
                                objectName: "breathing"
                                running: root.ledLive && root.displayed
                                onTriggered: led.opacity = PopupState.ledOpacity(Date.now())
                                onRunningChanged: if (!running) led.opacity = 1
                            }
                        }
                    }
                }

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    IconButton {
                        objectName: "themeButton"
                        icon: appSettings.darkTheme ? "sun" : "moon"
                        accessibleName: appSettings.t.darkTheme || ""
                        onClicked: appSettings.toggleTheme()
                    }

                    IconButton {
                        objectName: "minimizeButton"
                        icon: "minus"
                        accessibleName: root.windowWords.minimize
                        onClicked: root.minimizeToTaskbar()
                    }

                    IconButton {
                        objectName: "hideButton"
                        icon: "x"
                        accessibleName: root.windowWords.hide
                        hoverColor: colors.dangerTint
                        hoverGlyphColor: colors.danger
                        onClicked: root.putAway()
                    }
                }

                Hairline {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    color: root.headerLine ? colors.hairline
                                           : Qt.rgba(colors.hairline.r, colors.hairline.g, colors.hairline.b, 0)

                    Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200; easing.type: Easing.OutQuad } }
                }
            }

            Loader {
                id: content
                objectName: "content"
                y: titleBar.height
                width: parent.width
                height: parent.height - titleBar.height - (root.tabBarShown ? tabBar.height : 0)
                sourceComponent: {
                    switch (root.shownScreen) {
                    case "": return null
                    case "login": return loginScreen
                    case "settings": return settingsScreen
                    case "split-tunnel": return splitTunnelScreen
                    case "stats": return statsScreen
                    case "error": return errorScreen
                    }
                    return mainScreen
                }
                onSourceComponentChanged: crossfade.restart()

                NumberAnimation {
                    id: crossfade
                    target: content
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 180
                    easing.type: Easing.OutQuad
                }
            }

            // Built with the first screen that shows it: a start that is not signed in needs none.
            Loader {
                id: tabBar
                objectName: "tabBarLoader"
                anchors.bottom: parent.bottom
                width: parent.width
                visible: root.tabBarShown
                // Kept once built.
                active: root.tabBarShown || item !== null
                sourceComponent: AppTabBar {
                    objectName: "tabBar"
                }
            }

            Binding {
                target: tabBar.item
                property: "current"
                value: root.screen
            }

            Binding {
                target: tabBar.item
                property: "updateBadge"
                value: pipeClient.updateAvailable
            }

            Connections {
                target: tabBar.item
                ignoreUnknownSignals: true

                function onSelect(name) {
                    root.screen = name
                }
            }

            // Built the first time a logout is asked for, then kept, so that it can slide away.
            Loader {
                id: logoutSheet
                objectName: "logoutSheetLoader"
                y: titleBar.height
                width: parent.width
                height: parent.height - titleBar.height
                active: root.logoutSheetOpen || item !== null
                sourceComponent: LogoutSheet {}
            }

            Binding {
                target: logoutSheet.item
                property: "pending"
                value: root.logoutPending
            }

            Binding {
                target: logoutSheet.item
                property: "account"
                value: pipeClient.username
            }

            // Given to a sheet built closed, so that it slides in from under the title bar.
            Binding {
                target: logoutSheet.item
                property: "open"
                value: root.logoutSheetOpen
            }

            Connections {
                target: logoutSheet.item
                ignoreUnknownSignals: true

                function onCancelled() {
                    root.logoutSheetOpen = false
                }

                function onConfirmed() {
                    root.logoutPending = true
                    pipeClient.sendLogout()
                }
            }

            // A lit top edge over everything: a rounded frame of which only the top band is
            // drawn, so the highlight bends into the corners instead of crossing them.
            Item {
                x: 1
                y: 0.5
                width: parent.width - 2
                height: 2
                clip: true
                enabled: false

                Rectangle {
                    width: parent.width
                    height: panel.height - 1
                    radius: root.opaqueSurface ? 0 : 19.5
                    color: "transparent"
                    border.width: 1
                    border.color: colors.innerHl
                }
            }
        }
    }

    Component {
        id: loginScreen
        LoginScreen {}
    }

    Component {
        id: mainScreen
        MainScreen {}
    }

    Component {
        id: statsScreen
        StatsScreen {}
    }

    Component {
        id: errorScreen
        ErrorScreen {}
    }

    Component {
        id: settingsScreen
        SettingsScreen {
            frozen: root.logoutSheetOpen
            onLogoutRequested: root.logoutSheetOpen = true
            onSplitTunnelRequested: root.screen = "split-tunnel"
        }
    }

    Component {
        id: splitTunnelScreen
        SplitTunnelScreen {
            onBackRequested: root.screen = "settings"
        }
    }

    // Built the first time the daemon refuses access; the dialog alone needs the controls.
    Loader {
        id: accessDeniedDialog
        objectName: "accessDeniedLoader"
        active: false
        source: "qrc:/qt/qml/com/tovivpn/screens/AccessDeniedDialog.qml"
        onLoaded: (item as AccessDeniedDialog).open()

        function open() {
            if (active)
                (item as AccessDeniedDialog).open()
            else
                active = true
        }
    }
}
