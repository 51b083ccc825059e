// Checks the compiled-in resources: the default show, the configuration resource (channel maps and effect
// tables), the English translation, the documentation page and every image the program refers to.

#include <QtTest>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>

namespace {

// A resource that can't be opened comes back as an empty array, with no error raised. The JSON
// callers then parse nothing and see an empty object, so a missing file shows up as a failed
// comparison in the test that reads it.
QByteArray readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Parse errors are dropped here: broken JSON gives an empty object and each lookup in it yields an
// undefined value. configParses is the test that reports the parser's message, so read its result
// first when many config tests fail together. The resource is parsed again on each call.
QJsonObject configRoot()
{
    return QJsonDocument::fromJson(readResource(":/text/config.json")).object();
}

// The tests append an image name and ".png);}" to this. Style sheets are compared character by
// character, so the missing space after "19px;" counts. Entries spaced differently in the resource
// can't use this prefix and are written out in full in their rows.
const QString kSliderPrefix = "QSlider {width: 19px;border-image: url(:/images/img/";

}  // namespace

// Qt Test runs the private slots in declaration order, after initTestCase. A slot ending in _data
// supplies the rows for the slot of the same name, which then runs once per row. The tests share
// no fields: each one reads its resource afresh, so they can be run singly or reordered.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void defaultShowIsCompactSortedJson();
    void defaultShowViewKeys_data();
    void defaultShowViewKeys();
    void defaultShowContent();

    void configParses();
    void channelMapEntries_data();
    void channelMapEntries();
    void channelMapsOnlyTouchTheirChannels();
    void channelMapImagesExist();

    void effectTableStructure_data();
    void effectTableStructure();
    void effectTableCoversEveryChannelValue_data();
    void effectTableCoversEveryChannelValue();
    void effectTableFixedTexts_data();
    void effectTableFixedTexts();

    void translation_data();
    void translation();

    void documentationPage();

    void images_data();
    void images();
};

// When initTestCase fails, Qt Test runs none of the other slots, so a build without its resources
// gives one clear failure instead of dozens.
void TestResources::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves, and this macro
    // forces it. It must be used outside any namespace, which is why it sits in a member of a
    // global class. Its argument is the base name of the .qrc file.
    Q_INIT_RESOURCE(resources);
    QVERIFY(QFile::exists(":/text/init.qzr"));
}

// ---------------------------------------------------------------- default show

void TestResources::defaultShowIsCompactSortedJson()
{
    const QByteArray bytes = readResource(":/text/init.qzr");
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    QCOMPARE(err.error, QJsonParseError::NoError);
    // An array at the top level is valid JSON too and would pass the parse check, so the object
    // form is tested separately.
    QVERIFY(doc.isObject());
    // Written exactly as the program saves a show: compact, keys sorted.
    QCOMPARE(bytes, doc.toJson(QJsonDocument::Compact));
}

// Each key doubles as its row name. With "listes" these fourteen keys make up the full set that
// defaultShowContent expects, so a new view key has to be added in both places.
void TestResources::defaultShowViewKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const char *rows[][2] = {
        {"DMX2Kalto_V", "V0.3"}, {"formePoint", "1"}, {"heplToolDx", "141"}, {"heplToolDy", "559"},
        {"montage", "0"}, {"nbrLignes", "32"}, {"nbrPoints", "40"}, {"photoPath", ""}, {"taillePoint", "6"},
        {"xRot", "0"}, {"xTrans", "416"}, {"yRot", "0"}, {"yTrans", "365"}, {"zRot", "0"},
    };
    for (const auto &r : rows)
        QTest::newRow(r[0]) << QString(r[0]) << QString::fromUtf8(r[1]);
}

void TestResources::defaultShowViewKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QJsonObject root = QJsonDocument::fromJson(readResource(":/text/init.qzr")).object();
    // An absent key reads as an empty string, which is just what the "photoPath" row expects.
    // Checking for presence and type first keeps a missing "photoPath" from passing as an empty
    // one.
    QVERIFY2(root.contains(key), qPrintable(key));
    // View keys are JSON strings, never numbers.
    QVERIFY(root.value(key).isString());
    QCOMPARE(root.value(key).toString(), value);
}

