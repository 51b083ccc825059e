import QtQuick 2.15
import QtQuick.Controls 2.15

// The panel's text field: white, black 1-pixel border, rounded; numeric fields select their text on focus so that
// typing replaces the value.
TextField {
    id: field
    property color fieldColor: "white"
    property color borderColor: "black"
    property int borderWidth: 1

    height: root.rowHeightDefault
    color: "black"
    font.pointSize: root.textSize
    topPadding: 0
    bottomPadding: 0
    leftPadding: 4
    rightPadding: 4
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    onActiveFocusChanged: if (activeFocus) selectAll()

    background: Rectangle {
        color: field.fieldColor
        border.color: field.borderColor
        border.width: field.borderWidth
        radius: 5
    }
}
