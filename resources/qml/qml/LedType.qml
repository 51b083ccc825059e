import QtQuick 2.15

Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o === null || o.ledType === undefined)
            return
        var type = parseInt(o.ledType, 10)
        combo.currentIndex = (type >= 0 && type < combo.count) ? type : -1
    }

    RowLabel { text: qsTr("Données : ") }
    MyCombo {
        id: combo
        objectName: "ledTypeCombo"
        width: 170
        model: rootCpp.ledTypeLabels()
        onActivated: root.configUpdate(JSON.stringify({ "ledType": index }))
    }
}
