import QtQuick 2.15

Row {
    id: editor
    property string jsonString: ""
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o === null || o.outMode === undefined)
            return
        var mode = parseInt(o.outMode, 10) || 0
        combo.currentIndex = (mode === root.config_OUTMODE_LED) ? 0 : 1
    }

    RowLabel { text: qsTr("Sortie : ") }
    MyCombo {
        id: combo
        objectName: "outModeCombo"
        width: 170
        model: ["LedStrip", "DMX"]
        onActivated: {
            if (index === root.config_OUTMODE_LED)
                root.nbrLedsMax = rootCpp.panelLimits(root.modele_AMBREL_DMXIN).ledMax
            else
                root.nbrLedsMax = Math.floor(root.nbrCanauxDmxMax / Math.max(1, root.bytesPerPixel))
            root.setTotalLeds()
            root.configUpdate(JSON.stringify({ "outMode": index }))
        }
    }
}
