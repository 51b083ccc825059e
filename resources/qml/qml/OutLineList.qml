import QtQuick 2.15
import QtQuick.Controls 2.15

// One output of the computer: its number, the lines it carries ("1,2"), its direction and its LED blocks.
Item {
    id: row
    property int ligneNumber: 1
    property var owner: null
    property var resultOutLine: ({})
    width: 700
    height: 40

    function setDataObject(element) {
        var lines = Array.isArray(element.qzrLines) ? element.qzrLines : []
        linesField.text = lines.join(",")
        invertBox.checked = element.invert !== undefined && (parseInt(element.invert, 10) || 0) !== 0
        resultOutLine = element
        onOff.dataObjectInit = Array.isArray(element.ledsOnOff) ? element.ledsOnOff : []
    }

    // "1,2" -> [1, 2]; null for anything else.
    function parseLines(text) {
        var list
        try {
            list = JSON.parse("[" + text + "]")
        } catch (e) {
            return null
        }
        for (var i = 0; i < list.length; ++i) {
            if (typeof list[i] !== "number")
                return null
        }
        return list
    }

    function updateLineConf() {
        var element = resultOutLine
        element.ledsOnOff = onOff.result
        element.invert = invertBox.checked ? 1 : 0
        var lines = parseLines(linesField.text)
        if (lines !== null)
            element.qzrLines = lines
        resultOutLine = element
        console.log("Conf ligne Out: " + JSON.stringify(element))
        if (owner)
            owner.setJsonString()
    }

    Text {
        id: number
        width: 30
        height: row.height
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.textSize
        font.bold: true
        text: row.ligneNumber
    }
    MyTextField {
        id: linesField
        objectName: "qzrLinesField"
        x: 38
        y: 10
        width: 80
        height: 20
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,3}(,[0-9]{0,3}){0,63}/ }
        ToolTip.text: qsTr("Liste des lignes qzr attribuées à cette sortie ex : 1,2")
        ToolTip.delay: 800
        ToolTip.visible: hovered
        onEditingFinished: row.updateLineConf()
    }
    Text {
        x: 124
        height: row.height
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.textSize
        text: "Invert"
    }
    CheckBox {
        id: invertBox
        objectName: "invertBox"
        x: 168
        y: 10
        width: 20
        height: 20
        padding: 0
        indicator: Rectangle {
            width: 20
            height: 20
            radius: 4
            color: "white"
            border.color: "black"
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: "#443355"
                visible: invertBox.checked
            }
        }
        onToggled: row.updateLineConf()
    }
    LedsOnOff {
        id: onOff
        objectName: "ledsOnOff"
        x: 196
        ligneNumber: row.ligneNumber
        outRow: row
    }
}
