import QtQuick
import QtTest
import "qrc:/qt/qml/com/tovivpn/app/windowfit.js" as WindowFit

TestCase {
    name: "WindowFit"

    function test_window_size_data() {
        return [
            { tag: "large screen", w: 1920, h: 1040, opaque: false, width: 400, height: 660, scale: 1 },
            { tag: "exactly fits", w: 400, h: 660, opaque: false, width: 400, height: 660, scale: 1 },
            // 1366 x 768 at 125 %: 1093 x 614, less a 32 px panel.
            { tag: "laptop at 125 %", w: 1093, h: 582, opaque: false, width: 352, height: 582, scale: 582 / 660 },
            { tag: "laptop at 150 %", w: 911, h: 480, opaque: false, width: 290, height: 480, scale: 480 / 660 },
            { tag: "narrow screen", w: 300, h: 1000, opaque: false, width: 300, height: 495, scale: 0.75 },
            { tag: "no compositor", w: 1920, h: 1040, opaque: true, width: 380, height: 640, scale: 1 },
            { tag: "no compositor, small", w: 1000, h: 480, opaque: true, width: 285, height: 480, scale: 0.75 },
            { tag: "unknown free area", w: 0, h: 0, opaque: false, width: 400, height: 660, scale: 1 },
        ]
    }

    function test_window_size(data) {
        const size = WindowFit.windowSize(data.w, data.h, data.opaque)
        compare(size.width, data.width)
        compare(size.height, data.height)
        fuzzyCompare(size.scale, data.scale, 1e-9)
        verify(size.width <= data.w || data.w <= 0)
        verify(size.height <= data.h || data.h <= 0)
    }
}
