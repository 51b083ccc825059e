import QtQuick 2.15
import QtQuick.Controls 2.15

ComboBox {
    id: combo
    height: root.rowHeightDefault
    font.pointSize: root.textSize
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: root.rowHeightDefault
        radius: 5
        border.color: "#6d5656"
        border.width: 1
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#d3d3d3" }
            GradientStop { position: 0.5; color: "#efefef" }
            GradientStop { position: 1.0; color: "#bcbcbc" }
        }
    }
}
