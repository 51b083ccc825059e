import QtQuick 2.15
import QtQuick.Controls 2.15

// The output patch: the DMX channels sent for every pixel, in order. Its length is the number of channels per
// pixel, which bounds the LEDs a DMX output can drive.
Item {
    id: editor
    property string jsonString: ""
    property var configObject: []
    property var blocList: []
    property bool blocUpdate: false
    property int outmode: 1
    property alias typeModel: types

    width: root.rootLabelWidth + 650
    height: 220

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        // At most one channel per DMX slot: a damaged file must not freeze the panel.
        configObject = (o !== null && Array.isArray(o.map)) ? o.map.slice(0, 512) : []
        buildLines()
    }

    function elementOf(value) {
        return (value !== null && typeof value === "object" && !Array.isArray(value)) ? value : {}
    }

    function buildLines() {
        blocUpdate = true
        var component = Qt.createComponent("MapLine.qml")
        var list = []
        for (var i = 0; i < configObject.length; ++i) {
            var line = component.createObject(lineColumn, { "owner": editor, "channel": i + 1 })
            line.objectName = "mapLine" + i
            line.setDataObject(elementOf(configObject[i]))
            list.push(line)
        }
        blocList = list
        blocUpdate = false
        applyDmxLimits()
    }

    function destroyLines() {
        for (var i = blocList.length - 1; i >= 0; --i) {
            blocList[i].parent = null
            blocList[i].destroy()
        }
        blocList = []
    }

    // In DMX output the channels per pixel decide how many LEDs the card can drive.
    function applyDmxLimits() {
        root.bytesPerPixel = blocList.length
        if (root.outmode !== root.config_OUTMODE_LED && root.bytesPerPixel > 0) {
            if (root.modeleValue === root.modele_8S_DMX_JSON)
                root.nbrLedsMax = Math.floor(512 / root.bytesPerPixel) * 2
            else if (root.modeleValue === root.modele_AMBREL_DMXIN)
                root.nbrLedsMax = Math.floor(root.nbrCanauxDmxMax / root.bytesPerPixel)
        }
        root.setTotalLeds()
        console.log("BytesPerPix=" + root.bytesPerPixel)
    }

    function mapUpdate() {
        if (blocUpdate)
            return
        var list = []
        for (var i = 0; i < blocList.length; ++i)
            list.push(blocList[i].getElement())
        root.configUpdate(JSON.stringify({ "map": list }))
        configObject = list
    }

    function addBloc(line) {
        if (outmode === root.config_OUTMODE_LED && configObject.length >= 4) {
            console.log("Mode Leds : Pas plus de 4")
            return
        }
        if (configObject.length >= 512)
            return
        var at = blocList.indexOf(line)
        var list = configObject.slice()
        list.splice(at < 0 ? list.length : at + 1, 0, { "type": 0, "val": 0, "desc": "..." })
        configObject = list
        destroyLines()
        buildLines()
        mapUpdate()
    }

    function deleteBloc(line) {
        if (blocList.length <= 1)
            return
        var at = blocList.indexOf(line)
        if (at < 0)
            return
        var list = blocList.slice()
        list.splice(at, 1)
        blocList = list
        line.parent = null
        line.destroy()
        for (var i = 0; i < blocList.length; ++i) {
            blocList[i].channel = i + 1
            blocList[i].objectName = "mapLine" + i
        }
        mapUpdate()
        applyDmxLimits()
        console.log("deleted " + at)
    }

    function setModeDmx() {
        outmode = 1
        if (types.count === 4) {
            types.append({ "name": "Dmx In", "dot": "deeppink" })
            types.append({ "name": "Fixed Value", "dot": "lightskyblue" })
        }
        for (var i = 0; i < blocList.length; ++i)
            blocList[i].showType()
    }

    function setModeLed() {
        outmode = 0
        if (types.count === 6)
            types.remove(4, 2)
        for (var i = 0; i < blocList.length; ++i)
            blocList[i].showType()
    }

    ListModel {
        id: types
        ListElement { name: "Red"; dot: "red" }
        ListElement { name: "Green"; dot: "lime" }
        ListElement { name: "Blue"; dot: "blue" }
        ListElement { name: "White"; dot: "white" }
        ListElement { name: "Dmx In"; dot: "deeppink" }
        ListElement { name: "Fixed Value"; dot: "lightskyblue" }
    }

    Text {
        width: root.rootLabelWidth - 4
        horizontalAlignment: Text.AlignRight
        font.pixelSize: 12
        text: qsTr("Patch Sortie : ")
    }

    ScrollView {
        x: root.rootLabelWidth
        width: 650
        height: 200
        padding: 6
        clip: true
        contentWidth: availableWidth
        contentHeight: lineColumn.height
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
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
            id: lineColumn
            objectName: "mapColumn"
            spacing: 4
        }
    }
}
