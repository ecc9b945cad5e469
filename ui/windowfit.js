.pragma library

// The main window's size on a screen: its natural size (the panel and, where a compositor
// draws transparency, the margin for its shadow), shrunk as a whole when the screen's free
// area (without panels and docks) is smaller, so every control, the tab bar included,
// stays on screen and reachable.

const panelWidth = 380
const panelHeight = 640
const margin = 10

function naturalSize(opaque) {
    const inset = opaque ? 0 : 2 * margin
    return { width: panelWidth + inset, height: panelHeight + inset }
}

// How much the natural size is scaled: 1 where it fits, else the largest scale that fits
// both ways. An unknown free area (0 or less) leaves it as it is.
function scaleFor(availableWidth, availableHeight, opaque) {
    const natural = naturalSize(opaque)
    if (!(availableWidth > 0) || !(availableHeight > 0))
        return 1
    return Math.min(1, availableWidth / natural.width, availableHeight / natural.height)
}

// The window's size in whole pixels, never past the free area.
function windowSize(availableWidth, availableHeight, opaque) {
    const natural = naturalSize(opaque)
    const scale = scaleFor(availableWidth, availableHeight, opaque)
    return { width: Math.floor(natural.width * scale), height: Math.floor(natural.height * scale),
             scale: scale }
}
