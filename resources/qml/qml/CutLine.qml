import QtQuick 2.15

Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o !== null && o.cutLine !== undefined)
            field.text = String(parseInt(o.cutLine, 10) || 0)
    }

    RowLabel { text: qsTr("Cut Line : ") }
    MyTextField {
        id: field
        objectName: "cutLineField"
        width: 50
        validator: IntValidator { bottom: 1; top: 65 }
        onTextEdited: {
            var v = parseInt(text, 10)
            if (!isNaN(v) && v > 65)
                text = "65"
        }
        onEditingFinished: root.configUpdate(JSON.stringify({ "cutLine": parseInt(text, 10) }))
    }
    HelpText { width: 300; text: qsTr("No de la premiere ligne envoyée sur l'univers 2") }
}
