import QtQuick 2.15
import QtQuick.Controls 2.15

// One DMX channel of a pixel: a colour component, a DMX input channel (number or formula in m), or a fixed value.
Item {
    id: line
    property var owner: null
    property int channel: 1
    property var element: ({})
    readonly property int typeIndex: combo.currentIndex
    property alias paramField: param
    property alias descField: desc
    property alias typeCombo: combo

    width: 620
    height: 30

    readonly property int typeDmxIn: 4
    readonly property int typeFixed: 5
    // The type the parameter field was last set up for; its tooltip follows it (and the language).
    property int paramType: -1

    function setDataObject(el) {
        element = el
        desc.text = el.desc !== undefined ? String(el.desc) : ""
        param.text = el.val !== undefined ? String(el.val) : ""
        showType()
    }

    // Shows the element's type; a type the list does not offer (DMX-only types in LED output) shows nothing.
    function showType() {
        var type = parseInt(element.type, 10)
        combo.currentIndex = (!isNaN(type) && type >= 0 && type < combo.count) ? type : -1
        showParamState(type)
    }

    function showParamState(type) {
        param.readOnly = !(type === typeDmxIn || type === typeFixed)
        paramType = type
    }

    function getElement() {
        return element
    }

    function getDataObject() {
        var type = combo.currentIndex
        element = { "type": type, "desc": desc.text, "val": param.text }
        showParamState(type)
        if (owner)
            owner.mapUpdate()
    }

    function testFormule(field) {
        var result = rootCpp.evalFormula(field.text)
        if (result.ok) {
            field.borderColor = "white"
            field.borderWidth = 1
            console.log("Eval OK : " + result.value)
            getDataObject()
        } else {
            field.borderColor = "#ff0000"
            field.borderWidth = 2
            console.log("Eval error : " + result.error)
        }
    }

    Text {
        id: number
        width: 30
        height: line.height
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.textSize
        font.bold: true
        text: line.channel
    }

    MapCombobox {
        id: combo
        objectName: "typeCombo"
        x: 36
        y: 2
        width: 150
        model: line.owner ? line.owner.typeModel : null
        onActivated: line.getDataObject()
    }

    Rectangle {
        x: 192
        width: 140
        height: 30
        radius: 5
        color: "#d3bcbc"
        Text {
            x: 5
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            font.pointSize: root.textSize - 1
            text: qsTr("Param :")
        }
        MyTextField {
            id: param
            objectName: "paramField"
            x: 55
            y: 3
            width: 80
            height: 24
            maximumLength: 12
            validator: RegularExpressionValidator { regularExpression: /[0-9()+\-*ml]*/ }
            ToolTip.text: line.paramType === line.typeDmxIn
                              ? qsTr("valeur canal ou formule ex: 3*m+15 avec m=numéro de machine")
                              : line.paramType === line.typeFixed ? qsTr("valeur entre 0 et 255") : qsTr("non utilisé")
            ToolTip.delay: 800
            ToolTip.timeout: 5000
            ToolTip.visible: hovered
            onTextEdited: {
                // A plain number is kept within what its type allows; a formula is tested when finished.
                if (!/^[0-9]*$/.test(text))
                    return
                var v = text === "" ? 0 : parseInt(text, 10)
                if (line.typeIndex === line.typeDmxIn)
                    v = Math.min(Math.max(v, 0), 512)
                else if (line.typeIndex === line.typeFixed)
                    v = Math.min(Math.max(v, 0), 255)
                else
                    return
                if (text !== String(v))
                    text = String(v)
            }
            onEditingFinished: line.testFormule(param)
        }
    }

    Rectangle {
        x: 338
        width: 200
        height: 30
        radius: 5
        color: "#b1c3ce"
        Text {
            x: 5
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            font.pointSize: root.textSize - 1
            text: qsTr("Description :")
        }
        MyTextField {
            id: desc
            objectName: "descField"
            x: 86
            y: 3
            width: 110
            height: 24
            maximumLength: 12
            onEditingFinished: line.getDataObject()
        }
    }

    ImageButton {
        objectName: "deleteButton"
        x: 546
        y: 6
        source: "delete.png"
        onClicked: line.owner.deleteBloc(line)
    }
    ImageButton {
        objectName: "addButton"
        x: 570
        y: 6
        source: "right.png"
        angle: 90
        onClicked: line.owner.addBloc(line)
    }
}
