import QtQuick
import QtQuick.Shapes
import "lucide.js" as Lucide

// One glyph of the icon table, stroked on its 24-unit grid and scaled to `size`, so the
// line weight stays proportional at any size.
Item {
    id: icon

    property string name: ""
    property real size: 16
    property color color: colors.fg
    property real weight: 2
    readonly property var glyph: Lucide.icons.hasOwnProperty(name)
                                 ? Lucide.icons[name] : null

    function warnIfUnknown() {
        if (name !== "" && !Lucide.icons.hasOwnProperty(name))
            console.warn("Icon: unknown lucide name '" + name + "'")
    }

    implicitWidth: size
    implicitHeight: size
    // Smooth strokes on any surface, in a multisampled layer of the icon's own size.
    layer.enabled: visible && glyph !== null
    layer.samples: 4
    layer.smooth: true
    onNameChanged: warnIfUnknown()
    Component.onCompleted: warnIfUnknown()

    Shape {
        width: 24
        height: 24
        scale: icon.size / 24
        transformOrigin: Item.TopLeft
        visible: icon.glyph !== null
        asynchronous: false
        antialiasing: true

        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.weight
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.glyph ? icon.glyph.s : "" }
        }

        ShapePath {
            strokeColor: "transparent"
            strokeWidth: -1
            fillColor: icon.glyph && icon.glyph.f ? icon.color : "transparent"
            PathSvg { path: icon.glyph && icon.glyph.f ? icon.glyph.f : "" }
        }
    }
}
