import QtQuick

// A section caption above a module, in capitals drawn by the font.
Text {
    textFormat: Text.PlainText
    leftPadding: 4
    rightPadding: 4
    bottomPadding: 6
    color: colors.fg4
    elide: Text.ElideRight
    font.family: appSettings.fontFamily
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: 0.6
    font.capitalization: Font.AllUppercase

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
