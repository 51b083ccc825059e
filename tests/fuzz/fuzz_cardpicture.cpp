// Pictures for the card ("send-image", "Envoi Image"): the size is read from the header and anything larger than
// the card's area is refused before a pixel is decoded; what does load fits the card and builds its image.
#include "cardimages.h"
#include "fuzzcommon.h"

#include <QBuffer>
#include <QImage>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer device;
    device.setData(fuzzBytes(data, size));
    if (!device.open(QIODevice::ReadOnly))
        return 0;
    QImage picture;
    QString error;
    if (cardimages::loadCardPicture(&device, &picture, &error)) {
        FUZZ_CHECK(error.isEmpty());
        FUZZ_CHECK(!picture.isNull());
        FUZZ_CHECK(qint64(picture.width()) * picture.height() <= cardimages::kMaxCardImagePixels);
        const cardimages::BuildResult image = cardimages::buildCardImage(picture);
        FUZZ_CHECK(image.ok());
        FUZZ_CHECK(image.data.size() == cardimages::kCardImageHeaderSize + 4 * picture.width() * picture.height());
    } else {
        FUZZ_CHECK(picture.isNull());
    }
    return 0;
}
