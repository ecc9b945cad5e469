import QtQuick

// Breathes `target`'s opacity while running: 1 → 0.45 → 1 in 800 ms halves, eased in and
// out along a sine. Read from the wall clock, every lit dot on screen breathes in phase
// however late its window came up. Stopping puts the dot back to full at once, never
// frozen half-faded.
FrameAnimation {
    id: breathing

    property Item target: null

    // The opacity at a wall-clock time `ms`.
    function opacityAt(ms) {
        const phase = (((ms % 1600) + 1600) % 1600) / 800
        const half = phase <= 1 ? phase : 2 - phase
        const eased = (1 - Math.cos(Math.PI * half)) / 2
        return 1 - 0.55 * eased
    }

    objectName: "breathing"
    onTriggered: if (target) target.opacity = opacityAt(Date.now())
    onRunningChanged: if (!running && target) target.opacity = 1
}
