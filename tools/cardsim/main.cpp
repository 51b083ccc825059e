// glintrow-cardsim: virtual Glintrow cards on a virtual DMX line, for tests and demos.
#include "cardsimbus.h"
#include "cardsimline.h"
#include "cardsimnet.h"
#include "cardsimserial.h"
#include "safefile.h"

#include <functional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// What the line and the serial card do with each DMX frame they receive: the dump file (replaced whole) and one
// numbered line on stdout, "<what> N: <first 17 bytes>".
std::function<void(const QByteArray &)> dmxFrameSink(const char *what, const QString &dumpPath, bool logFrames)
{
    // The lambda keeps its own copy of the path and its own counter, hence mutable: each sink
    // numbers its frames from 1, and the bus and the serial card count separately. Only the
    // pointer is kept for what, so callers must pass text that outlives the sink, such as a string
    // literal.
    return [what, dumpPath, logFrames, frames = 0](const QByteArray &frame) mutable {
        ++frames;
        // An empty path means no dump. Both sinks are given the same path, so with a serial card
        // running too the file holds the frame written last, whichever side received it.
        if (!dumpPath.isEmpty())
            safefile::writeAtomically(dumpPath, frame);
        if (logFrames) {
            // left(17) returns a shorter frame whole, so no length check is needed.
            std::printf("%s %d: %s\n", what, frames, frame.left(17).toHex(' ').constData());
            // stdout is fully buffered when it is a pipe; without the flush a program waiting for
            // this line would see it late or only at exit.
            std::fflush(stdout);
        }
    };
}

} // namespace

