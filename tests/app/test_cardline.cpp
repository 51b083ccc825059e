// The card page of the real main window when the line or the peers misbehave: a line dropped behind the card page
// is noticed and reopened, a scan over a dead line keeps the table, a flood of network replies is bounded, and
// hostile CSV files and pictures are refused before they cost anything. Ticks are driven by calling timerfunc();
// protocol waits are skipped.
#include "cardimages.h"
#include "cardrecord.h"
#include "cardscanner.h"
#include "cardsimbus.h"
#include "cardsimline.h"
#include "dmxoutput.h"
#include "mainwindow.h"
#include "networktransport.h"
#include "prompts.h"
#include "waits.h"
#include "virtuallinefixture.h"
#include "workingfolder.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString kCards = QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json");

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

quint32 pngCrc(const QByteArray &bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        c ^= quint8(b);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type) + data;
    return be32(quint32(data.size())) + typed + be32(pngCrc(typed));
}

// A PNG whose header declares 20000 x 20000 grey pixels: decoded, it would take 400 MB.
QByteArray pictureBomb()
{
    const QByteArray ihdr = be32(20000) + be32(20000) + QByteArray::fromHex("0800000000");
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr)
           + pngChunk("IDAT", QByteArray(4096, '\x78')) + pngChunk("IEND", QByteArray());
}

} // namespace

class TestCardLine : public QObject, private VirtualLineFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void droppedLineIsReopenedBehindTheCardPage();
    void scanOverADeadLineKeepsTheRows();
    void networkReplyFloodIsBounded();
    void pictureBombRefusedBeforeAnyQuestion();
    void hostileCsvFiles();

private:
    std::unique_ptr<MainWindow> start(const QJsonObject &extra = QJsonObject());
    int scan();
    int ticksUntil(const std::function<bool()> &done, int limit);
    QTableWidget *table() const { return m_window->findChild<QTableWidget *>(QStringLiteral("rdmTableWidget")); }
    QString status() const { return m_window->statusBar()->currentMessage(); }

};

void TestCardLine::init()
{
    QVERIFY(startLine(kCards));
}

void TestCardLine::cleanup()
{
    stopLine();
}

