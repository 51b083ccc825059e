import QtQuick 2.15
import QtQuick.Controls 2.15

// The card's outputs: for each, the lines it carries (computer only), its direction, and the blocks of present
// and absent LEDs along it.
Item {
    id: editor
    property string jsonString: ""
    property var rows: []
    readonly property int maxOutputs: 128
    width: root.rootLabelWidth + 650
    height: 200

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        var elements = (o !== null && Array.isArray(o.outLines)) ? o.outLines : []
        // A damaged file must not freeze the panel: no card has more outputs than this.
        elements = elements.slice(0, maxOutputs)
        for (var c = rowColumn.children.length - 1; c >= 0; --c) {
            var old = rowColumn.children[c]
            old.parent = null
            old.destroy()
        }
        var component = Qt.createComponent(root.modeleValue === 30 ? "OutLineList.qml" : "OutLineListSimple.qml")
        var list = []
        for (var k = 0; k < elements.length; ++k) {
            var element = elements[k]
            if (element === null || typeof element !== "object" || Array.isArray(element))
                element = {}
            var row = component.createObject(rowColumn, { "ligneNumber": k + 1, "owner": editor })
            row.objectName = "outLine" + k
            row.setDataObject(element)
            list.push(row)
        }
        rows = list
        setJsonString()
    }

    function setJsonString() {
        var result = []
        for (var i = 0; i < rows.length; ++i)
            result.push(rows[i].resultOutLine)
        root.configUpdate(JSON.stringify({ "outLines": result }))
    }

    Text {
        width: root.rootLabelWidth - 4
        horizontalAlignment: Text.AlignRight
        font.pointSize: root.textSize
        textFormat: Text.RichText
        text: qsTr("Configuration <br>lignes : ")
    }

    ScrollView {
        id: scroll
        x: root.rootLabelWidth
        width: 650
        height: 200
        padding: 6
        clip: true
        contentWidth: rowColumn.width
        contentHeight: rowColumn.height
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        background: Rectangle {
            radius: 6
            border.color: "black"
            border.width: 1
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#7d93a5cf" }
                GradientStop { position: 1.0; color: "#b3e4efe9" }
            }
        }
        Column {
            id: rowColumn
            objectName: "outLineColumn"
            spacing: 5
        }
    }
}
