import QtQuick
import QtQuick.Shapes

// A Shape with smooth edges on any surface: shapes are only antialiased by multisampling,
// and many windows have none (virtual and remote displays, basic drivers), so the shape
// draws into a small multisampled layer of its own instead of relying on the window's.
Shape {
    asynchronous: false
    antialiasing: true
    layer.enabled: visible
    layer.samples: 4
    layer.smooth: true
}
