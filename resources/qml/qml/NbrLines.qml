import QtQuick 2.15

Row {
    id: editor
    property string jsonString: ""
    readonly property int maxLines: root.modeleValue === root.modele_AMBREL_DMXIN ? rootCpp.panelRules.ambrelMaxLines
                                                                                    : rootCpp.panelRules.maxLines
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o !== null && o.nbrLines !== undefined)
            field.text = String(parseInt(o.nbrLines, 10) || 0)
    }

    RowLabel { text: qsTr("Nbr lignes : ") }
    MyTextField {
        id: field
        objectName: "nbrLinesField"
        width: 50
        maximumLength: 3
        inputMethodHints: Qt.ImhDigitsOnly
        validator: IntValidator { bottom: rootCpp.panelRules.minLines; top: rootCpp.panelRules.maxLines }
        onTextEdited: {
            var v = parseInt(text, 10)
            if (isNaN(v))
                v = 0
            v = Math.min(v, editor.maxLines)
            if (text !== String(v))
                text = String(v)
        }
        onEditingFinished: root.configUpdate(JSON.stringify({ "nbrLines": parseInt(text, 10) }))
    }
    HelpText { width: 140; text: qsTr("Valeur Max %1").arg(editor.maxLines) }
}
