import QtQuick 2.15
import QtQuick.Controls 2.15

// The configuration panel: holds one card record as JSON text and builds one editor per key it knows, in a fixed
// order, shown or hidden by model, master mode and output mode. Editors write back through configUpdate, which
// only changes keys the record already has. The dialog around it is "rootCpp".
Rectangle {
    id: root
    objectName: "root"
    width: 775
    height: 640
    radius: 10
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#b0a4a4" }
        GradientStop { position: 1.0; color: "#667683" }
    }

    readonly property int modele_8S_LED_JSON: 3
    readonly property int modele_8S_DMX_JSON: 4
    readonly property int modele_AMBREL_DMXIN: 21
    readonly property int config_OUTMODE_LED: 0
    readonly property int config_OUTMODE_DMX: 1
    readonly property int configMmodeMaster: 1 // CONFIG_MMODE_MASTER

    property var objectList: ["NomCarte.qml", "DMXaddr.qml", "MasterMode.qml", "OutMode.qml", "Montage.qml",
        "CutPixel.qml", "CutLine.qml", "LedType.qml", "DefaultDmx.qml", "NbrLines.qml", "PeriodeLed.qml",
        "LineSizes.qml", "LineInvert.qml", "Col253.qml", "Col254.qml", "OutLines.qml", "Map.qml", "Modele.qml"]
    property var listeMaster: ["NomCarte.qml", "DMXaddr.qml", "MasterMode.qml", "DefaultDmx.qml", "Modele.qml",
        "NbrLines.qml", "CutLine.qml"]
    property var listeNonMaster: ["NomCarte.qml", "DMXaddr.qml", "MasterMode.qml", "OutMode.qml", "Montage.qml",
        "CutPixel.qml", "LedType.qml", "DefaultDmx.qml", "PeriodeLed.qml", "LineSizes.qml", "LineInvert.qml",
        "Col253.qml", "Col254.qml", "OutLines.qml", "Map.qml", "Modele.qml"]

    property string jsonConfig: ""
    property var componentList: []
    property var mapObject: null
    property var masterModeObject: null
    property var lineSizesObject: null
    property var periodeLedObject: null
    property var lineInvertObject: null

    property int rootLabelWidth: 100
    property int rowHeightDefault: 25
    property int textSize: 10

    property int nbrLedsMax: 2500
    property int nbrLeds: 0
    property int nbrLignesMax: 8
    property int nbrCanauxDmxMax: 1024
    property int outmode: -1
    property int modeleValue: 0
    property var lineSizesVal: []
    property int bytesPerPixel: 3

    onOutmodeChanged: applyOutMode()

    // The editor built from `file` for the current record, or null.
    function editorFor(file) {
        for (var i = 0; i < componentList.length; ++i) {
            if (componentList[i][1] === file)
                return componentList[i][0]
        }
        return null
    }

    // "nomCarte" -> "NomCarte.qml"
    function editorFile(key) {
        return key.charAt(0).toUpperCase() + key.slice(1) + ".qml"
    }

    function parseObject(text) {
        var o
        try {
            o = JSON.parse(text)
        } catch (e) {
            return null
        }
        if (o === null || typeof o !== "object" || Array.isArray(o))
            return null
        return o
    }

    function setConfig() {
        console.log(jsonConfig)
        var record = parseObject(jsonConfig)
        if (record === null) {
            // The editors keep showing the last good record.
            console.log("Invalid JSON...")
            return
        }

        for (var i = componentList.length - 1; i >= 0; --i) {
            var old = componentList[i][0]
            old.visible = false
            old.parent = null
            old.destroy()
        }
        componentList = []
        mapObject = null
        masterModeObject = null
        lineSizesObject = null
        periodeLedObject = null
        lineInvertObject = null
        lineSizesVal = []

        var kept = []
        var keys = Object.keys(record)
        for (var k = 0; k < keys.length; ++k) {
            var key = keys[k]
            if (key === "modele") {
                modeleCard.visible = true
                modeleValue = parseInt(record[key], 10) || 0
                modeleCard.setModelNumber(modeleValue)
                console.log("Modele : " + modeleValue)
                continue
            }
            var file = editorFile(key)
            var position = objectList.indexOf(file)
            if (position >= 0)
                kept.push([position, file, key])
        }
        kept.sort(function (a, b) { return a[0] - b[0] })
        console.log("create objects")

        var masterMode = 0
        var list = []
        for (var n = 0; n < kept.length; ++n) {
            var entry = kept[n]
            var component = Qt.createComponent(entry[1])
            if (component.status !== Component.Ready) {
                console.log("Err component " + entry[1] + " : " + component.errorString())
                continue
            }
            var editor = component.createObject(editorColumn)
            if (editor === null)
                continue
            var one = {}
            one[entry[2]] = record[entry[2]]
            editor.jsonString = JSON.stringify(one)
            switch (entry[1]) {
            case "OutMode.qml":
                outmode = parseInt(record[entry[2]], 10) || 0
                console.log("Outmode : " + outmode)
                break
            case "Map.qml":
                mapObject = editor
                break
            case "PeriodeLed.qml":
                periodeLedObject = editor
                break
            case "LineInvert.qml":
                lineInvertObject = editor
                break
            case "MasterMode.qml":
                masterMode = parseInt(record[entry[2]], 10) || 0
                masterModeObject = editor
                console.log("MasterMode : " + masterMode)
                break
            case "LineSizes.qml":
                lineSizesObject = editor
                break
            }
            list.push([editor, entry[1]])
        }
        componentList = list

        setMasterMode(masterMode)
        applyOutMode()
    }

    // No record at all: every editor goes and the model card is hidden (a card whose read failed, or a dialog
    // opened for another card). jsonConfig is left empty, so nothing can be sent or saved from it.
    function clearConfig() {
        jsonConfig = "{}"
        setConfig()
        jsonConfig = ""
        modeleValue = 0
        modeleCard.visible = false
    }

    // Output-mode rules: LED drops the DMX-only entries and shows the LED period and line inversion.
    function applyOutMode() {
        if (outmode === config_OUTMODE_LED) {
            if (mapObject)
                mapObject.setModeLed()
            if (masterModeObject)
                masterModeObject.setModeLed()
            if (periodeLedObject)
                periodeLedObject.visible = listeVisible("PeriodeLed.qml")
            if (lineInvertObject)
                lineInvertObject.visible = listeVisible("LineInvert.qml")
        } else {
            if (mapObject)
                mapObject.setModeDmx()
            if (masterModeObject)
                masterModeObject.setModeDmx()
            if (outmode === config_OUTMODE_DMX) {
                if (periodeLedObject)
                    periodeLedObject.visible = false
                if (lineInvertObject)
                    lineInvertObject.visible = false
            }
        }
    }

    // Whether an editor belongs to the current master mode's list.
    function listeVisible(file) {
        var masterEditor = masterModeObject
        var master = masterEditor !== null && masterEditor.value === configMmodeMaster
        return (master ? listeMaster : listeNonMaster).indexOf(file) >= 0
    }

    function setMasterMode(mode) {
        var master = parseInt(mode, 10) === configMmodeMaster
        var list = master ? listeMaster : listeNonMaster
        for (var i = 0; i < componentList.length; ++i)
            componentList[i][0].visible = list.indexOf(componentList[i][1]) >= 0
        var address = editorFor("DMXaddr.qml")
        var out = editorFor("OutMode.qml")
        if (master) {
            if (address)
                address.setMaster(1)
            if (out) {
                // A master card always outputs DMX.
                out.jsonString = JSON.stringify({ "outMode": config_OUTMODE_DMX })
                configUpdate(JSON.stringify({ "outMode": config_OUTMODE_DMX }))
            }
            return
        }
        var cutPixel = editorFor("CutPixel.qml")
        if (cutPixel && modeleValue === modele_8S_LED_JSON)
            cutPixel.visible = false
        if (out && (modeleValue === modele_8S_LED_JSON || modeleValue === modele_8S_DMX_JSON))
            out.visible = false
        var montage = editorFor("Montage.qml")
        if (montage && (modeleValue === modele_AMBREL_DMXIN || modeleValue === modele_8S_DMX_JSON))
            montage.visible = false
        if (address)
            address.setMaster(0)
        if (outmode === config_OUTMODE_DMX) {
            if (periodeLedObject)
                periodeLedObject.visible = false
            if (lineInvertObject)
                lineInvertObject.visible = false
        }
    }

    function configUpdate(text) {
        console.log("update : " + text)
        var change = parseObject(text)
        if (change === null) {
            console.log("Err conf")
            return
        }
        var keys = Object.keys(change)
        for (var i = 0; i < keys.length; ++i) {
            var key = keys[i]
            console.log("Key " + key)
            // Parsed again for every key: a master-mode change writes the output mode in between.
            var record = parseObject(jsonConfig)
            if (record !== null && record.hasOwnProperty(key)) {
                record[key] = change[key]
                jsonConfig = JSON.stringify(record)
            } else {
                console.log("Err conf")
            }
            if (key === "outMode")
                outmode = parseInt(change[key], 10) || 0
            else if (key === "masterMode")
                setMasterMode(change[key])
        }
    }

    function setTotalLeds() {
        if (lineSizesObject)
            lineSizesObject.setTotalLabel()
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.margins: 2
        clip: true
        contentWidth: content.width
        contentHeight: content.height
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        ScrollBar.horizontal.policy: ScrollBar.AsNeeded

        Item {
            id: content
            width: Math.max(scroll.availableWidth, editorColumn.width + 10)
            height: Math.max(editorColumn.y + editorColumn.height + 15, modeleCard.height + 20)

            Column {
                id: editorColumn
                objectName: "editorColumn"
                x: 5
                y: 15
                spacing: 12
            }

            Modele {
                id: modeleCard
                objectName: "modeleCard"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: 10
                anchors.topMargin: 10
                visible: false
                z: 2
            }
        }
    }
}
