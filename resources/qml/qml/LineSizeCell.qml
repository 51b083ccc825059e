import QtQuick 2.15

// One line's LED count. Typing never lets the lines together exceed the model's LED maximum.
MyTextField {
    id: cell
    property int index: 0
    property int initValue: 0
    property var editor: null
    readonly property int value: {
        var v = parseInt(text, 10)
        return isNaN(v) ? 0 : v
    }

    width: 43
    height: 25
    horizontalAlignment: TextInput.AlignHCenter
    maximumLength: 4
    validator: IntValidator { bottom: 0; top: 1500 }

    onActiveFocusChanged: {
        if (!activeFocus || editor === null)
            return
        initValue = value
        editor.selectCell(index)
    }
    onTextEdited: {
        var v = parseInt(text, 10)
        if (isNaN(v))
            v = 0
        var limit = editor.maxVal + initValue
        if (v > limit)
            v = limit
        if (v < 0)
            v = 0
        if (text !== String(v))
            text = String(v)
    }
    onEditingFinished: editor.setJsonString()
}