// Checks the exact set of top-level keys, then walks down the nested content: one list holding one
// memory holding sixteen DMX values, all zero.
void TestResources::defaultShowContent()
{
    const QJsonObject root = QJsonDocument::fromJson(readResource(":/text/init.qzr")).object();
    QStringList keys = root.keys();
    // Both lists are sorted before the comparison, so only the set of keys matters and the
    // expected names may be written in any order.
    keys.sort();
    QStringList expected = {"DMX2Kalto_V", "formePoint", "heplToolDx", "heplToolDy", "listes", "montage",
                            "nbrLignes", "nbrPoints", "photoPath", "taillePoint", "xRot", "xTrans", "yRot",
                            "yTrans", "zRot"};
    expected.sort();
    QCOMPARE(keys, expected);  // in particular no "espaceLigne", "wWidth", "wHeight"

    const QJsonArray lists = root.value("listes").toArray();
    // The sizes are compared before at(0) is used, so an empty array fails here by its count and
    // not later through blank strings.
    QCOMPARE(lists.size(), 1);
    const QJsonObject list = lists.at(0).toObject();
    QCOMPARE(list.value("Liste").toString(), QString("liste principale"));
    // toString() gives "" for a missing or non-string value, so the comparison with "" below could
    // not tell an absent "Options" from an empty one.
    QVERIFY(list.value("Options").isString());
    QCOMPARE(list.value("Options").toString(), QString(""));
    const QJsonArray mems = list.value("Memoires").toArray();
    QCOMPARE(mems.size(), 1);
    const QJsonObject mem = mems.at(0).toObject();
    QCOMPARE(mem.value("Nom").toString(), QString("init"));
    QCOMPARE(mem.value("Tps").toString(), QString("0:30"));
    const QJsonArray dmx = mem.value("DMX").toArray();
    QCOMPARE(dmx.size(), 16);
    for (const QJsonValue &v : dmx) {
        QVERIFY(v.isDouble());
        // toInt(-1) returns the default when the number is not whole, so 0.5 becomes -1 and fails
        // instead of being cut down to 0.
        QCOMPARE(v.toInt(-1), 0);
    }
}

// ---------------------------------------------------------------- configuration resource

void TestResources::configParses()
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(readResource(":/text/config.json"), &err);
    // The parser's own message is shown on failure, since configRoot, which the other tests use,
    // hides it.
    QVERIFY2(err.error == QJsonParseError::NoError, qPrintable(err.errorString()));
    const QJsonObject root = doc.object();
    QCOMPARE(root.value("sequVersion").toString(), QString("1"));
    QCOMPARE(root.value("DMX2Kalto_V").toString(), QString("V0.3"));
    const QJsonArray maps = root.value("dmxMap").toArray();
    QCOMPARE(maps.size(), 6);
    QCOMPARE(maps.at(0).toObject().value("nom").toString(), QString("Standard 16 canaux"));
    for (int m = 0; m < maps.size(); ++m) {
        const QJsonObject map = maps.at(m).toObject();
        // "num" is a string that must equal the map's position in the array, so a map inserted in
        // the middle means renumbering those after it.
        QCOMPARE(map.value("num").toString(), QString::number(m));
        const QJsonArray entries = map.value("canaux").toArray();
        QVERIFY(!entries.isEmpty());
        for (const QJsonValue &v : entries) {
            const QJsonObject e = v.toObject();
            // The channel panel reads "n" as a decimal string naming a slider 0..15.
            bool ok = false;
            // A JSON number would fail here: toString() on 3 gives "", and converting that leaves
            // ok false. Only the string "3" gets through. The value counts from zero, so "0" is
            // channel 1 and "15" is channel 16.
            const int n = e.value("n").toString().toInt(&ok);
            QVERIFY2(ok && n >= 0 && n < 16, qPrintable(QString("map %1").arg(m)));
            // A missing text reads as "" in channelMapEntries and would match the rows that expect
            // an empty one, so the type is checked here for every entry.
            QVERIFY(e.value("tt").isString());
            QVERIFY(e.value("ss").isString());
        }
    }
}

