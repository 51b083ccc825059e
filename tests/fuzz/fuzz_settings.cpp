// The settings file "config" as the main window reads it, and every key it hands on: the current show's title,
// the free-form layouts, the LED server address, the DMX interface, the network and the serial card.
#include "fuzzcommon.h"
#include "ftdiport.h"
#include "layoutgeometry.h"
#include "ledserverlink.h"
#include "networktransport.h"
#include "showdocument.h"
#include "usbcomm.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonObject settings;
    if (!showdoc::parseObject(fuzzBytes(data, size), &settings))
        return 0;

    const QString current = settings.value(QStringLiteral("curentFile")).toString();
    const QString title = showdoc::loadedTitle(current);
    FUZZ_CHECK(title.startsWith(showdoc::kTitlePrefix));
    // Up to five slashes a path must come back whole, as "/a/b/c/d/e" does; from the sixth on, the
    // result is not compared.
    if (current.count(QLatin1Char('/')) <= 5)
        FUZZ_CHECK(showdoc::shortenPath(current) == current);

    const QJsonArray shapes = settings.value(QStringLiteral("formes")).toArray();
    const QStringList names = layout::shapeNames(shapes);
    FUZZ_CHECK(names.size() == shapes.size());
    layout::Input input;
    input.shapes = shapes;
    layout::Geometry geometry;
    // Four shapes at most bound the time spent on one input. The same geometry is reused for each,
    // so positions left over from the previous shape would show as a mismatch with the total.
    for (int i = 0; i < std::min<int>(shapes.size(), 4); ++i) {
        input.disposition = layout::kFirstShape + i;
        layout::computeGeometry(input, geometry);
        FUZZ_CHECK(int(geometry.ledPositions.size()) == geometry.totalLeds);
        FUZZ_CHECK(geometry.totalLeds <= layout::kMaxLeds && geometry.lineCount <= layout::kMaxLines);
    }

    QString host;
    quint16 port = 0;
    // The default replaces a missing key or a value that is not a string; an empty string in the
    // file reaches parseServer as it is, and a host must still come out.
    ledServerLink::parseServer(settings.value(QStringLiteral("ledServer")).toString(QStringLiteral("127.0.0.1:7890")),
                               host, port);
    FUZZ_CHECK(!host.isEmpty());

    QString error;
    const std::unique_ptr<FtdiPort> dmx =
        createFtdiPort(settings.value(QStringLiteral("dmxWidget")).toString(QStringLiteral("ftdi")), &error);
    // Whatever the text, a port object must come back, not yet open; the error text is not
    // checked.
    FUZZ_CHECK(dmx != nullptr && !dmx->isOpen());

    const NetworkSettings network = NetworkSettings::fromSettings(settings);
    for (const QHostAddress &group : network.groups)
        FUZZ_CHECK(group.protocol() == QAbstractSocket::IPv4Protocol);
    FUZZ_CHECK(network.groupPort != 0 && network.cardPort != 0);

    const QString serialCard = usbComm::serialCardSetting(settings);
    FUZZ_CHECK(!serialCard.isEmpty());
    // A fixed list keeps the result independent of the ports on the machine running this; even
    // with both present, at most one may be tried.
    const QList<SerialPortCandidate> candidates{{QStringLiteral("/dev/ttyACM0"), true, 0x0483, 0x5740},
                                                {QStringLiteral("/dev/ttyUSB0"), true, 0x0403, 0x6001}};
    const QStringList tried = usbComm::portsToTry(serialCard, candidates);
    FUZZ_CHECK(tried.size() <= 1);
    return 0;
}
