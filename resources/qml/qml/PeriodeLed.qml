import QtQuick 2.15
import QtQuick.Controls 2.15

Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o !== null && o.periodeLed !== undefined)
            field.text = String(parseInt(o.periodeLed, 10) || 0)
    }

    RowLabel { text: qsTr("Periode Led : ") }
    MyTextField {
        id: field
        objectName: "periodeLedField"
        width: 50
        maximumLength: 3
        validator: IntValidator { bottom: rootCpp.panelRules.minPeriod; top: rootCpp.panelRules.maxPeriod }
        ToolTip.text: qsTr("Temps entre 2 trames (valeur entre %1 et %2").arg(rootCpp.panelRules.minPeriod)
                      .arg(rootCpp.panelRules.maxPeriod)
        ToolTip.delay: 1000
        ToolTip.timeout: 5000
        ToolTip.visible: hovered
        onTextEdited: {
            var v = parseInt(text, 10)
            if (!isNaN(v) && v > rootCpp.panelRules.maxPeriod)
                text = String(rootCpp.panelRules.maxPeriod)
        }
        onEditingFinished: root.configUpdate(JSON.stringify({ "periodeLed": parseInt(text, 10) }))
    }
    Text {
        height: root.rowHeightDefault
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.textSize
        text: " ms"
    }
}