// Rows are named map/position. The position is the index in "canaux", not the slider number "n".
// The two agree up to position 7 of map 0 and then part: position 8 holds "9", position 9 holds
// "12" and position 10 holds "13", which are channels 10, 13 and 14.
void TestResources::channelMapEntries_data()
{
    QTest::addColumn<int>("map");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("styleSheet");

    // Builds the common style sheet from an image name: "potSpeed" gives the prefix followed by
    // "potSpeed.png);}".
    auto img = [](const char *x) { return kSliderPrefix + x + ".png);}"; };
    // This form has no "QSlider { }" selector around it and has two spaces after "19px;". It must
    // match the resource exactly, so don't tidy it to look like the others.
    const QString speedBare = "width: 19px;  border-image: url(:/images/img/potSpeed.png);left: 0px; right:0px;";
    const QString dimmer2 = "QSlider {width: 19px;  border-image: url(:/images/img/potDimmer2.png);}";

    // Map 0: positions matter (channel 10 takes the image of position f - 1 for a modulation on channel f).
    QTest::newRow("0/0") << 0 << 0 << "0" << QString::fromUtf8("Choix de l'effet") << "";
    // By the rule above, a modulation on channel 2 takes the image at position 1, this one.
    // Inserting an entry earlier in map 0 would shift the images for all the channels after it.
    QTest::newRow("0/1") << 0 << 1 << "1" << "Couleur 1" << img("sliderCol");
    QTest::newRow("0/2") << 0 << 2 << "2" << "Dimmer" << img("potDimmer");
    QTest::newRow("0/3") << 0 << 3 << "3" << "Vitesse" << img("potSpeed");
    QTest::newRow("0/4") << 0 << 4 << "4" << "Taille" << img("potTaille");
    QTest::newRow("0/5") << 0 << 5 << "5" << "Espacement" << img("potEspace");
    QTest::newRow("0/6") << 0 << 6 << "6" << "Couleur (2) de Fond"
                         << "QSlider {width: 19px; border-image: url(:/images/img/sliderCol.png);}";
    QTest::newRow("0/7") << 0 << 7 << "7" << "Dimmer Couleur de Fond" << dimmer2;
    QTest::newRow("0/8") << 0 << 8 << "9" << "Val max" << "";
    QTest::newRow("0/9") << 0 << 9 << "12" << "Roll" << speedBare;
    QTest::newRow("0/10") << 0 << 10 << "13" << "Ouverture" << speedBare;
    // Map 1 (effect 9): RGB sliders.
    QTest::newRow("1/0") << 1 << 0 << "0" << QString::fromUtf8("Choix de l'effet") << "";
    // Blank texts are expected values too. The entry has to exist with an empty tooltip and style
    // sheet, because maps 1 to 5 carry one entry for each of channels 1 to 8.
    QTest::newRow("1/1") << 1 << 1 << "1" << "" << "";
    QTest::newRow("1/3") << 1 << 3 << "3" << "Rouge" << img("sliderDimmR");
    QTest::newRow("1/4") << 1 << 4 << "4" << "Vert" << img("sliderDimmV");
    QTest::newRow("1/5") << 1 << 5 << "5" << "Bleu" << img("sliderDimmB");
    QTest::newRow("1/7") << 1 << 7 << "7" << "" << "";
    // Map 2 (effect 247): as map 1 plus validation.
    QTest::newRow("2/3") << 2 << 3 << "3" << "Rouge" << img("sliderDimmR");
    QTest::newRow("2/7") << 2 << 7 << "7" << "Validation" << img("slider_128_255");
    // Maps 3 and 4 (effects 248, 250).
    QTest::newRow("3/1") << 3 << 1 << "1" << QString::fromUtf8("Activer/Désactiver") << img("slider_0_255");
    QTest::newRow("3/4") << 3 << 4 << "4" << "" << "";
    QTest::newRow("3/7") << 3 << 7 << "7" << "Validation" << img("slider_255");
    QTest::newRow("4/1") << 4 << 1 << "1" << QString::fromUtf8("Activer/Désactiver") << img("sliderFade");
    QTest::newRow("4/7") << 4 << 7 << "7" << "Validation" << img("slider_255");
    // Map 5 (effect 69, flag).
    QTest::newRow("5/1") << 5 << 1 << "1" << "couleur 1" << img("sliderColBlack");
    QTest::newRow("5/2") << 5 << 2 << "2" << "couleur 2" << img("sliderColBlack");
    QTest::newRow("5/3") << 5 << 3 << "3" << "" << "";
    QTest::newRow("5/6") << 5 << 6 << "6" << "couleur 3" << img("sliderColBlack");
    QTest::newRow("5/7") << 5 << 7 << "7" << "Dimmer" << dimmer2;
}

