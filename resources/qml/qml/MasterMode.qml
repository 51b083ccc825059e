import QtQuick 2.15

// Slave, Master or Master+Slave. A card driving LED strips cannot be master: in LED output the entry goes away.
Row {
    id: editor
    property string jsonString: ""
    property int value: 0
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    function showValue() {
        var index = -1
        for (var i = 0; i < modes.count; ++i) {
            if (modes.get(i).value === value)
                index = i
        }
        combo.currentIndex = index
    }

    function setModeLed() {
        if (modes.count === 3)
            modes.remove(1)
        showValue()
    }

    function setModeDmx() {
        if (modes.count === 2)
            modes.insert(1, { "text": "Master", "value": 1 })
        showValue()
    }

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o === null || o.masterMode === undefined)
            return
        value = parseInt(o.masterMode, 10) || 0
        showValue()
    }

    ListModel {
        id: modes
        ListElement { text: "Slave"; value: 0 }
        ListElement { text: "Master"; value: 1 }
        ListElement { text: "Master+Slave"; value: 2 }
    }

    RowLabel { text: qsTr("Mode : ") }
    MyCombo {
        id: combo
        objectName: "masterModeCombo"
        width: 170
        model: modes
        textRole: "text"
        onActivated: {
            editor.value = modes.get(index).value
            root.configUpdate(JSON.stringify({ "masterMode": editor.value }))
        }
    }
}
