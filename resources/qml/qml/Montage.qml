import QtQuick 2.15

Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: 28

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o !== null && o.montage !== undefined)
            box.checked = (parseInt(o.montage, 10) || 0) !== 0
    }

    RowLabel { text: qsTr("Montage : "); height: editor.height }
    MyCheckBox {
        id: box
        objectName: "montageBox"
        height: editor.height
        text: qsTr("Lignes regroupées")
        onToggled: root.configUpdate(JSON.stringify({ "montage": checked ? 2 : 0 }))
    }
}
