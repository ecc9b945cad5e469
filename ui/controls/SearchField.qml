import QtQuick

// A rounded search box: a glyph, the text input and a placeholder while it is empty.
Rectangle {
    id: field

    property alias text: input.text
    property string placeholder: ""
    readonly property alias input: input

    signal edited(string text)

    implicitHeight: 36
    radius: 10
    color: colors.btnSec
    // Focused, it is outlined like the rule dialog's value field, so the keyboard's place
    // shows even while the cursor blinks off.
    border.width: input.activeFocus ? 1 : 0.5
    border.color: input.activeFocus ? colors.accent : colors.btnSecBorder

    Icon {
        id: glyph
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 15
        color: colors.fg3
    }

    TextInput {
        id: input
        x: glyph.x + glyph.width + 8
        anchors.verticalCenter: parent.verticalCenter
        width: field.width - x - 10
        color: colors.fg
        selectionColor: colors.accent
        selectedTextColor: colors.accentText
        selectByMouse: true
        clip: true
        font.family: appSettings.fontFamily
        font.pixelSize: 12
        activeFocusOnTab: true
        onTextEdited: field.edited(text)

        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        Accessible.searchEdit: true

        Text {
            textFormat: Text.PlainText
            anchors.fill: parent
            visible: input.text === ""
            text: field.placeholder
            color: colors.fg4
            elide: Text.ElideRight
            font: input.font
        }
    }
}