// Looks up one entry by map and position and compares its three strings exactly, spaces and
// accents included.
void TestResources::channelMapEntries()
{
    QFETCH(int, map);
    QFETCH(int, position);
    QFETCH(QString, n);
    QFETCH(QString, tooltip);
    QFETCH(QString, styleSheet);
    const QJsonArray entries = configRoot().value("dmxMap").toArray().at(map).toObject().value("canaux").toArray();
    // at() past the end gives an undefined value and does not stop the test, so the bound is
    // checked first to make a short map fail for the right reason.
    QVERIFY(position < entries.size());
    const QJsonObject e = entries.at(position).toObject();
    QCOMPARE(e.value("n").toString(), n);
    QCOMPARE(e.value("tt").toString(), tooltip);
    QCOMPARE(e.value("ss").toString(), styleSheet);
}

// Checks sizes and numbering for all six maps, where channelMapEntries checks texts for chosen
// entries only.
void TestResources::channelMapsOnlyTouchTheirChannels()
{
    // Maps 1 to 5 replace channels 1 to 8 only: switching maps must leave the line-stage sliders
    // (10, 13, 14) with their map-0 tooltips. Map 0 has eleven entries, the others eight (0..7 in order).
    const QJsonArray maps = configRoot().value("dmxMap").toArray();
    QCOMPARE(maps.at(0).toObject().value("canaux").toArray().size(), 11);
    for (int m = 1; m < maps.size(); ++m) {
        const QJsonArray entries = maps.at(m).toObject().value("canaux").toArray();
        // With exactly eight entries numbered "0" to "7", such a map reaches channels 1 to 8 and
        // can't name slider "9", "12" or "13".
        QCOMPARE(entries.size(), 8);
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(entries.at(i).toObject().value("n").toString(), QString::number(i));
    }
}

void TestResources::channelMapImagesExist()
{
    // Captures from ":/" up to the next closing bracket: "url(:/images/img/potSpeed.png);}" gives
    // ":/images/img/potSpeed.png". Just the first url of each sheet is looked at.
    const QRegularExpression url("url\\((:/[^)]+)\\)");
    int checked = 0;
    for (const QJsonValue &m : configRoot().value("dmxMap").toArray()) {
        for (const QJsonValue &v : m.toObject().value("canaux").toArray()) {
            const QString ss = v.toObject().value("ss").toString();
            // An empty style sheet is a legitimate entry without an image, so it is skipped and
            // not counted.
            if (ss.isEmpty())
                continue;
            const QRegularExpressionMatch match = url.match(ss);
            QVERIFY2(match.hasMatch(), qPrintable(ss));
            // Loading through QImage decodes the file, so an image that is present but unreadable
            // fails as well as a missing one.
            QVERIFY2(!QImage(match.captured(1)).isNull(), qPrintable(match.captured(1)));
            ++checked;
        }
    }
    // If the configuration failed to load, the loops would run zero times and find nothing wrong.
    // This lower bound makes that case fail.
    QVERIFY(checked >= 20);
}

