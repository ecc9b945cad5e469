import QtQuick
import "screens"

// The tray popup, built on the first request: many sessions never open it.
Loader {
    id: loader

    readonly property TrayPopup popup: item as TrayPopup
    // Follows the popup window's own visibility, which a window gives a little after it is shown.
    readonly property bool shown: popup !== null && popup.visible

    // Opens the popup beside the tray icon's anchor, or closes it when it is open.
    function toggleAt(anchorX, anchorY) {
        if (shown) {
            popup.hide()
            return
        }
        active = true
        popup.openAt(anchorX, anchorY)
    }

    function close() {
        if (popup)
            popup.hide()
    }

    active: false
    sourceComponent: TrayPopup {}
}
