import QtQuick 2.15

// The blocks of present ("on") and absent ("off") LEDs along one output, never more in all than its line holds.
Item {
    id: editor
    property var dataObjectInit: []
    property int ligneNumber: 1
    property var outRow: null
    property int maxValue: 0
    property int totalOnOff: 0
    property var result: []
    property var blocList: []
    readonly property int maxBlocs: 256
    property alias totalsText: totals.text

    width: 400
    height: 40

    onDataObjectInitChanged: load()

    // The LED count of this output's line; 0 for a line the line sizes do not list.
    function lineSize() {
        var sizes = root.lineSizesVal
        if (!sizes || ligneNumber - 1 >= sizes.length)
            return 0
        return numberOf(sizes[ligneNumber - 1])
    }

    function numberOf(value) {
        var v = parseInt(value, 10)
        return isNaN(v) ? 0 : Math.max(0, v)
    }

    function load() {
        maxValue = lineSize()
        console.log("LEdsOnOff maxValue : " + maxValue)
        for (var i = blocList.length - 1; i >= 0; --i) {
            blocList[i].parent = null
            blocList[i].destroy()
        }
        // Blocks beyond what a line can hold come only from a damaged file.
        var pairs = Array.isArray(dataObjectInit) ? dataObjectInit.slice(0, 2 * maxBlocs) : []
        var list = []
        var first = blocComponent.createObject(editor, { "owner": editor })
        first.setValues(Math.min(numberOf(pairs.length > 0 ? pairs[0] : 0), maxValue),
                        numberOf(pairs.length > 1 ? pairs[1] : 0))
        list.push(first)
        for (var p = 2; p < pairs.length; p += 2) {
            var bloc = blocComponent.createObject(editor, { "owner": editor })
            bloc.setValues(numberOf(pairs[p]), numberOf(p + 1 < pairs.length ? pairs[p + 1] : 0))
            list.push(bloc)
        }
        blocList = list
        placeBlocs()
        countLeds()
        // The result follows what is shown, so a change elsewhere in the row writes these blocks as shown.
        result = flatList()
    }

    function flatList() {
        var list = []
        for (var i = 0; i < blocList.length; ++i) {
            list.push(blocList[i].onCount())
            list.push(blocList[i].offCount())
        }
        return list
    }

    function placeBlocs() {
        for (var i = 0; i < blocList.length; ++i) {
            blocList[i].x = 100 + i * (blocList[i].width + 5)
            blocList[i].objectName = "bloc" + i
        }
        width = Math.max(400, 100 + blocList.length * 115)
    }

    function addBloc(bloc) {
        if (blocList.length >= maxBlocs)
            return
        var at = blocList.indexOf(bloc)
        var fresh = blocComponent.createObject(editor, { "owner": editor })
        fresh.setValues(Math.max(0, maxValue - totalOnOff), 0)
        var list = blocList.slice()
        list.splice(at < 0 ? list.length : at + 1, 0, fresh)
        blocList = list
        placeBlocs()
        setJsonString()
    }

    function deleteBloc(bloc) {
        if (blocList.length <= 1)
            return
        var at = blocList.indexOf(bloc)
        if (at < 0)
            return
        var list = blocList.slice()
        list.splice(at, 1)
        blocList = list
        bloc.parent = null
        bloc.destroy()
        placeBlocs()
        countLeds()
        setJsonString()
        console.log("deleted " + at)
    }

    // A field was typed in: the whole output must stay within its line.
    function fieldTyped(field) {
        maxValue = lineSize()
        var v = numberOf(field.text)
        field.text = String(v)
        countLeds()
        if (totalOnOff > maxValue)
            v = v - (totalOnOff - maxValue)
        if (v < 0)
            v = 0
        if (field.text !== String(v))
            field.text = String(v)
        countLeds()
    }

    function countLeds() {
        var on = 0
        var off = 0
        for (var i = 0; i < blocList.length; ++i) {
            on += blocList[i].onCount()
            off += blocList[i].offCount()
        }
        totalOnOff = on + off
        totals.text = on + "+" + off + "=" + (on + off)
    }

    function setJsonString() {
        result = flatList()
        countLeds()
        if (outRow)
            outRow.updateLineConf()
    }

    Column {
        width: 95
        Text {
            font.pixelSize: 12
            text: qsTr("Total On / Off : ")
        }
        Text {
            id: totals
            objectName: "totals"
            font.pixelSize: 12
            font.bold: true
            text: "0+0=0"
        }
    }

    Component {
        id: blocComponent
        LedsOnOffBloc {}
    }
}