// The position in each list is the family number, so both hold 26 names, for families 0 to 25.
// They are the exact strings of the table, "..." entries included, and some are the same in both
// languages.
void TestResources::effectTableStructure_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("names");
    const QStringList fr = {
        "Fixes", "Chenillards", "Empilements", "Etoiles", "Croisements", "Bulles", "Statiques",
        "Statiques rideau", "Pluie", "Highway", QString::fromUtf8("Vu mètres / Flammes"), "Magic",
        "Magic statiques", "Stop & Go", "Stop & Rev", "Aller Retour", "...", "Feux", "...", "...", "...", "...",
        "...", "...", QString::fromUtf8("Fonctions Spéciales"), QString::fromUtf8("Fonctions Spéciales")};
    const QStringList en = {
        "Fixes", "Chasers", "Empilements", "Stars", "Crossing", "Bubles", "Static", "Static curtain", "Rain",
        "Highway", QString::fromUtf8("Vu mètres / Flammes"), "Magic", "Magic statiques", "Stop & Go",
        "Stop & Rev", "Round trip", "...", "Fire", "...", "...", "...", "...", "...", "...",
        "Special functions", "Special functions"};
    QTest::newRow("effets") << "effets" << fr;
    QTest::newRow("effets_en") << "effets_en" << en;
}

// A family takes one of two forms: its own "desc" and "canaux", shared by all ten of its values,
// or a "sub" array with one description per value. The test rejects a family that mixes them.
void TestResources::effectTableStructure()
{
    QFETCH(QString, table);
    QFETCH(QStringList, names);
    const QJsonArray families = configRoot().value(table).toArray();
    QCOMPARE(families.size(), 26);
    // Families that have variants, with how many. Ten covers each last digit. Family 25 needs six,
    // because channel values stop at 255: 250 to 255 are variants 0 to 5.
    const QMap<int, int> subCounts = {{0, 10}, {1, 10}, {6, 10}, {10, 10}, {11, 10}, {24, 10}, {25, 6}};
    for (int i = 0; i < families.size(); ++i) {
        const QJsonObject f = families.at(i).toObject();
        const QString where = QString("%1 family %2").arg(table).arg(i);
        QCOMPARE(f.value("n").toString(), QString::number(i));
        QCOMPARE(f.value("nom").toString(), names.at(i));
        // A family that gains variants must be added to subCounts, otherwise it is checked as a
        // plain family and fails on having "sub".
        if (subCounts.contains(i)) {
            QVERIFY2(!f.contains("desc") && !f.contains("canaux"), qPrintable(where));
            const QJsonArray sub = f.value("sub").toArray();
            QCOMPARE(sub.size(), subCounts.value(i));
            // k is the last digit of the channel value. In family 24, k = 7 is value 247 and k = 9
            // is value 249, the one exempt from "canaux".
            for (int k = 0; k < sub.size(); ++k) {
                const QJsonObject v = sub.at(k).toObject();
                QVERIFY2(v.value("desc").isString(), qPrintable(where));
                // The last special function (249) is described by its text alone.
                if (i == 24 && k == 9)
                    QVERIFY2(!v.contains("canaux"), qPrintable(where));
                else
                    QVERIFY2(v.value("canaux").isString(), qPrintable(where + QString(" variant %1").arg(k)));
            }
        } else {
            QVERIFY2(!f.contains("sub"), qPrintable(where));
            // Only the type is checked here. That "desc" is not empty is left to
            // effectTableCoversEveryChannelValue, and an empty "canaux" is accepted.
            QVERIFY2(f.value("desc").isString() && f.value("canaux").isString(), qPrintable(where));
        }
    }
}

void TestResources::effectTableCoversEveryChannelValue_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("effets") << "effets";
    QTest::newRow("effets_en") << "effets_en";
}

void TestResources::effectTableCoversEveryChannelValue()
{
    // The panel describes value e with family e / 10 and, where the family has variants, variant e % 10:
    // every value 1..255 must land on a non-empty description.
    QFETCH(QString, table);
    const QJsonArray families = configRoot().value(table).toArray();
    // Value 0 is left out. The last value, 255, needs family 25 and variant 5, the last of its
    // six.
    for (int e = 1; e <= 255; ++e) {
        const QJsonObject f = families.at(e / 10).toObject();
        // Value 247 has variants, so it reads family 24, variant 7. Value 157 belongs to family
        // 15, which has none, so the family's own text is used. An index out of range gives an
        // empty object, whose blank description fails the check below.
        const QJsonObject d = f.contains("sub") ? f.value("sub").toArray().at(e % 10).toObject() : f;
        QVERIFY2(!d.value("desc").toString().isEmpty(), qPrintable(QString("%1 value %2").arg(table).arg(e)));
    }
}

