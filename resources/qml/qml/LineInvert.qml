import QtQuick 2.15
import QtQuick.Controls 2.15

// One box per line: the line's pixels run the other way.
Item {
    id: editor
    property string jsonString: ""
    property var boxes: []
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        var invert = (o !== null && Array.isArray(o.lineInvert)) ? o.lineInvert : []
        console.log("NbrLignes Invert=" + invert.length)
        for (var c = boxRow.children.length - 1; c >= 0; --c) {
            var old = boxRow.children[c]
            old.parent = null
            old.destroy()
        }
        var list = []
        for (var f = 0; f < root.nbrLignesMax; ++f) {
            // A line the record says nothing about is not inverted.
            var checked = f < invert.length && (parseInt(invert[f], 10) || 0) !== 0
            var box = boxComponent.createObject(boxRow, { "checked": checked })
            box.objectName = "invertBox" + f
            list.push(box)
        }
        boxes = list
    }

    function updateLineConf() {
        var values = []
        for (var i = 0; i < boxes.length; ++i)
            values.push(boxes[i].checked ? 1 : 0)
        root.configUpdate(JSON.stringify({ "lineInvert": values }))
    }

    RowLabel { text: qsTr("Invert : ") }

    Row {
        id: boxRow
        x: root.rootLabelWidth + 8 + 14
        height: parent.height
        spacing: 32 - 15
    }

    Component {
        id: boxComponent
        CheckBox {
            id: box
            width: 15
            height: 15
            y: (editor.height - height) / 2
            padding: 0
            indicator: Rectangle {
                width: 15
                height: 15
                radius: 3
                color: "white"
                border.color: "black"
                Rectangle {
                    anchors.centerIn: parent
                    width: 9
                    height: 9
                    radius: 2
                    color: "#17a81a"
                    visible: box.checked
                }
            }
            onToggled: editor.updateLineConf()
        }
    }
}
