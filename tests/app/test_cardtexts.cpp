// The texts of the card units (scanner, transfers, image builders, card rows) as the main window shows them: each
// one, produced by the unit itself, comes out in English with its numbers and names in place, and stays French
// without the translator.
#include "cardimages.h"
#include "cardscanner.h"
#include "cardtexts.h"
#include "cardtransfer.h"
#include "qtrdm.h"
#include "waits.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTranslator>
#include <QtTest>

namespace {

// Both callbacks append to one list, so the texts stand in the order they were reported and a
// refusal is read the same way as a status.
struct StatusRecorder : TransferProgress
{
    QStringList texts;
    void statusMessage(const QString &text, int) override { texts << text; }
    void refused(const QString &text) override { texts << text; }
};

QString csvError(const QByteArray &content)
{
    return cardimages::buildCsvListImage(content).error;
}

// Only the error text matters here. Just the mode field is flagged as set, and if no error were
// written the result would stay empty, which the tests reject with their isEmpty() check.
QString modeError(const QString &modeText)
{
    CardRow row;
    row.fields = CardRow::ModeText;
    row.modeText = modeText;
    CardRecord record;
    QString error;
    recordFromRow(row, 1, nullptr, &record, nullptr, &error);
    return error;
}

QString tooManyMemoriesError()
{
    // The loop bound is inclusive, so the list holds kMaxListLines + 1 entries, one more than the
    // limit named in the error.
    QJsonArray memories;
    for (int i = 0; i <= cardimages::kMaxListLines; ++i)
        memories.append(QJsonObject{{QStringLiteral("Tps"), QStringLiteral("0:10")}});
    return cardimages::buildListImage({QJsonObject{{QStringLiteral("Memoires"), memories}}}).error;
}

// The texts a transfer reports before its first answer: nothing answers here, so it stops after the init.
QStringList transferTexts(int size)
{
    qtRdm rdm;
    StatusRecorder recorder;
    writeToCard(rdm, 1, QByteArray(size, '\0'), cardtransfer::kTypeLists, 0, &recorder);
    return recorder.texts;
}

} // namespace

class TestCardTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void english_data();
    void english();
    void frenchWithoutTranslator_data();
    void frenchWithoutTranslator();

private:
    QTranslator m_english;
    // The transfers' waits go by at once.
    ScopedGlintrowSleep m_noWaits{[](int) {}};
};

void TestCardTexts::initTestCase()
{
    // Registers the resources explicitly, which Qt needs when they are linked in from a static
    // library. It must come before the load from ":/text" below; if that load fails, no test
    // function runs.
    Q_INIT_RESOURCE(resources);
    QVERIFY(m_english.load(QStringLiteral(":/text/Dmx2Kalto_en")));
}

void TestCardTexts::english_data()
{
    // The rows are built while no translator is installed, so the first column holds the units'
    // own source texts. Only english() translates them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("english");

    QTest::newRow("scan finished") << CardScanner::finishedMessage() << "Scan finished";
    QTest::newRow("scan found nothing") << CardScanner::emptyTableMessage() << "Scan finished: nothing found";
    QTest::newRow("scan progress has no words to translate") << "Scan ...." << "Scan ....";

    // value(0) gives an empty string when nothing was reported, so a silent transfer fails the
    // isEmpty() check instead of reading past the list.
    const QStringList initOnly = transferTexts(10);
    QTest::newRow("transfer init") << initOnly.value(0) << "Card init";
    // The refusal is expected as the very first text, so the size has to be checked before the
    // init is announced.
    const QStringList tooLarge = transferTexts(70000);
    QTest::newRow("transfer too large")
        << tooLarge.value(0) << QStringLiteral("Size too large: 70000 bytes (max %1)").arg(cardtransfer::kMaxSize);
    QTest::newRow("transfer page") << "page: 12" << "page: 12";

    QTest::newRow("CSV lines of unequal length") << csvError("1;2\n3\n") << "Err: lines of unequal length";
    // Lines count from 1: the 300 stands on the second line, and the message quotes the value as
    // it was typed.
    QTest::newRow("CSV value out of range")
        << csvError("1;2\n4;300\n") << "Err value line 2: \"300\" (integer from 0 to 255)";
    // A value is never read as a marker of the translation.
    QTest::newRow("CSV value that looks like a marker")
        << csvError("%2;1\n") << "Err value line 1: \"%2\" (integer from 0 to 255)";
    QTest::newRow("CSV without a line") << csvError("\n\n") << "Empty file";
    // Repeating "1;" and adding a last "1" puts kMaxCsvBytes + 1 values on a single line, one
    // above the maximum in the message.
    QTest::newRow("CSV too large")
        << csvError(QByteArray("1;").repeated(cardimages::kMaxCsvBytes) + "1\n")
        << QStringLiteral("File too large: %1 data bytes at most").arg(cardimages::kMaxCsvBytes);
    QTest::newRow("too many memories")
        << tooManyMemoriesError() << QStringLiteral("Too many memories: %1 lines at most").arg(cardimages::kMaxListLines);
    QTest::newRow("no picture") << cardimages::buildCardImage(QImage()).error << "Empty image";
    QImage big(30, 30, QImage::Format_ARGB32);
    big.fill(Qt::red);
    QTest::newRow("picture too large")
        << cardimages::buildCardImage(big).error
        << QStringLiteral("Image too large: 30 x 30 = 900 pixels, %1 pixels at most").arg(cardimages::kMaxCardImagePixels);
    QTest::newRow("unknown mode") << modeError(QStringLiteral("Esclave")) << "Unknown mode: Esclave";

    QTest::newRow("a text the units never send stays as it is") << "Network On" << "Network On";
}

void TestCardTexts::english()
{
    QFETCH(QString, text);
    QFETCH(QString, english);
    QVERIFY(!text.isEmpty());
    QVERIFY(QCoreApplication::installTranslator(&m_english));
    const QString shown = cardtexts::translated(text);
    // The translator comes off before the comparison because a failing QCOMPARE leaves the
    // function at once. Otherwise it would stay installed for the following rows and for the
    // French test.
    QCoreApplication::removeTranslator(&m_english);
    QCOMPARE(shown, english);
}

void TestCardTexts::frenchWithoutTranslator_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("scan") << CardScanner::emptyTableMessage();
    // Here the value is not a number at all, while the English rows use 300, a number out of
    // range.
    QTest::newRow("CSV value") << csvError("1;x\n");
    QTest::newRow("unknown mode") << modeError(QStringLiteral("Esclave"));
}

void TestCardTexts::frenchWithoutTranslator()
{
    QFETCH(QString, text);
    QVERIFY(!text.isEmpty());
    QCOMPARE(cardtexts::translated(text), text);
}

QTEST_MAIN(TestCardTexts)
#include "test_cardtexts.moc"
