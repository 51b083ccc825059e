// The example show that ./run.sh puts into a new working folder: it must be a show exactly as the program saves
// it, and every memory must light the simulation (a newcomer's first look must not be a black window).
#include "engine.h"
#include "layoutgeometry.h"
#include "showdocument.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kShow = QStringLiteral(GLINTROW_EXAMPLES "/memoires.qzr");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject exampleRoot()
{
    QJsonObject root;
    showdoc::parseObject(readAll(kShow), &root);
    return root;
}

// LEDs lit in the frame, on the layout the show's own view keys describe.
int litLeds()
{
    int lit = 0;
    for (int i = 0; i < engineConfig.totalLeds; ++i) {
        const uint8_t *p = pixelBuffer + 3 * i;
        lit += (p[0] | p[1] | p[2]) != 0;
    }
    return lit;
}

} // namespace

class TestExamples : public QObject
{
    Q_OBJECT

private slots:
    void showIsSavedFormat();
    void memoriesAreWellFormed_data();
    void memoriesAreWellFormed();
    void everyMemoryLightsTheSimulation_data();
    void everyMemoryLightsTheSimulation();
};

void TestExamples::showIsSavedFormat()
{
    const QByteArray content = readAll(kShow);
    QVERIFY2(!content.isEmpty(), qPrintable(kShow));
    QJsonObject root;
    QVERIFY(showdoc::parseObject(content, &root));
    // Byte for byte what a save of the same document writes: compact, keys sorted.
    QCOMPARE(showdoc::fileBytes(root), content);
    QCOMPARE(root.value(showdoc::kVersionKey).toString(), showdoc::kVersion);
    const QJsonArray lists = root.value(QStringLiteral("listes")).toArray();
    QVERIFY(lists.size() >= 2);
    QVERIFY(lists.size() <= showdoc::kMaxLists);
    // View keys as the program writes them: decimal strings.
    for (const char *key : {"nbrLignes", "nbrPoints", "taillePoint", "montage", "formePoint", "espaceLigne",
                            "xTrans", "yTrans", "xRot", "yRot", "zRot", "heplToolDx", "heplToolDy"}) {
        const QJsonValue value = root.value(QLatin1String(key));
        QVERIFY2(value.isString(), key);
        QVERIFY2(QRegularExpression(QStringLiteral("^-?[0-9]+$")).match(value.toString()).hasMatch(), key);
    }
    QVERIFY(root.value(QStringLiteral("photoPath")).isString());
}

static void addMemoryRows()
{
    QTest::addColumn<QJsonObject>("memory");
    const QJsonArray lists = exampleRoot().value(QStringLiteral("listes")).toArray();
    for (const QJsonValue &list : lists) {
        const QString name = list.toObject().value(QStringLiteral("Liste")).toString();
        for (const QJsonValue &memory : list.toObject().value(QStringLiteral("Memoires")).toArray()) {
            const QString tag = name + QStringLiteral(" / ") + memory.toObject().value(QStringLiteral("Nom")).toString();
            QTest::newRow(tag.toUtf8().constData()) << memory.toObject();
        }
    }
}

void TestExamples::memoriesAreWellFormed_data()
{
    addMemoryRows();
}

void TestExamples::memoriesAreWellFormed()
{
    QFETCH(QJsonObject, memory);
    QVERIFY(!memory.value(QStringLiteral("Nom")).toString().isEmpty());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]+:[0-5][0-9]$"))
                .match(memory.value(QStringLiteral("Tps")).toString()).hasMatch());
    const QJsonArray dmx = memory.value(QStringLiteral("DMX")).toArray();
    QCOMPARE(dmx.size(), showdoc::kChannels);
    for (const QJsonValue &v : dmx) {
        QVERIFY(v.isDouble());
        QVERIFY(v.toDouble() >= 0 && v.toDouble() <= 255 && v.toDouble() == int(v.toDouble()));
    }
    // The dimmer channel at full: 0 reads as full brightness.
    QCOMPARE(dmx.at(2).toInt(), 0);
}

void TestExamples::everyMemoryLightsTheSimulation_data()
{
    addMemoryRows();
}

void TestExamples::everyMemoryLightsTheSimulation()
{
    QFETCH(QJsonObject, memory);
    simParameters params;
    showdoc::readViewKeys(exampleRoot(), params);
    layout::Input input;
    input.points = params.nbrPoints;
    input.lines = params.nbrLignes;
    input.pointSize = params.taillePoint;
    input.spacing = params.espaceLigne;
    input.disposition = params.montage;
    layout::Geometry geometry;
    layout::computeGeometry(input, geometry);
    QVERIFY(geometry.totalLeds > 0);
    layout::applyToEngine(input, geometry);

    // As the simulation drives the engine: the channels of the memory, a 30 ms frame (3 engine time units).
    const QString values = showdoc::memoryToRow(memory).dmx;
    const QStringList parts = values.split(QLatin1Char(','));
    QCOMPARE(parts.size(), 16);
    for (int i = 0; i < 16; ++i)
        dmxIn[i] = uint8_t(parts.at(i).toInt());
    engineMode = kModeMaster;
    // Effects that start from a dark line (stars, rain, rockets) light up within a few seconds.
    int mostLit = 0;
    for (int frame = 0; frame < 300; ++frame) {
        engineClock = uint32_t(1000 + 3 * frame);
        sequenceurFrame();
        expandPixelGroups();
        mostLit = std::max(mostLit, litLeds());
    }
    QVERIFY2(mostLit >= geometry.totalLeds / 20,
             qPrintable(QStringLiteral("%1 of %2 LEDs lit at most").arg(mostLit).arg(geometry.totalLeds)));
}

QTEST_GUILESS_MAIN(TestExamples)
#include "test_examples.moc"
