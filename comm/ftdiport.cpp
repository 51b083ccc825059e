/*
 * Turns the text of the dmxWidget setting into a port object and supplies the port that answers
 * when no device is behind it. createFtdiPort trims the text and matches it against the accepted
 * forms; a value it cannot use ends in the refuse lambda, which still returns a NullFtdiPort.
 * Callers therefore get a non-null port in every case and learn of a refusal only through the
 * error text.
 */
#include "ftdiport.h"

#include "virtuallineport.h"
#ifdef GLINTROW_HAVE_LIBFTDI
#include "libftdiport.h"
#endif

#include <QHostAddress>

// Succeeds with a count of 0, so DmxOutput::openDmxWidget stops at its count check and does not go
// on to open().
int NullFtdiPort::deviceCount(unsigned *count)
{
    if (!count)
        return FtInvalidHandle;
    *count = 0;
    return FtOk;
}

int NullFtdiPort::write(const unsigned char *, int, int *written)
{
    if (written)
        *written = 0;
    return FtInvalidHandle;
}

int NullFtdiPort::read(unsigned char *, int, int *received)
{
    if (received)
        *received = 0;
    return FtInvalidHandle;
}

bool ftdiBackendAvailable()
{
#ifdef GLINTROW_HAVE_LIBFTDI
    return true;
#else
    return false;
#endif
}

namespace {

// "HOST:PORT" with HOST a loopback address, "localhost", or a bracketed IPv6 loopback.
bool parseLoopbackEndpoint(const QString &text, QHostAddress *host, quint16 *port, QString *why)
{
    // The last colon is the separator, so a bracketed IPv6 host keeps its own colons: "[::1]:9000"
    // splits into "[::1]" and "9000".
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // Covers a missing colon (-1) as well as an empty host (0).
    if (colon <= 0) {
        *why = QStringLiteral("expected tcp:HOST:PORT");
        return false;
    }
    QString hostText = text.left(colon);
    bool ok = false;
    const uint portNumber = text.mid(colon + 1).toUInt(&ok);
    // The range is checked before the cast to quint16 below, where 65536 would wrap to 0.
    if (!ok || portNumber == 0 || portNumber > 65535) {
        *why = QStringLiteral("invalid port");
        return false;
    }
    if (hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']')))
        hostText = hostText.mid(1, hostText.size() - 2);
    QHostAddress address;
    if (hostText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(hostText)) {
        *why = QStringLiteral("host must be a loopback address");
        return false;
    }
    if (!address.isLoopback()) {
        *why = QStringLiteral("host must be a loopback address");
        return false;
    }
    *host = address;
    *port = quint16(portNumber);
    return true;
}

} // namespace

std::unique_ptr<FtdiPort> createFtdiPort(const QString &dmxWidget, QString *error)
{
    const QString setting = dmxWidget.trimmed();
    auto refuse = [&](const QString &why) -> std::unique_ptr<FtdiPort> {
        if (error)
            *error = QStringLiteral("dmxWidget \"%1\" refused: %2").arg(setting, why);
        return std::make_unique<NullFtdiPort>();
    };
    // Cleared up front, so a non-empty text after the call means this call was refused.
    if (error)
        error->clear();

    if (setting.isEmpty() || setting == QLatin1String("ftdi")) {
#ifdef GLINTROW_HAVE_LIBFTDI
        return std::make_unique<LibFtdiPort>();
#else
        return refuse(QStringLiteral("built without libftdi1"));
#endif
    }
    if (setting == QLatin1String("none"))
        return std::make_unique<NullFtdiPort>();
    if (setting.startsWith(QLatin1String("tcp:"))) {
        QHostAddress host;
        quint16 port = 0;
        QString why;
        if (!parseLoopbackEndpoint(setting.mid(4), &host, &port, &why))
            return refuse(why);
        return std::make_unique<VirtualLinePort>(host, port);
    }
    return refuse(QStringLiteral("expected \"ftdi\", \"tcp:HOST:PORT\" or \"none\""));
}
