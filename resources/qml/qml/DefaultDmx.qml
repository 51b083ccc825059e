import QtQuick 2.15
import QtQuick.Controls 2.15

// What the card does without DMX: carry on with the last frame, or play its list.
Row {
    id: editor
    property string jsonString: ""
    property bool loading: false
    spacing: 5
    width: 700
    height: root.rowHeightDefault

    onJsonStringChanged: {
        var o = root.parseObject(jsonString)
        if (o === null || o.defaultDmx === undefined)
            return
        loading = true
        if ((parseInt(o.defaultDmx, 10) || 0) === 0)
            continueButton.checked = true
        else
            playListButton.checked = true
        loading = false
    }

    RowLabel { text: qsTr("Défaut DMX : ") }
    RadioButton {
        id: continueButton
        objectName: "continueButton"
        height: root.rowHeightDefault
        padding: 0
        font.pointSize: root.textSize
        text: "Continue"
        checked: true
    }
    RadioButton {
        id: playListButton
        objectName: "playListButton"
        height: root.rowHeightDefault
        padding: 0
        font.pointSize: root.textSize
        text: "Play List"
        onCheckedChanged: {
            if (editor.loading)
                return
            console.log("check Continue :" + continueButton.checked)
            root.configUpdate(JSON.stringify({ "defaultDmx": checked ? 1 : 0 }))
        }
    }
}
