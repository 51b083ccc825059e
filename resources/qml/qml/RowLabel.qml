import QtQuick 2.15

// The label that starts every editor row.
Text {
    width: root.rootLabelWidth
    height: root.rowHeightDefault
    horizontalAlignment: Text.AlignRight
    verticalAlignment: Text.AlignVCenter
    font.pointSize: root.textSize
}
