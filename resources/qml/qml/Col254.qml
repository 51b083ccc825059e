import QtQuick 2.15

Color {
    text: qsTr("Couleur 254 : ")
    jsonName: "col254"
}
