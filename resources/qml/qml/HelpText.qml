import QtQuick 2.15
import QtQuick.Controls 2.15

// A help text to the right of an editor: grey, borderless, not editable.
TextField {
    height: root.rowHeightDefault
    readOnly: true
    activeFocusOnPress: false
    font.pointSize: root.textSize - 1
    topPadding: 0
    bottomPadding: 0
    leftPadding: 6
    rightPadding: 6
    verticalAlignment: TextInput.AlignVCenter
    color: "#202020"
    background: Rectangle {
        color: "#aaaaaa"
        radius: 5
    }
}
