import QtQuick
import Qt5Compat.GraphicalEffects

// The effect behind Blur, in a document of its own so that its module loads on demand.
FastBlur {
    transparentBorder: true
}