// Returns 2 for bad arguments or input files that cannot be used, and 1 when the network, the
// serial card or the listener cannot start. The bus is declared before the control and the server
// because both are given its address: locals are destroyed in reverse order, so it outlives them.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("glintrow-cardsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Virtual Glintrow cards answering RDM on a virtual DMX line."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Loopback address and port to listen on (port 0: any free port)."),
                                    QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption cards(QStringLiteral("cards"), QStringLiteral("JSON file describing the cards."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption store(QStringLiteral("store"),
                                   QStringLiteral("Folder where written data and card state are stored."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption dumpDmx(QStringLiteral("dump-dmx"),
                                     QStringLiteral("File rewritten with each DMX frame received (513 bytes)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption logDmx(QStringLiteral("log-dmx"), QStringLiteral("Log one line per DMX frame."));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Read commands from standard input: silence UID, answer UID, "
                                                    "remove UID."));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Also run the serial card on a pseudo-terminal (its path is printed)."));
    const QCommandLineOption serialConfig(QStringLiteral("serial-config"),
                                          QStringLiteral("Configuration the serial card starts with (JSON file)."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption serialVersion(QStringLiteral("serial-version"),
                                           QStringLiteral("Version text of the serial card."), QStringLiteral("TEXT"));
    const QCommandLineOption netGroups(QStringLiteral("net-groups"),
                                       QStringLiteral("Loopback group addresses of universes 1, 2 and 5 "
                                                      "(default 127.0.0.21,127.0.0.22,127.0.0.25)."),
                                       QStringLiteral("A,B,C"));
    const QCommandLineOption netGroupPort(QStringLiteral("net-group-port"),
                                          QStringLiteral("Port of DMX frames and scans (default 1234)."),
                                          QStringLiteral("PORT"));
    const QCommandLineOption netCardPort(QStringLiteral("net-card-port"),
                                         QStringLiteral("Port the network cards listen on (default 4613)."),
                                         QStringLiteral("PORT"));
    const QCommandLineOption netReplyPort(QStringLiteral("net-reply-port"),
                                          QStringLiteral("Port scan replies go to (default 4612)."),
                                          QStringLiteral("PORT"));
    parser.addOptions({listen, cards, store, dumpDmx, logDmx, control, serial, serialConfig, serialVersion,
                       netGroups, netGroupPort, netCardPort, netReplyPort});
    // Prints the help or an error and ends the process itself for --help and unknown options, so
    // the code below sees only options that were declared above.
    parser.process(app);

    QTextStream err(stderr);
    const QString endpoint = parser.value(listen);
    // The last colon separates the port, so an IPv6 host keeps its own colons: "::1:5000" gives
    // host "::1" and port 5000. With no colon at all the result is -1, which the check below
    // refuses.
    const int colon = endpoint.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = endpoint.mid(colon + 1).toUInt(&portOk);
    QString hostText = endpoint.left(colon);
    // QHostAddress parses numeric addresses and looks up no names, so "localhost" would otherwise
    // give a null address and fail the loopback test.
    if (hostText == QLatin1String("localhost"))
        hostText = QStringLiteral("127.0.0.1");
    const QHostAddress host(hostText);
    // A colon at 0 means an empty host. The upper bound matters because the port is cast to
    // quint16 later: 65536 would become 0 and silently mean any free port.
    if (colon <= 0 || !portOk || port > 65535 || !host.isLoopback()) {
        err << "glintrow-cardsim: --listen needs a loopback HOST:PORT, got " << endpoint << "\n";
        return 2;
    }

    CardSimBus bus;
    if (parser.isSet(cards)) {
        QString error;
        if (!bus.loadCardsFile(parser.value(cards), &error)) {
            err << "glintrow-cardsim: " << error << "\n";
            return 2;
        }
    }
    if (parser.isSet(store))
        bus.setStoreDirectory(parser.value(store));

    const QString dumpPath = parser.value(dumpDmx);
    const bool logFrames = parser.isSet(logDmx);
    // With neither option set no callback is installed, and DMX frames cost nothing here.
    if (!dumpPath.isEmpty() || logFrames) {
        bus.setDmxFrameCallback(dmxFrameSink("dmx frame", dumpPath, logFrames));
    }

    // Network cards: the cards of the file that have an "ip".
    CardSimNet net;
    CardSimNetSettings netSettings;
    QString netError;
    // The two steps share netError, and the short circuit skips the settings once the file has
    // failed, so the message printed is that of the first failure. The settings are parsed even
    // when no network card exists, so a bad --net option stops the program in any case. Options
    // not given arrive as empty strings.
    if ((parser.isSet(cards) && !net.loadCardsFile(parser.value(cards), &netError))
        || !netSettings.parse(parser.value(netGroups), parser.value(netGroupPort), parser.value(netCardPort),
                              parser.value(netReplyPort), &netError)) {
        err << "glintrow-cardsim: " << netError << "\n";
        return 2;
    }
    net.setStoreDirectory(parser.value(store));
    net.setLogCallback([](const QString &line) {
        std::printf("net %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    // The network side starts only when the file gave it at least one card.
    if (!net.cards().isEmpty() && !net.start(netSettings, &netError)) {
        err << "glintrow-cardsim: " << netError << "\n";
        return 1;
    }

    // Declared outside the block below so that it lives until main returns; its destructor stops
    // the card's thread, which would otherwise happen at the closing brace.
    CardSimSerial serialCard;
    if (parser.isSet(serial)) {
        // Used only without --serial-config. A given file replaces it byte for byte and is not
        // parsed here.
        QByteArray config = QByteArrayLiteral("{\"modele\":21,\"nomCarte\":\"qzrAmbrel\"}");
        if (parser.isSet(serialConfig)) {
            QFile file(parser.value(serialConfig));
            if (!file.open(QIODevice::ReadOnly)) {
                err << "glintrow-cardsim: cannot read " << parser.value(serialConfig) << "\n";
                return 2;
            }
            config = file.readAll();
        }
        // Configuration, version, folder and callbacks are all set before start(), so the card's
        // thread has them from the first command it answers.
        serialCard.setConfig(config);
        if (parser.isSet(serialVersion))
            serialCard.setVersion(parser.value(serialVersion).toUtf8());
        serialCard.setStoreDirectory(parser.value(store));
        // Runs on the card's thread, while the other callbacks may print from the main one. One
        // printf per line keeps each line in one piece.
        serialCard.setLogCallback([](const QString &line) {
            std::printf("serial %s\n", qPrintable(line));
            std::fflush(stdout);
        });
        serialCard.setDmxFrameCallback(dmxFrameSink("serial dmx frame", dumpPath, logFrames));
        QString serialError;
        if (!serialCard.start(&serialError)) {
            err << "glintrow-cardsim: " << serialError << "\n";
            return 1;
        }
    }

    CardSimControl commands(&bus);
    // Standard input is read only on request, so the program can otherwise run with its input
    // closed or used by something else.
    if (parser.isSet(control))
        commands.attachStdin();

    CardSimLineServer server(&bus);
    if (!server.listen(host, quint16(port))) {
        err << "glintrow-cardsim: cannot listen on " << endpoint << "\n";
        return 1;
    }
    // Prints the port of the server, not of the option: with the default port 0 the system picks
    // one, and this line is how a caller learns it. It comes after listen() has succeeded, so a
    // script may connect as soon as it reads it.
    std::printf("glintrow-cardsim listening on %s:%u with %d card(s)\n", qPrintable(host.toString()),
                unsigned(server.port()), int(bus.cards().size()));
    if (!net.cards().isEmpty())
        std::printf("glintrow-cardsim network: %d card(s), %s\n", int(net.cards().size()), qPrintable(net.describe()));
    if (parser.isSet(serial))
        std::printf("glintrow-cardsim serial card on %s\n", qPrintable(serialCard.devicePath()));
    // Sends the startup lines out before the event loop takes over; a caller waiting on a pipe for
    // the port or the terminal path would hang without it.
    std::fflush(stdout);
    return app.exec();
}
