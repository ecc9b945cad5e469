import QtQuick
import com.tovivpn.screens

// The tray popup, built on the first request: many sessions never open it.
Loader {
    id: loader

    readonly property TrayPopup popup: item as TrayPopup
    // Follows the popup's own signal, which a window sends a little after it is shown.
    readonly property bool shown: popup !== null && popup.visible

    // Opens the popup beside the tray icon's anchor, or closes it when it is open.
    function toggleAt(anchorX, anchorY) {
        // Asked now, not through the signal, which may still be on its way.
        if (popup && popup.visible) {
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
