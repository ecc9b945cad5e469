import QtQuick
import QtQuick.Controls

// Tells the user how to get access to the daemon. Its own document, loaded on demand, so
// that the controls module is only loaded when the daemon refuses access.
Dialog {
    objectName: "accessDeniedDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 320
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    standardButtons: Dialog.Ok
    title: "Нет доступа к демону"

    Label {
        textFormat: Text.PlainText
        width: parent.width
        wrapMode: Text.WordWrap
        text: "Добавьте пользователя в группу tovivpn:\n\n  sudo usermod -aG tovivpn $USER\n\nЗатем перезайдите в систему."
    }
}
