import QtQuick
import QtQuick.Window

// Scrolls a Flickable so that the control that takes keyboard focus inside it is in view,
// with room for its focus ring. Focus that follows a click is left where it is: the
// pointer already shows what is under it.
Connections {
    id: follow

    property Flickable flickable: null
    property real margin: 8

    target: flickable ? flickable.Window.window : null

    function onActiveFocusItemChanged() {
        settle.restart()
    }

    // Looks once focus has settled: a dialog that sends focus round moves it twice.
    property Timer settle: Timer {
        interval: 0

        onTriggered: {
            const view = follow.flickable
            const window = view ? view.Window.window : null
            const item = window ? window.activeFocusItem : null
            if (!item || !focusCue.keyboard)
                return
            let inside = false
            for (let at = item.parent; at && !inside; at = at.parent)
                inside = at === view.contentItem
            if (!inside)
                return
            const top = item.mapToItem(view.contentItem, 0, 0).y
            const bottom = top + item.height
            let y = view.contentY
            if (top - follow.margin < y)
                y = top - follow.margin
            else if (bottom + follow.margin > y + view.height)
                y = Math.min(top - follow.margin, bottom + follow.margin - view.height)
            const last = view.originY + Math.max(0, view.contentHeight - view.height)
            y = Math.max(view.originY, Math.min(y, last))
            if (y !== view.contentY)
                view.contentY = y
        }
    }
}
