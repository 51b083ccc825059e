// glintrow-cardsim's line server: whatever an interface sends is framed messages whose DATA packets go to the
// virtual cards (DMX frames, RDM requests, discovery); the answers must stay framed so the port reads them back.
#include "cardsimbus.h"
#include "cardsimline.h"
#include "fuzzcommon.h"
#include "virtuallineport.h"

#include <QFile>

namespace {

QByteArray cardsFile()
{
    static const QByteArray content = [] {
        QFile file(QStringLiteral(GLINTROW_FUZZ_CARDS));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the virtual cards " GLINTROW_FUZZ_CARDS);
        return file.readAll();
    }();
    return content;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    cardsFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Fresh cards for every input, so that a finding replays on its own.
    CardSimBus bus;
    FUZZ_CHECK(bus.loadCards(cardsFile()));
    QByteArray incoming = fuzzBytes(data, size);
    QByteArray out;
    QByteArray answers;
    int messages = 0;
    while (takeLineMessage(bus, incoming, &out)) {
        ++messages;
        answers += out;
    }
    FUZZ_CHECK(messages <= int(size) / 3);
    // Every answer is whole messages the port can take apart: RX then IDLE per DATA packet.
    QByteArray rx;
    quint64 idles = 0;
    virtualline::receiveMessages(answers, rx, 1 << 20, quint64(messages), idles);
    FUZZ_CHECK(answers.isEmpty());
    return 0;
}
