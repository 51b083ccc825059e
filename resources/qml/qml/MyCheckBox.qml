import QtQuick 2.15
import QtQuick.Controls 2.15

CheckBox {
    id: box
    font.pointSize: root.textSize
    padding: 0
    indicator: Rectangle {
        implicitWidth: 26
        implicitHeight: 26
        x: box.leftPadding
        y: (box.height - height) / 2
        radius: 3
        color: "#b0ffffff"
        border.color: "black"
        border.width: 1
        Text {
            anchors.centerIn: parent
            text: "\u2714"
            font.pointSize: 18
            color: "#17a81a"
            visible: box.checked
        }
    }
    contentItem: Text {
        text: box.text
        font: box.font
        verticalAlignment: Text.AlignVCenter
        leftPadding: box.indicator.width + 6
    }
}
