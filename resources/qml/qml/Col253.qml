import QtQuick 2.15

Color {
    text: "Couleur 253 : "
    jsonName: "col253"
}
