import QtQuick

// A column that makes its entrance once: it fades in and rises 10 px after `delay` ms,
// over `duration` ms. A negative delay makes no entrance: the column is in place at once.
// It moves by a translation, so an enclosing layout keeps its place.
Column {
    id: rise

    property int delay: 0
    property int duration: 340
    readonly property bool entering: delay >= 0

    opacity: entering ? 0 : 1
    transform: Translate { id: shift; y: rise.entering ? 10 : 0 }

    SequentialAnimation {
        running: rise.entering

        PauseAnimation { duration: Math.max(0, rise.delay) }
        ParallelAnimation {
            NumberAnimation { target: rise; property: "opacity"; to: 1; duration: rise.duration; easing.type: Easing.OutCubic }
            NumberAnimation { target: shift; property: "y"; to: 0; duration: rise.duration; easing.type: Easing.OutCubic }
        }
    }
}
