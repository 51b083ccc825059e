// glintrow-cardsim: virtual Glintrow cards on a virtual DMX line, for tests and demos.
#include "cardsimbus.h"
#include "cardsimline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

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
    parser.addOptions({listen, cards, store, dumpDmx, logDmx, control});
    parser.process(app);

    QTextStream err(stderr);
    const QString endpoint = parser.value(listen);
    const int colon = endpoint.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = endpoint.mid(colon + 1).toUInt(&portOk);
    QString hostText = endpoint.left(colon);
    if (hostText == QLatin1String("localhost"))
        hostText = QStringLiteral("127.0.0.1");
    const QHostAddress host(hostText);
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
    if (!dumpPath.isEmpty() || logFrames) {
        int frames = 0;
        bus.setDmxFrameCallback([dumpPath, logFrames, frames](const QByteArray &frame) mutable {
            ++frames;
            if (!dumpPath.isEmpty()) {
                QSaveFile file(dumpPath);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(frame);
                    file.commit();
                }
            }
            if (logFrames) {
                std::printf("dmx frame %d: %s\n", frames, frame.left(17).toHex(' ').constData());
                std::fflush(stdout);
            }
        });
    }

    CardSimControl commands(&bus);
    if (parser.isSet(control))
        commands.attachStdin();

    CardSimLineServer server(&bus);
    if (!server.listen(host, quint16(port))) {
        err << "glintrow-cardsim: cannot listen on " << endpoint << "\n";
        return 1;
    }
    std::printf("glintrow-cardsim listening on %s:%u with %d card(s)\n", qPrintable(host.toString()),
                unsigned(server.port()), int(bus.cards().size()));
    std::fflush(stdout);
    return app.exec();
}
