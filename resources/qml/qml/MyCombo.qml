import QtQuick 2.15
import QtQuick.Controls 2.15

ComboBox {
    id: combo
    height: root.rowHeightDefault
    font.pointSize: root.textSize
    // Drawn rather than the style's picture, which Qt Quick would keep in its image cache.
    indicator: Canvas {
        x: combo.width - width - 8
        y: (combo.height - height) / 2
        width: 10
        height: 14
        contextType: "2d"
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = "#404040"
            ctx.lineWidth = 1.5
            ctx.beginPath()
            ctx.moveTo(1, 5)
            ctx.lineTo(width / 2, 1)
            ctx.lineTo(width - 1, 5)
            ctx.moveTo(1, height - 5)
            ctx.lineTo(width / 2, height - 1)
            ctx.lineTo(width - 1, height - 5)
            ctx.stroke()
        }
    }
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
