import QtQuick 2.15

Color {
    text: "Couleur 254 : "
    jsonName: "col254"
}
