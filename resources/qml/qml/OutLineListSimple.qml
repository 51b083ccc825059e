import QtQuick 2.15

// One output: its number and its blocks of present and absent LEDs.
Item {
    id: row
    property int ligneNumber: 1
    property var owner: null
    property var resultOutLine: ({})
    width: 700
    height: 40

    function setDataObject(element) {
        resultOutLine = element
        onOff.dataObjectInit = Array.isArray(element.ledsOnOff) ? element.ledsOnOff : []
    }

    function updateLineConf() {
        var element = resultOutLine
        element.ledsOnOff = onOff.result
        resultOutLine = element
        console.log("Conf ligne Out: " + JSON.stringify(element))
        if (owner)
            owner.setJsonString()
    }

    Text {
        width: 30
        height: row.height
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.textSize
        font.bold: true
        text: row.ligneNumber
    }
    LedsOnOff {
        id: onOff
        objectName: "ledsOnOff"
        x: 40
        ligneNumber: row.ligneNumber
        outRow: row
    }
}
