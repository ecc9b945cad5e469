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
    // The first matching rule picks the screen; a failed connection takes over only the
    // home tab, so statistics and settings stay reachable. Until the daemon has said whether
    // the user is signed in, no screen is built: a signed-in user would otherwise see the
    // sign-in screen come and go at every start.
    readonly property string shownScreen: !pipeClient.accountKnown ? ""
                                          : !pipeClient.authenticated ? "login"
                                          : screen === "settings" ? "settings"
                                          : screen === "split-tunnel" ? "split-tunnel"
                                          : screen === "stats" ? "stats"
                                          : VpnState.isFailed(vpnState) ? "error"
                                          : "main"
    readonly property bool headerLine: (content.item as StatsScreen)?.scrolled
                                       ?? (content.item as SettingsScreen)?.scrolled ?? true
    // Endless animations run only while the window can be seen: a hidden or minimised window
    // that animates would wake the process every frame.
    readonly property bool displayed: visible && visibility !== Window.Minimized
    readonly property bool popupShown: trayPopup.shown
    readonly property bool tabBarShown: pipeClient.authenticated && screen !== "split-tunnel"
    // Without a notification area nothing could bring a hidden window back: the window
    // then minimizes instead of hiding.
    readonly property bool trayShown: trayManager.trayAvailable
    property bool noTrayNoticeGiven: false
    // Wayland lets no client place a window beside the tray icon: the popup would open
    // wherever the compositor puts new windows. The main window opens there instead.
    property bool popupPlaceable: !Qt.platform.pluginName.startsWith("wayland")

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
        trayManager.notify("ToviVPN", appSettings.t.noTrayNotice)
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
            trayPopup.toggleAt(anchorX, anchorY)
        }

        function onShowRequested() {
            trayPopup.close()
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

    TrayPopupLoader {
        id: trayPopup
        objectName: "trayPopupLoader"
    }

    // The panel at its natural size, scaled as a whole to the window.
    Item {
        id: stage
        objectName: "stage"
        width: WindowFit.naturalSize(root.opaqueSurface).width
        height: WindowFit.naturalSize(root.opaqueSurface).height
        scale: root.fit.scale
        transformOrigin: Item.TopLeft

        RaisedPanel {
            cardObjectName: "panel"
            anchors.fill: parent
            inset: root.opaqueSurface ? 0 : WindowFit.margin
            radius: root.opaqueSurface ? 0 : 20
            shadowed: !root.opaqueSurface
            shadowBlur: 0.9
            shadowOffset: 6

            TitleBar {
                id: titleBar
                objectName: "titleBar"
                width: parent.width
                vpnState: root.vpnState
                animating: root.displayed
                lined: root.headerLine
                onMoveRequested: root.startSystemMove()
                onMinimizeRequested: root.minimizeToTaskbar()
                onHideRequested: root.putAway()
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
                    current: root.screen
                    updateBadge: pipeClient.updateAvailable
                    onSelect: name => root.screen = name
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
                sourceComponent: LogoutSheet {
                    pending: root.logoutPending
                    account: pipeClient.username
                    onCancelled: root.logoutSheetOpen = false
                    onConfirmed: {
                        root.logoutPending = true
                        pipeClient.sendLogout()
                    }
                }
            }

            // Given to a sheet built closed, so that it slides in from under the title bar:
            // set in the component, it would be built open and skip its entrance.
            Binding {
                target: logoutSheet.item
                property: "open"
                value: root.logoutSheetOpen
            }

            LitEdge {
                radius: root.opaqueSurface ? 0 : 19.5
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
