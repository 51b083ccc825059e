// The program as a user runs it without hardware: glintrow-cardsim serves a virtual DMX line, "config" in a
// fresh working folder names that line, and glintrow, started there headless, sends its first memory to the
// cards. Both programs are separate processes; every wait is bounded.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the simulator first, because the settings need the port it was given: that port is read
// from its banner and written into "config". The main program then starts in the same folder, and
// the test polls the dump file until the expected frame turns up or time runs out. Both processes
// are stopped before the final comparisons, since a failed check leaves the test function at once.
const QString kBinDir = QStringLiteral(GLINTROW_BIN_DIR);
const QString kCards = QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json");
constexpr int kTimeoutMs = 15000;

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure too. Leaving the function closes the file, so its content
    // is out of the buffer before a program is started on it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A dump file that does not exist yet gives an empty array, which the polling loop simply
    // takes as "not this frame".
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // kill() needs no cooperation from the child, and the wait lets it end before its QProcess is
    // destroyed.
    process.kill();
    process.waitForFinished(5000);
}

} // namespace

class TestProgramE2e : public QObject
{
    Q_OBJECT

private slots:
    void firstMemoryReachesTheCards();
};

void TestProgramE2e::firstMemoryReachesTheCards()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dump = dir.filePath(QStringLiteral("dmx.bin"));

    QProcess cardsim;
    cardsim.setProgram(kBinDir + QStringLiteral("/glintrow-cardsim"));
    // Port 0 lets the system pick a free port, so runs side by side do not collide.
    cardsim.setArguments({"--listen", "127.0.0.1:0", "--cards", kCards, "--dump-dmx", dump});
    cardsim.start();
    QVERIFY2(cardsim.waitForStarted(kTimeoutMs), qPrintable(cardsim.errorString()));
    QByteArray banner;
    QElapsedTimer clock;
    clock.start();
    // The banner may come in pieces, so they are joined until a line end. The short wait lets the
    // loop look at the clock and the process state again.
    while (!banner.contains('\n') && clock.elapsed() < kTimeoutMs && cardsim.state() == QProcess::Running) {
        cardsim.waitForReadyRead(100);
        banner += cardsim.readAllStandardOutput();
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+) with 3 card")).match(banner);
    // Stopped here because a failing QVERIFY2 returns from the function.
    if (!m.hasMatch())
        stop(cardsim);
    QVERIFY2(m.hasMatch(), banner.constData());

    // The show opened on the first start, and the settings naming the virtual line.
    const QJsonArray first{7, 255, 128, 64, 32, 16, 8, 4, 2, 1, 200, 100, 50, 25, 12, 6};
    const QJsonObject show{
        {"DMX2Kalto_V", "V0.3"},
        {"listes", QJsonArray{QJsonObject{
                       {"Liste", "Essai"},
                       {"Memoires", QJsonArray{QJsonObject{{"Nom", "premier"}, {"Tps", "0:10"}, {"DMX", first}},
                                               QJsonObject{{"Nom", "second"},
                                                           {"Tps", "0:05"},
                                                           {"DMX", QJsonArray{1, 2, 3}}}}}}}}};
    QVERIFY(writeAll(dir.filePath("memoires.qzr"), QJsonDocument(show).toJson(QJsonDocument::Compact)));
    const QJsonObject config{{"useNetwork", "0"}, {"dmxWidget", "tcp:127.0.0.1:" + m.captured(1)}};
    QVERIFY(writeAll(dir.filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)));

    QProcess glintrow;
    glintrow.setProgram(kBinDir + QStringLiteral("/glintrow"));
    glintrow.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    glintrow.setProcessEnvironment(env);
    glintrow.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    glintrow.start();
    if (!glintrow.waitForStarted(kTimeoutMs))
        stop(cardsim);
    QVERIFY2(glintrow.state() == QProcess::Running, qPrintable(glintrow.errorString()));

    // Index 0 is the DMX start code, then come 512 channels: 7 lands at index 1, 255 at index 2, 6
    // at index 16, and the rest stays 0.
    QByteArray expected(513, '\0');
    for (int c = 0; c < first.size(); ++c)
        expected[1 + c] = char(first.at(c).toInt());

    // The dump file is rewritten with every frame; a read may catch it half written, so poll for the frame.
    QByteArray frame;
    clock.restart();
    while (clock.elapsed() < kTimeoutMs && glintrow.state() == QProcess::Running) {
        frame = readAll(dump);
        if (frame == expected)
            break;
        QTest::qWait(50);
    }
    // Taken before stop(), which would make the state NotRunning in every case.
    const bool stillRunning = glintrow.state() == QProcess::Running;
    stop(glintrow);
    stop(cardsim);
    QVERIFY2(stillRunning, "glintrow ended early");
    // The size comes first, as at(0) needs a non-empty array. The hex comparison then shows which
    // channels differ before the whole frame is compared.
    QCOMPARE(frame.size(), 513);
    QCOMPARE(frame.at(0), '\0');
    QCOMPARE(frame.mid(1, 16).toHex(' '), expected.mid(1, 16).toHex(' '));
    QCOMPARE(frame, expected);
}

QTEST_GUILESS_MAIN(TestProgramE2e)
#include "test_program_e2e.moc"