// A few texts checked word for word. "canaux" may hold HTML line breaks, and the spacing before a
// colon differs between rows and is part of the comparison.
void TestResources::effectTableFixedTexts_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("variant");  // -1: the family's own texts
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("canaux");
    QTest::newRow("15 fr") << "effets" << 15 << -1 << "Un bloc effectue des aller-retours sur la ligne"
                           << "6 : distance de parcours par rapport au centre";
    QTest::newRow("1.0 fr") << "effets" << 1 << 0 << "Motif uni"
                            << "5: Taille des blocs<br>6: Espace entre les blocs";
    // A null QString() in the desc column means the description is not checked for this row. An
    // empty "" would be compared.
    QTest::newRow("1.0 en") << "effets_en" << 1 << 0 << QString()
                            << "5: Size of blocks<br>6: Space between blocs";
}

void TestResources::effectTableFixedTexts()
{
    QFETCH(QString, table);
    QFETCH(int, family);
    QFETCH(int, variant);
    QFETCH(QString, desc);
    QFETCH(QString, canaux);
    QJsonObject o = configRoot().value(table).toArray().at(family).toObject();
    if (variant >= 0)
        o = o.value("sub").toArray().at(variant).toObject();
    // isNull() and not isEmpty(): a row that expects a truly empty description must still be
    // compared.
    if (!desc.isNull())
        QCOMPARE(o.value("desc").toString(), desc);
    QCOMPARE(o.value("canaux").toString(), canaux);
}

// ---------------------------------------------------------------- translation

void TestResources::translation_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    const char *rows[][3] = {
        {"MainWindow", " DMX ", " DMX "},
        {"MainWindow", " Mémoires ", "Memories"},
        {"MainWindow", "Mémoires", "Memories"},
        {"MainWindow", "Fichier", "File"},
        {"MainWindow", "Langue", "Language"},
        {"MainWindow", "Effacer", "Delete"},
        {"MainWindow", "effacer", "Clear"},
        {"MainWindow", "Effets sur les  lignes", "Lines effects"},
        {"MainWindow", "Coller le Presse Papier dans les valeurs de 8 ou 16 canaux ",
         "Paste Clipboard in 8 or 16 channels"},
        {"MainWindow", "Crée une nouvelle mémoire avec les valeurs en cours ",
         "Create a new memory with current values"},
        {"MainWindow", "Erreur à l'ouverture du fichier : ", "Error opening file"},
        {"MainWindow", "Liste -> PressPapier", "List -> Clipboard"},
        {"MainWindow", "Liste <- PressPapier", "List <- Clipboard"},
        {"MainWindow", "Modulation Signal <b>carré</b>", "Square wave modulation"},
        {"MainWindow", "Rideau<br>", "Center to side"},
        {"MainWindow", "Canal", "Channel"},
        {"MainWindow", "Eteint", "shutdown"},
        {"MainWindow", "canaux", "channels"},
        {"MainWindow", "Jouer la liste courante", "Play current List"},
        {"MainWindow", "Open File", "Open File"},
        {"MainWindow", "entrer un nom:", "Enter Name :"},
        {"graphicDialog", "Carré", "Square"},
    };
    // The tables are plain UTF-8 bytes, so the columns with accented text go through fromUtf8.
    for (const auto &r : rows)
        QTest::newRow(r[1]) << QString(r[0]) << QString::fromUtf8(r[1]) << QString::fromUtf8(r[2]);
}

