import QtQuick 2.15

// The model card: a picture of the card, its name, and the limits the model brings to the other editors.
Rectangle {
    id: card
    property int modelNumber: 0
    // The last model with a card of its own: an unknown number leaves its title and picture in place.
    property int titleModel: 0
    property alias title: titleText.text
    property alias imageSource: picture.source

    width: 210
    height: 150
    color: "#b9ffffff"
    radius: 5
    border.width: 2
    border.color: "#404040"

    function applyLimits(code) {
        var limits = rootCpp.panelLimits(code)
        if (limits.ledMax !== undefined)
            root.nbrLedsMax = limits.ledMax
        if (limits.lines !== undefined)
            root.nbrLignesMax = limits.lines
        if (limits.dmxChannels !== undefined)
            root.nbrCanauxDmxMax = limits.dmxChannels
    }

    // The title of a model, bound to `titleModel` so that a change of language shows it again.
    function titleOf(code) {
        switch (code) {
        case root.modele_8S_DMX_JSON:
            return qsTr("<b>Glintrow Tessa</b>")
        case root.modele_8S_LED_JSON:
            return qsTr("<b>Glintrow Orvi</b><br>max 800 Leds / 8 lines")
        case root.modele_AMBREL_DMXIN:
            return qsTr("<b>Glintrow Lumo</b><br>250 leds ou 256 canaux DMX<br>8 lignes")
        case 30:
            return qsTr("<b>Calculateur</b>")
        default:
            return qsTr("<b>carte</b><br>max ... leds / . lignes")
        }
    }

    function setModelNumber(code) {
        modelNumber = code
        switch (code) {
        case root.modele_8S_DMX_JSON:
            titleModel = code
            picture.source = "qrc:/qml/qml/img/800-dmx.png"
            titleText.horizontalAlignment = Text.AlignHCenter
            applyLimits(code)
            break
        case root.modele_8S_LED_JSON:
            titleModel = code
            picture.source = "qrc:/qml/qml/img/800-led.png"
            titleText.horizontalAlignment = Text.AlignHCenter
            applyLimits(code)
            break
        case root.modele_AMBREL_DMXIN:
            titleModel = code
            picture.source = "qrc:/qml/qml/img/250-2.png"
            titleText.horizontalAlignment = Text.AlignLeft
            applyLimits(code)
            break
        case 30:
            // The computer keeps the panel's default limits.
            titleModel = code
            picture.source = ""
            titleText.horizontalAlignment = Text.AlignHCenter
            break
        default:
            break
        }
    }

    Text {
        id: titleText
        objectName: "modeleTitle"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 6
        textFormat: Text.RichText
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        wrapMode: Text.WordWrap
        text: card.titleOf(card.titleModel)
    }

    Image {
        id: picture
        objectName: "modeleImage"
        cache: false
        // Below the title, whatever its number of lines.
        anchors.top: titleText.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 2
        anchors.bottomMargin: 6
        width: parent.width - 16
        fillMode: Image.PreserveAspectFit
        source: "ambrel1.png"
    }
}
