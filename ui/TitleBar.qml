import QtQuick
import com.tovivpn.controls

// The main window's title bar: the logo, the name and the state LED in the middle, the
// theme and window buttons at the right, and a hairline under it while the screen below
// is scrolled. Pressed anywhere else, it moves the window; there is nothing to maximize.
Item {
    id: bar

    property string vpnState: ""
    // The window can be seen: the LED breathes only then.
    property bool animating: true
    property bool lined: true
    // Names of the window buttons for screen readers; the string table has no words for them.
    readonly property var windowWords: appSettings.language === "ru"
                                       ? { minimize: "Свернуть", hide: "Скрыть окно" }
                                       : { minimize: "Minimize", hide: "Hide window" }

    signal moveRequested()
    signal minimizeRequested()
    signal hideRequested()

    height: 52

    MouseArea {
        anchors.fill: parent
        onPressed: bar.moveRequested()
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

        // On the wall clock, as the tray popup's LED: two dots breathe in phase.
        StateLed {
            objectName: "titleLed"
            anchors.verticalCenter: parent.verticalCenter
            vpnState: bar.vpnState
            animating: bar.animating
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
            accessibleName: appSettings.t.darkTheme
            onClicked: appSettings.toggleTheme()
        }

        IconButton {
            objectName: "minimizeButton"
            icon: "minus"
            accessibleName: bar.windowWords.minimize
            onClicked: bar.minimizeRequested()
        }

        IconButton {
            objectName: "hideButton"
            icon: "x"
            accessibleName: bar.windowWords.hide
            hoverColor: colors.dangerTint
            hoverGlyphColor: colors.danger
            onClicked: bar.hideRequested()
        }
    }

    Hairline {
        anchors.bottom: parent.bottom
        width: parent.width
        color: bar.lined ? colors.hairline
                         : Qt.rgba(colors.hairline.r, colors.hairline.g, colors.hairline.b, 0)

        Behavior on color { enabled: !colors.fading; ColorAnimation { duration: 200; easing.type: Easing.OutQuad } }
    }
}
