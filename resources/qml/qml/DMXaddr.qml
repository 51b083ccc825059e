import QtQuick 2.15

// DMX address, and the line it starts (a card takes 8 channels per line). In master mode only the address shows.
Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    function setMaster(master) {
        lineLabel.visible = master !== 1
        lineField.visible = master !== 1
    }

    function intOf(text) {
        var v = parseInt(text, 10)
        return isNaN(v) ? 0 : v
    }

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o === null || o.DMXaddr === undefined)
            return
        var address = intOf(o.DMXaddr)
        addressField.text = String(address)
        lineField.text = rootCpp.lineText(address)
    }

    RowLabel { text: qsTr("Adresse DMX :") }
    MyTextField {
        id: addressField
        objectName: "addressField"
        width: 50
        text: "1"
        validator: IntValidator { bottom: 1; top: rootCpp.panelRules.maxAddress }
        onTextEdited: {
            var v = Math.min(editor.intOf(text), rootCpp.panelRules.maxAddress)
            if (text !== String(v))
                text = String(v)
            lineField.text = rootCpp.lineText(v)
        }
        onEditingFinished: root.configUpdate(JSON.stringify({ "DMXaddr": editor.intOf(text) }))
    }
    Text {
        id: lineLabel
        height: root.rowHeightDefault
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.textSize
        text: qsTr(" <--->   No Ligne : ")
    }
    MyTextField {
        id: lineField
        objectName: "lineField"
        width: 40
        text: "1"
        validator: IntValidator { bottom: 1; top: rootCpp.panelRules.maxLine }
        onTextEdited: {
            var line = Math.min(editor.intOf(text), rootCpp.panelRules.maxLine)
            if (text !== String(line))
                text = String(line)
            addressField.text = String(line === 0 ? 1 : rootCpp.addressOfLine(line))
        }
        onEditingFinished: {
            var address = rootCpp.addressOfLine(editor.intOf(text))
            addressField.text = String(address)
            root.configUpdate(JSON.stringify({ "DMXaddr": address }))
        }
    }
}
