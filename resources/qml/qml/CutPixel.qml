import QtQuick 2.15

Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o !== null && o.cutPixel !== undefined)
            field.text = String(parseInt(o.cutPixel, 10) || 0)
    }

    RowLabel { text: qsTr("Cut Pixel : ") }
    MyTextField {
        id: field
        objectName: "cutPixelField"
        width: 50
        maximumLength: 3
        validator: IntValidator { bottom: 0; top: 512 }
        onEditingFinished: root.configUpdate(JSON.stringify({ "cutPixel": parseInt(text, 10) }))
    }
    HelpText { width: 300; text: qsTr("No du premier pixel envoyé sur l'univers 2") }
}