void TestResources::translation()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);
    QTranslator tr;
    // load() also tries the name with ".qm" appended, so the suffix can be left off. The
    // translator is used directly and not installed in the application, so no other test is
    // affected.
    QVERIFY(tr.load(":/text/Dmx2Kalto_en"));
    QVERIFY(!tr.isEmpty());
    // translate() returns an empty string when it finds no entry, not the source text. A missing
    // "Open File" therefore fails, although its English is the same as its source.
    QCOMPARE(tr.translate(qPrintable(context), source.toUtf8().constData()), english);
}

// ---------------------------------------------------------------- documentation page

void TestResources::documentationPage()
{
    const QString html = QString::fromUtf8(readResource(":/text/doc.html"));
    QVERIFY(!html.isEmpty());
    QTextDocument doc;
    doc.setHtml(html);
    QCOMPARE(doc.metaInformation(QTextDocument::DocumentTitle), QString("Documentation Dmx2Kalto"));

    const QString text = doc.toPlainText();
    // In the headings checked next, the " : " after the number matters: "Canal 1 : " is not found
    // inside "Canal 10 : ", so channel 1 can't pass on the strength of channel 10.
    QVERIFY(text.contains("DEFINITION DES FONCTIONS"));
    // One heading per channel: 1 to 8 the effect, 9 to 16 the line stage.
    for (int c = 1; c <= 14; ++c)
        QVERIFY2(text.contains(QString("Canal %1 : ").arg(c)), qPrintable(QString("channel %1").arg(c)));
    // Channels 15 and 16 share one heading, which is why the loop above ends at 14.
    QVERIFY(text.contains("Canaux 15 et 16"));

    // Collect the anchors and internal links the browser sees; every internal link must have its target.
    QSet<QString> anchors;
    QSet<QString> links;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Each fragment is a run of text with a single character format, and anchor names and link
        // targets are properties of that format.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString &a : f.anchorNames())
                anchors.insert(a);
            const QString href = f.anchorHref();
            // "#chenillards" is stored as "chenillards" so it can be looked up among the anchor
            // names. Links without a leading "#" leave the page and are not checked.
            if (href.startsWith('#'))
                links.insert(href.mid(1));
        }
    }
    QVERIFY(anchors.contains("chenillards"));
    QVERIFY(anchors.contains("empilements"));
    // links is a set, so this asks for twenty different targets. It also keeps the loop below from
    // passing because no links were found.
    QVERIFY(links.size() >= 20);
    for (const QString &l : links)
        QVERIFY2(anchors.contains(l), qPrintable("missing anchor " + l));
}

// ---------------------------------------------------------------- images

void TestResources::images_data()
{
    // The default QSize() is -1 by -1 and so invalid, which marks "any size". QSize(0, 0) would
    // count as valid and be compared.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");  // invalid: any size
    QTest::newRow("logo") << ":/images/img/glintrow.png" << QSize(649, 49);
    const char *names[] = {"noDMX", "DMXout", "USB", "save", "simulOn", "help", "copy8", "copy16", "paste",
                           "playerPlay", "playerStop", "up", "down", "sliderCol", "sliderColBlack", "potDimmer",
                           "potDimmer2", "potSpeed", "potTaille", "potEspace", "sliderDimmR", "sliderDimmV",
                           "sliderDimmB", "slider_128_255", "slider_255", "slider_0_255", "sliderFade"};
    for (const char *n : names)
        QTest::newRow(n) << QString(":/images/img/%1.png").arg(n) << QSize();
}

void TestResources::images()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage img(path);
    QVERIFY2(!img.isNull(), qPrintable(path));
    if (size.isValid())
        QCOMPARE(img.size(), size);
    // A drawing, not an empty canvas: some pixels are opaque and not all of them share one colour.
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            if (qAlpha(p) == 255)
                ++opaque;
            // The value includes alpha, so the same colour at two opacities counts as two.
            colours.insert(p);
        }
    QVERIFY(opaque > 0);
    // At least three different pixel values are needed. A single flat colour on a fully
    // transparent background has two and fails.
    QVERIFY(colours.size() > 2);
}

// Expands to main(), which creates the application object before any test runs. The .moc include
// that follows is needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestResources)
#include "test_resources.moc"
