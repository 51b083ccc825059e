import QtQuick 2.15
import QtQuick.Controls 2.15

// One pair: LEDs present, then LEDs absent.
Item {
    id: bloc
    property var owner: null
    // Read from the texts: while a field is being typed in, its text is ahead of bindings on it.
    function onCount() {
        return onField.count()
    }
    function offCount() {
        return offField.count()
    }

    function setValues(on, off) {
        onField.text = String(on)
        offField.text = String(off)
    }
    width: 110
    height: 40

    component CountField: MyTextField {
        id: field
        function count() {
            var v = parseInt(text, 10)
            return isNaN(v) ? 0 : v
        }
        width: 40
        height: 22
        y: 9
        maximumLength: 4
        horizontalAlignment: TextInput.AlignHCenter
        validator: IntValidator { bottom: 0; top: 9999 }
        text: "0"
        ToolTip.delay: 800
        ToolTip.visible: hovered
        onTextEdited: bloc.owner.fieldTyped(field)
        onEditingFinished: bloc.owner.setJsonString()
    }

    CountField {
        id: onField
        objectName: "onField"
        x: 0
        ToolTip.text: qsTr("Leds présentes")
    }
    CountField {
        id: offField
        objectName: "offField"
        x: 43
        fieldColor: "#919191"
        ToolTip.text: qsTr("Leds absentes")
    }
    ImageButton {
        objectName: "deleteButton"
        x: 88
        y: 2
        source: "delete.png"
        onClicked: bloc.owner.deleteBloc(bloc)
    }
    ImageButton {
        objectName: "addButton"
        x: 88
        y: 21
        source: "right.png"
        onClicked: bloc.owner.addBloc(bloc)
    }
}
