import QtQuick

// A drop shadow of `source`, a rounded rectangle (its shape alone counts), in the
// effect's own terms (blur 0..1, offset, opacity). The one place that knows how a shadow
// is drawn: computed in closed form by a shader compiled at build time, so it needs no
// offscreen passes and nothing is generated at run time.
Item {
    id: shadow

    property Rectangle source
    property real blur: 0.5
    property real horizontalOffset: 0
    property real verticalOffset: 1
    property color color: "#000000"
    // Kept for callers that ask for it; a shadow computed in closed form has nothing to cache.
    property bool cached: true

    // The blur radius of the earlier Gaussian shadow, and its standard deviation.
    readonly property int radius: Math.round(blur * 32)
    readonly property real sigma: (radius + 1) / 3.3333
    readonly property real margin: Math.ceil(3 * sigma) + 1

    ShaderEffect {
        readonly property size itemSize: Qt.size(width, height)
        readonly property vector4d box: Qt.vector4d(shadow.margin, shadow.margin,
                                                    shadow.margin + shadow.width,
                                                    shadow.margin + shadow.height)
        readonly property real sigma: shadow.sigma
        readonly property real corner: shadow.source && shadow.source.radius !== undefined
                                       ? Math.min(shadow.source.radius, shadow.width / 2,
                                                  shadow.height / 2)
                                       : 0
        readonly property color color: shadow.color

        x: Math.round(shadow.horizontalOffset) - shadow.margin
        y: Math.round(shadow.verticalOffset) - shadow.margin
        width: shadow.width + 2 * shadow.margin
        height: shadow.height + 2 * shadow.margin
        fragmentShader: "shadow.frag.qsb"
    }
}
