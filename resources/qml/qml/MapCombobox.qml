import QtQuick 2.15
import QtQuick.Controls 2.15

// The patch type list: the name in white beside a dot of its colour, on a rounded blue background.
ComboBox {
    id: combo
    textRole: "name"
    height: 26
    font.pointSize: root.textSize

    function dotOf(index) {
        return (model && index >= 0 && index < count) ? model.get(index).dot : "transparent"
    }

    contentItem: Item {
        Rectangle {
            id: dot
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 15
            height: 15
            radius: 7.5
            border.color: "#202020"
            color: combo.dotOf(combo.currentIndex)
        }
        Text {
            anchors.left: dot.right
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: combo.displayText
            font: combo.font
            color: "white"
        }
    }

    indicator: Canvas {
        id: chevron
        x: combo.width - width - 8
        y: (combo.height - height) / 2
        width: 12
        height: 8
        contextType: "2d"
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = "white"
            ctx.lineWidth = 2
            ctx.beginPath()
            ctx.moveTo(1, 1)
            ctx.lineTo(width / 2, height - 1)
            ctx.lineTo(width - 1, 1)
            ctx.stroke()
        }
    }

    background: Rectangle {
        radius: 6
        color: Qt.rgba(84 / 254, 144 / 254, 214 / 254, 0.9)
        border.color: Qt.darker(color, 1.6)
        border.width: 1
    }

    delegate: ItemDelegate {
        width: combo.width
        height: 24
        highlighted: combo.highlightedIndex === index
        contentItem: Row {
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 15
                height: 15
                radius: 7.5
                border.color: "#202020"
                color: model.dot
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: model.name
                font: combo.font
            }
        }
        background: Rectangle {
            color: parent.hovered || parent.highlighted ? "#68c169" : "white"
        }
    }
}
