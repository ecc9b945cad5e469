import QtQuick

// A column that makes its entrance once: it fades in and rises 10 px after `delay` ms.
// It moves by a translation, so an enclosing layout keeps its place.
Column {
    id: rise

    property int delay: 0

    opacity: 0
    transform: Translate { id: shift; y: 10 }

    SequentialAnimation {
        running: true

        PauseAnimation { duration: Math.max(0, rise.delay) }
        ParallelAnimation {
            NumberAnimation { target: rise; property: "opacity"; to: 1; duration: 340; easing.type: Easing.OutCubic }
            NumberAnimation { target: shift; property: "y"; to: 0; duration: 340; easing.type: Easing.OutCubic }
        }
    }
}
