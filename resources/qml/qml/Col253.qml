import QtQuick 2.15

Color {
    text: qsTr("Couleur 253 : ")
    jsonName: "col253"
}
