import QtQuick
import com.tovivpn.controls
import "settingsText.js" as SettingsText

// The signed-in account with its logout action; it only asks, the window decides.
Item {
    id: row

    property string email: ""
    readonly property var words: appSettings.t

    signal logoutRequested()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(52, textBlock.height + 16)

    Rectangle {
        id: avatar
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 16
        color: colors.avatar
        border.width: 0.5
        border.color: colors.avatarBorder

        Text {
            textFormat: Text.PlainText
            objectName: "avatarText"
            anchors.centerIn: parent
            text: SettingsText.avatarText(row.email)
            color: colors.fg2
            font.family: appSettings.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }

    Column {
        id: textBlock
        x: avatar.x + avatar.width + 11
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, logout.x - 10 - x)

        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.words.account
            color: colors.fg4
            elide: Text.ElideRight
            font.family: appSettings.fontFamily
            font.pixelSize: 11
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            textFormat: Text.PlainText
            objectName: "email"
            width: parent.width
            text: row.email !== "" ? row.email : "—"
            color: colors.fg
            elide: Text.ElideRight
            font.family: appSettings.fontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    TextButton {
        id: logout
        objectName: "logoutButton"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        danger: true
        text: row.words.logOut
        onClicked: row.logoutRequested()
    }
}
