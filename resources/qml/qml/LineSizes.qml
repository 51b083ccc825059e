import QtQuick 2.15
import QtQuick.Controls 2.15

// LED count of every line, against the model's LED budget, with a live test: the selected line lights on the
// card at the slider's length.
Item {
    id: editor
    property string jsonString: ""
    property int nbLignes: 0
    property var lineObjectList: []
    property int currentLine: 0
    property int maxVal: 0
    readonly property int pitch: 45

    width: 700
    height: 90

    onJsonStringChanged: load()

    function cellValues() {
        var values = []
        for (var i = 0; i < lineObjectList.length; ++i)
            values.push(lineObjectList[i].value)
        return values
    }

    function load() {
        var o = root.parseObject(jsonString)
        var sizes = (o !== null && Array.isArray(o.lineSizes)) ? o.lineSizes : []
        nbLignes = Math.min(sizes.length, root.nbrLignesMax)
        console.log("NbrLignes = " + nbLignes)

        for (var c = grid.children.length - 1; c >= 0; --c) {
            var old = grid.children[c]
            old.parent = null
            old.destroy()
        }
        var header = Qt.createComponent("LineSizeHeader.qml")
        var cellComponent = Qt.createComponent("LineSizeCell.qml")
        for (var h = 0; h < root.nbrLignesMax; ++h)
            header.createObject(grid, { "number": h + 1 })
        var cells = []
        var total = 0
        for (var f = 0; f < root.nbrLignesMax; ++f) {
            // Sizes from a card or a file are shown within what a cell accepts, so nothing out of range is
            // written back when a cell is finished.
            var size = f < nbLignes ? Math.min(Math.max(parseInt(sizes[f], 10) || 0, 0), 1500) : 0
            var cell = cellComponent.createObject(grid, { "index": f, "editor": editor, "text": String(size) })
            cell.objectName = "lineSizeCell" + f
            cells.push(cell)
            total += size
        }
        lineObjectList = cells
        root.lineSizesVal = cellValues()
        root.nbrLeds = total
        setTotalLabel()
        selectCell(0)
    }

    function selectCell(index) {
        if (index < 0 || index >= lineObjectList.length)
            return
        currentLine = index
        frame.x = grid.x + index * pitch - 1
        var value = lineObjectList[index].value
        console.log("current Line " + index)
        slider.to = Math.max(value, 1)
        slider.value = value
        callLinetest(value)
    }

    function setRectangleSelect(x) {
        selectCell(Math.floor((x - grid.x) / pitch))
    }

    function setJsonString() {
        var values = cellValues()
        var total = 0
        for (var i = 0; i < values.length; ++i)
            total += values[i]
        root.lineSizesVal = values
        root.nbrLeds = total
        setTotalLabel()
        root.configUpdate(JSON.stringify({ "lineSizes": values }))
    }

    function setTotalLabel() {
        maxVal = root.nbrLedsMax - root.nbrLeds
    }

    function callLinetest(length) {
        rootCpp.lineTest(currentLine, length, cellValues())
    }

    Column {
        x: 0
        y: 25
        width: root.rootLabelWidth
        spacing: 8
        RowLabel { text: qsTr("Taille des lignes") }
        RowLabel { text: qsTr("Total :"); height: 20 }
    }

    Grid {
        id: grid
        objectName: "lineSizeGrid"
        x: root.rootLabelWidth + 8
        y: 0
        columns: root.nbrLignesMax
        columnSpacing: 2
        rowSpacing: 5
    }

    Rectangle {
        id: frame
        objectName: "lineSizeFrame"
        x: grid.x - 1
        y: -3
        width: 44
        height: 55
        radius: 6
        color: "#10e3d3d3"
        border.color: "#ea0000"
        border.width: 2
        Behavior on x { NumberAnimation { duration: 300 } }
    }

    Text {
        id: totalLabel
        objectName: "totalLabel"
        x: grid.x + root.nbrLignesMax * editor.pitch + 10
        y: 25
        height: 25
        verticalAlignment: Text.AlignVCenter
        font.pointSize: root.textSize
        // Bound, so that it follows the totals and a change of language alike.
        color: root.nbrLeds > root.nbrLedsMax ? "#ff0000" : "black"
        text: qsTr("Total Leds : %1 max:%2").arg(root.nbrLeds).arg(root.nbrLedsMax)
    }

    Slider {
        id: slider
        objectName: "testSlider"
        x: grid.x
        y: 55
        width: 400
        height: 24
        from: 1
        to: 1
        stepSize: 1
        wheelEnabled: true
        focusPolicy: Qt.NoFocus
        onMoved: {
            console.log("Slider " + value)
            editor.callLinetest(value)
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.top
            anchors.bottomMargin: -6
            font.pointSize: root.textSize - 1
            text: slider.value
        }
        Text {
            anchors.left: parent.right
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            font.pointSize: root.textSize - 1
            text: slider.to
        }
    }
}
