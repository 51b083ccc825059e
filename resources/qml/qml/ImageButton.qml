import QtQuick 2.15
import QtQuick.Controls 2.15

// A small button showing a picture ("delete.png", "right.png").
AbstractButton {
    id: button
    property alias source: picture.source
    property real angle: 0
    implicitWidth: 18
    implicitHeight: 18
    focusPolicy: Qt.NoFocus
    contentItem: Image {
        id: picture
        cache: false
        fillMode: Image.PreserveAspectFit
        rotation: button.angle
        opacity: button.pressed ? 0.6 : 1.0
        scale: button.hovered ? 1.1 : 1.0
    }
}
