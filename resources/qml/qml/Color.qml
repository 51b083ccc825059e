import QtQuick 2.15
import QtQuick.Controls 2.15

// A programmable colour: red, green, blue and white, with a preview of red, green and blue.
Row {
    id: editor
    property string jsonString: ""
    property string text: ""
    property string jsonName: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    function fieldValue(field) {
        var v = parseInt(field.text, 10)
        return isNaN(v) ? 0 : v
    }

    function write() {
        var o = {}
        o[jsonName] = [fieldValue(red), fieldValue(green), fieldValue(blue), fieldValue(white)]
        root.configUpdate(JSON.stringify(o))
    }

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o === null || !Array.isArray(o[jsonName]))
            return
        var fields = [red, green, blue, white]
        for (var i = 0; i < 4 && i < o[jsonName].length; ++i)
            fields[i].text = String(parseInt(o[jsonName][i], 10) || 0)
    }

    RowLabel { text: editor.text }
    ColourField { id: red; objectName: editor.jsonName + "Red"; fieldColor: "#ff6464" }
    ColourField { id: green; objectName: editor.jsonName + "Green"; fieldColor: "#64ff64" }
    ColourField { id: blue; objectName: editor.jsonName + "Blue"; fieldColor: "#6464ff" }
    ColourField { id: white; objectName: editor.jsonName + "White"; fieldColor: "white" }
    Item {
        width: 30
        height: root.rowHeightDefault
        Rectangle {
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            border.color: "black"
            border.width: 1
            color: Qt.rgba(editor.fieldValue(red) / 255, editor.fieldValue(green) / 255,
                           editor.fieldValue(blue) / 255, 1)
        }
    }

    component ColourField: MyTextField {
        width: 40
        validator: IntValidator { bottom: 0; top: 255 }
        ToolTip.text: qsTr("valeur entre 0 et 255")
        ToolTip.delay: 800
        ToolTip.visible: hovered
        onTextEdited: {
            var v = parseInt(text, 10)
            if (isNaN(v))
                v = 0
            v = Math.min(v, 255)
            if (text !== String(v))
                text = String(v)
        }
        onEditingFinished: editor.write()
    }
}
