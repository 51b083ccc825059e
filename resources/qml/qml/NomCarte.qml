import QtQuick 2.15

Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o !== null && o.nomCarte !== undefined)
            nameField.text = String(o.nomCarte)
    }

    RowLabel { text: qsTr("Nom : ") }
    MyTextField {
        id: nameField
        objectName: "nomCarteField"
        width: (editor.width - root.rootLabelWidth) * 2 / 3
        text: "..."
        onEditingFinished: root.configUpdate(JSON.stringify({ "nomCarte": text }))
    }
}