std::unique_ptr<MainWindow> TestCardLine::start(const QJsonObject &extra)
{
    QJsonObject config{{"useNetwork", "0"},
                       {"serialCard", "none"},
                       {"dmxWidget", QStringLiteral("tcp:127.0.0.1:%1").arg(m_line->port())}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config.insert(it.key(), it.value());
    if (!writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    w->findChild<QTimer *>(QStringLiteral("dmxTimer"))->stop();
    for (int tick = 0; tick < 10 && !w->dmxOutput()->widgetOpen(); ++tick)
        w->timerfunc();
    if (!w->dmxOutput()->widgetOpen())
        qWarning("the virtual line did not open");
    return w;
}

int TestCardLine::scan()
{
    m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
    m_window->findChild<QPushButton *>(QStringLiteral("RdmScanPushButton"))->click();
    int ticks = 0;
    while (m_window->scanState() != 0 && ticks < 500) {
        m_window->timerfunc();
        ++ticks;
    }
    return ticks;
}

int TestCardLine::ticksUntil(const std::function<bool()> &done, int limit)
{
    for (int tick = 1; tick <= limit; ++tick) {
        m_window->timerfunc();
        if (done())
            return tick;
    }
    return -1;
}

void TestCardLine::droppedLineIsReopenedBehindTheCardPage()
{
    auto w = start();
    QVERIFY(w);
    scan();
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(w->dmxOutput()->icon(), DmxStatusIcon::DmxOut);

    // The simulator goes away while the card page shows (no frame is written there): the page notices.
    m_line->dropLine();
    const int noticed = ticksUntil([&] { return !w->dmxOutput()->widgetOpen(); }, 40);
    QVERIFY2(noticed > 0 && noticed <= DmxOutput::kCardPageLineCheckTicks, qPrintable(QString::number(noticed)));
    QCOMPARE(w->dmxOutput()->icon(), DmxStatusIcon::NoDmx);

    // It comes back: the retry schedule reopens it with the card page still showing, and a scan finds the cards.
    QVERIFY(m_line->restoreLine());
    const int reopened = ticksUntil([&] { return w->dmxOutput()->widgetOpen(); }, 60);
    QVERIFY2(reopened > 0 && reopened <= DmxOutput::kRetryCountdown, qPrintable(QString::number(reopened)));
    QCOMPARE(w->dmxOutput()->icon(), DmxStatusIcon::DmxOut);
    table()->setRowCount(0);
    scan();
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(status(), QStringLiteral("Scan finished"));
    QVERIFY(w->close());
}

void TestCardLine::scanOverADeadLineKeepsTheRows()
{
    auto w = start();
    QVERIFY(w);
    scan();
    QCOMPARE(table()->rowCount(), 3);
    QStringList names;
    for (int r = 0; r < 3; ++r)
        names << table()->item(r, MainWindow::NameColumn)->text();

    // The line dies under the scan itself: the first request fails, nothing is removed.
    m_line->dropLine();
    scan();
    QCOMPARE(table()->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        QCOMPARE(table()->item(r, MainWindow::NameColumn)->text(), names.at(r));
    QCOMPARE(status(), QStringLiteral("No DMX interface"));
    QVERIFY(!w->dmxOutput()->widgetOpen());
    QVERIFY(!table()->signalsBlocked());

    // Pressed again while the line is down: it says so at once and changes nothing.
    w->statusBar()->clearMessage();
    w->findChild<QPushButton *>(QStringLiteral("RdmScanPushButton"))->click();
    QCOMPARE(w->scanState(), 0);
    QCOMPARE(status(), QStringLiteral("No DMX interface"));
    QCOMPARE(table()->rowCount(), 3);

    // A transfer over the dead line says the same, before asking anything.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = m_dir->filePath("small.png");
    QVERIFY(picture.save(path));
    w->statusBar()->clearMessage();
    m_prompts.queueOpenFile(path);
    m_prompts.queueIntInput(1);
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Image"))->trigger();
    QCOMPARE(status(), QStringLiteral("No DMX interface"));
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::IntInput).isEmpty());
    QVERIFY(w->close());
}

void TestCardLine::networkReplyFloodIsBounded()
{
    QUdpSocket group;
    QVERIFY(group.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    auto w = start(QJsonObject{
        {"useNetwork", "1"},
        {"network", QJsonObject{{"groups", QJsonArray{"127.0.0.1", "127.0.0.1", "127.0.0.1"}},
                                {"groupPort", group.localPort()},
                                {"cardPort", 9},
                                {"replyPort", 0}}}});
    QVERIFY(w && w->network());
    const quint16 replyPort = w->network()->boundReplyPort();
    CardRecord record;
    record.address = 5;
    record.setName(QStringLiteral("Flot"));
    const QByteArray reply = QByteArray(1, '\x10') + record.build();
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longestGap = 0;
    auto sendFrom = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            QUdpSocket card;
            QVERIFY(card.bind(QHostAddress(quint32(0x7F020000u + quint32(i) + 1)), 0));
            card.writeDatagram(reply, QHostAddress::LocalHost, replyPort);
        }
        lastTick = clock.elapsed(); // the time this test spent sending is not the window's
        QTest::qWait(20);
    };

    // Nobody asked: no row.
    sendFrom(0, 40);
    QTest::qWait(100);
    QCOMPARE(table()->rowCount(), 0);

    // After a scan: one row per card, at most 256, and the status bar says the others were left out. The output
    // tick (the DMX page's, 50 ms) keeps running while the rows go in.
    QTimer output;
    output.setInterval(DmxOutput::kOpenIntervalMs);
    connect(&output, &QTimer::timeout, [&] {
        w->timerfunc();
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(0);
    lastTick = clock.elapsed();
    output.start();
    // The reply window's clock stands still: on a slow (sanitizer) build sending 320 replies may take longer
    // than the window itself.
    w->network()->setClock([] { return qint64(0); });
    w->network()->sendScan();
    for (int first = 0; first < 320; first += 40)
        sendFrom(first, 40);
    QTRY_COMPARE(table()->rowCount(), NetworkTransport::kMaxScanReplies);
    QTest::qWait(200);
    output.stop();
    QCOMPARE(table()->rowCount(), NetworkTransport::kMaxScanReplies);
    QVERIFY2(status().contains(QStringLiteral("256")), qPrintable(status()));
    // A measured bound (the flood froze the window for seconds before). Not held in a sanitizer build, where the
    // widgets of each row cost far more than the output tick.
    qInfo() << "longest gap between output ticks (ms):" << longestGap;
#if !defined(__SANITIZE_ADDRESS__)
    QVERIFY2(longestGap < 300, qPrintable(QString::number(longestGap)));
#endif
    QVERIFY(w->close());
}

void TestCardLine::pictureBombRefusedBeforeAnyQuestion()
{
    auto w = start();
    QVERIFY(w);
    const QString path = m_dir->filePath("bomb.png");
    QVERIFY(writeAll(path, pictureBomb()));
    m_prompts.clearCalls();
    m_prompts.queueOpenFile(path);
    m_prompts.queueIntInput(1);
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Image"))->trigger();
    // Refused from the header: the image number is never asked, and nothing is written into a card.
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::IntInput).isEmpty());
    const QStringList messages = m_prompts.texts(ScriptedPrompts::Kind::Message);
    QVERIFY2(messages.size() == 1, qPrintable(messages.join(" | ")));
    QVERIFY2(messages.first().contains(QStringLiteral("20000 x 20000")) && messages.first().contains("803"),
             qPrintable(messages.first()));
    QVERIFY(w->close());
}

void TestCardLine::hostileCsvFiles()
{
    auto w = start();
    QVERIFY(w);
    QAction *send = w->findChild<QAction *>(QStringLiteral("actionEnvoi_Liste"));
    QVERIFY(send);

    // A huge field is quoted by its first 40 characters, with its line.
    const QString longField = m_dir->filePath("long.csv");
    QVERIFY(writeAll(longField, "1;2\n3;" + QByteArray(50000, 'x') + "\n"));
    m_prompts.clearCalls();
    m_prompts.queueOpenFile(longField);
    send->trigger();
    QStringList messages = m_prompts.texts(ScriptedPrompts::Kind::Message);
    QVERIFY2(messages.size() == 1, qPrintable(messages.join(" | ").left(500)));
    QVERIFY2(messages.last().size() < 120, qPrintable(messages.last().left(300)));
    QVERIFY2(messages.last().contains(QStringLiteral("line 2")), qPrintable(messages.last()));
    QVERIFY(messages.last().contains(QString(40, QLatin1Char('x')) + QChar(0x2026)));

    // A file no card could hold is refused by its size.
    const QString huge = m_dir->filePath("huge.csv");
    QVERIFY(writeAll(huge, QByteArray(10 * 1024 * 1024, '7')));
    m_prompts.queueOpenFile(huge);
    send->trigger();
    messages = m_prompts.texts(ScriptedPrompts::Kind::Message);
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.last().contains(QString::number(cardimages::kMaxCsvFileBytes)), qPrintable(messages.last()));
    QVERIFY(w->close());
}

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestCardLine test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_cardline.moc"
