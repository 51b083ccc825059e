import QtQuick 2.15

// A line number above its cell.
Rectangle {
    property int number: 1
    width: 40
    height: 20
    radius: 3
    color: "#30ffffff"
    Text {
        anchors.centerIn: parent
        font.pointSize: root.textSize
        font.bold: true
        text: parent.number
    }
}
