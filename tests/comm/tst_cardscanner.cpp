// The card table scan against in-process virtual cards: refreshing the rows already there, the binary search, how
// each kind of card fills its row, and a line that misbehaves in every way the scan must survive.
#include "cardscanner.h"
#include "cardform.h"
#include "tapline.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// What the window's table holds, kept the way the window applies the scan's reports.
struct Table
{
    // Columns by number: 1 name, 2 address, 3 mode, 4 and 5 the options S and C, 6 lines, 7 total,
    // 8 to 15 the line cells, 16 version, 17 UID, 18 model. A column missing from the map was
    // never written, which several tests check through keys().
    struct Row
    {
        quint64 uid = 0;
        QMap<int, QString> cells; // column -> text
        // Turns false when a mode arrives as text, which is how JSON rows report it, and nothing
        // here sets it back.
        bool modeSelector = true;
    };
    QList<Row> rows;
    QList<CardScanStep> steps;
    quint64 currentCard = 0;
    QString status;
    QString style;

    // What a new scan is told about the rows already shown. Model and version are read back from
    // the cells, so a row whose model came from a configuration passes on that model and not the
    // card's own.
    QList<CardScanner::TableRow> scannerRows() const
    {
        QList<CardScanner::TableRow> out;
        for (const Row &r : rows)
            out.append({r.uid, r.cells.value(18).toInt(), cardform::versionOf(r.cells.value(16))});
        return out;
    }

    // Writes only the cells whose bit is set in the report. Everything else keeps its old text,
    // which is how a refresh that got half its answers leaves the rest of the row intact.
    static void copy(const CardRow &c, Row &row)
    {
        if (c.has(CardRow::Name))
            row.cells[1] = c.name;
        if (c.has(CardRow::Address))
            row.cells[2] = c.addressText;
        // Once a row shows its mode as text, a mode index no longer changes the cell.
        if (c.has(CardRow::ModeIndex) && row.modeSelector)
            row.cells[3] = cardModeNames().value(c.modeIndex);
        if (c.has(CardRow::ModeText)) {
            row.cells[3] = c.modeText;
            row.modeSelector = false;
        }
        if (c.has(CardRow::Options)) {
            row.cells[4] = c.optionS ? "S" : "";
            row.cells[5] = c.optionC ? "C" : "";
        }
        if (c.has(CardRow::Lines))
            row.cells[6] = c.linesText;
        if (c.has(CardRow::TotalLeds))
            row.cells[7] = c.totalLedsText;
        if (c.has(CardRow::LineLeds))
            for (int i = 0; i < c.lineTexts.size() && i < 8; ++i)
                row.cells[8 + i] = c.lineTexts.at(i);
        if (c.has(CardRow::Version))
            row.cells[16] = c.versionText;
        if (c.has(CardRow::Model))
            row.cells[18] = c.modelText;
    }

    // Runs the scan to its end (or `limit` steps) and applies every report.
    void scan(CardScanner &scanner, int limit = 5000)
    {
        // Only the steps are cleared. The rows stay, so a second call on the same table refreshes
        // them before it searches.
        steps.clear();
        scanner.start(scannerRows());
        // The limit turns a scan that never ends into a failed check below, not a test that hangs.
        for (int i = 0; i < limit && scanner.running(); ++i) {
            const CardScanStep s = scanner.step();
            steps.append(s);
            // A failing QVERIFY returns from this function only. The test is marked as failed, but
            // the calling test function continues after its scan() call.
            QVERIFY(s.active);
            if (s.action == CardScanStep::AddRow) {
                // The position may equal the number of rows, which appends the new row.
                QVERIFY(s.row >= 0 && s.row <= rows.size());
                // the card the new row goes before: the one now at that place, none at the end
                QCOMPARE(s.beforeUid, s.row < rows.size() ? rows.at(s.row).uid : quint64(0));
                Row row;
                row.uid = s.content.uid;
                // The UID cell is written here and not by copy(), so it exists for each added row,
                // whatever the card answered.
                row.cells[17] = uidText(s.content.uid);
                copy(s.content, row);
                rows.insert(s.row, row);
            } else if (s.action == CardScanStep::RefreshRow) {
                QVERIFY(s.row >= 0 && s.row < rows.size());
                // The scanner addresses rows by position, so its own count of rows must follow
                // each insertion and removal. This check fails as soon as the two lists drift
                // apart.
                QCOMPARE(s.content.uid, rows.at(s.row).uid);
                copy(s.content, rows[s.row]);
            } else if (s.action == CardScanStep::RemoveRow) {
                QVERIFY(s.row >= 0 && s.row < rows.size());
                rows.removeAt(s.row);
            }
            // Many steps do not concern a card; without the flag the last current card remains.
            if (s.setCurrentCard)
                currentCard = s.currentCard;
            status = s.statusText;
            style = s.statusStyle;
        }
        QVERIFY2(!scanner.running(), "the scan did not end");
    }

    QList<quint64> uids() const
    {
        QList<quint64> out;
        for (const Row &r : rows)
            out << r.uid;
        return out;
    }
    // The pointer goes into the rows list and is valid only until the next scan or change of that
    // list.
    const Row *find(quint64 uid) const
    {
        for (const Row &r : rows)
            if (r.uid == uid)
                return &r;
        return nullptr;
    }
    int count(CardScanStep::Action action) const
    {
        // Counts within the last scan only, since scan() clears the steps when it starts.
        return int(std::count_if(steps.begin(), steps.end(), [action](const CardScanStep &s) { return s.action == action; }));
    }
};

SimCard recordCard(quint64 uid, const QString &version, int mode, int model = 2)
{
    // The last argument is the DMX address, which the tests see as "9" in column 2.
    SimCard c = simCard(uid, model, version, 9);
    // The name uses the UID's last byte in decimal: 0x10 gives "Rec 16" and 0x01 gives "Rec 1".
    // Options 2 means C without S, and the two lines appear as "100" and "50o5".
    c.record = buildCardRecord(c, QJsonObject{{"name", QStringLiteral("Rec %1").arg(uid & 0xFF)},
                                              {"mode", mode},
                                              {"options", 2},
                                              {"lineLeds", QJsonArray{100, 50}},
                                              {"lineOffsets", QJsonArray{0, 5}}});
    return c;
}

SimCard jsonCard(quint64 uid, int model, const QString &version, const QByteArray &config)
{
    // The card keeps a complete record beside its JSON configuration. The names differ, so a test
    // can tell from the row which of the two the scanner read.
    SimCard c = recordCard(uid, version, 0, model);
    c.jsonConfig = config;
    return c;
}

// Its model 3 differs from the 17 most JSON cards here report, its montage 1 sets S only, and its
// two lines add up to 600, so each cell shows where it came from.
const QByteArray kArche =
    R"({"nomCarte":"Arche","DMXaddr":33,"modele":3,"masterMode":0,"montage":1,"lineSizes":[300,300]})";

} // namespace

// Tests that scan build their own TapLine with virtual cards, so nothing carries over between
// them. The line's port records the requests sent and lets a test replace answers through its
// intercept function; Table applies the scanner's reports as they come.
class TestCardScanner : public QObject
{
    Q_OBJECT
private slots:
    void emptyLine();
    void idleScannerDoesNothing();
    void statusDots();
    void threeCardsEachOnce();
    void refreshThenSearch();
    void jsonOrRecord_data();
    void jsonOrRecord();
    void modelColumn_data();
    void modelColumn();
    void masterModeShowsZeros();
    void jsonTooLongLeavesRow();
    void headerWithoutGuard();
    void recordMissing();
    void deviceInfoMissing();
    void jsonRowsRefreshFromJson_data();
    void jsonRowsRefreshFromJson();
    void rowFromWrittenConfig_data();
    void rowFromWrittenConfig();
    void cardIgnoringMute();
    void responderInventingUids_data();
    void responderInventingUids();
    void scanTimeLimit();
    void deadLineKeepsRows_data();
    void deadLineKeepsRows();
    void misbehavingLine_data();
    void misbehavingLine();
};

void TestCardScanner::emptyLine()
{
    TapLine line;
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    // With silence in both halves a single step completes the search.
    QCOMPARE(table.steps.size(), 1);
    const CardScanStep &s = table.steps.first();
    QCOMPARE(s.end, CardScanStep::Finished);
    QCOMPARE(s.statusText, QStringLiteral("Scan Terminé : Rien trouvé"));
    QCOMPARE(s.statusStyle, QString());
    QVERIFY(!s.selectFirstRow);
    QVERIFY(!s.setCurrentCard);
    // Start: two unmutes to all; the step asked both halves.
    const QList<rdm::Message> &sent = line.port->requests;
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent.at(0).pid, quint16(rdm::PidDiscUnMute));
    QCOMPARE(sent.at(1).pid, quint16(rdm::PidDiscUnMute));
    // The two ranges cover the whole UID space between them and share the bound 7FFFFFFFFFFF. The
    // upper one ends at FFFFFFFFFFFE, one below the broadcast UID, which no card can have.
    QCOMPARE(sent.at(2).data, hex("000000000000 7fffffffffff"));
    QCOMPARE(sent.at(3).data, hex("7fffffffffff fffffffffffe"));
}

// A step without start() reports itself as inactive and must send nothing, so a timer that is
// still running does no harm.
void TestCardScanner::idleScannerDoesNothing()
{
    TapLine line;
    CardScanner scanner(line.rdm);
    const CardScanStep s = scanner.step();
    QVERIFY(!s.active);
    QVERIFY(s.statusText.isEmpty());
    QVERIFY(line.port->requests.isEmpty());
}

void TestCardScanner::statusDots()
{
    // Collisions that never resolve keep the search busy long enough to see the dots wrap.
    TapLine line;
    // Returning true means the answer given here is used; false leaves the request to the virtual
    // cards.
    line.port->intercept = [](const rdm::Message &r, QByteArray *answer) {
        if (r.pid != rdm::PidDiscUniqueBranch)
            return false;
        *answer = QByteArray(24, char(0xFF));
        return true;
    };
    CardScanner scanner(line.rdm);
    scanner.start({});
    QStringList texts;
    // The first step shows one dot, the eleventh shows eleven, and the twelfth begins again with
    // one. The red style stays while the scan runs, whereas the final status has an empty one.
    for (int i = 0; i < 13; ++i) {
        const CardScanStep s = scanner.step();
        texts << s.statusText;
        QCOMPARE(s.statusStyle, QStringLiteral("color: rgb(255, 0, 0); font: 75 12pt MS Shell Dlg 2;"));
    }
    QCOMPARE(texts.at(0), QStringLiteral("Scan ."));
    QCOMPARE(texts.at(10), QStringLiteral("Scan ..........."));
    QCOMPARE(texts.at(11), QStringLiteral("Scan ."));
    QCOMPARE(texts.at(12), QStringLiteral("Scan .."));
}

void TestCardScanner::threeCardsEachOnce()
{
    TapLine line;
    line.bus.addCard(recordCard(0x7A7000000010ULL, QStringLiteral("0.3.0.9"), 0));
    line.bus.addCard(recordCard(0x7A7000000011ULL, QStringLiteral("0.3.0.9"), 0)); // differs in the lowest bit
    line.bus.addCard(recordCard(0x0000C0FFEE01ULL, QStringLiteral("0.3.0.9"), 0));
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QList<quint64> found = table.uids();
    // Sorted, because this test is about which cards are found and not about their order.
    std::sort(found.begin(), found.end());
    QCOMPARE(found, QList<quint64>({0x0000C0FFEE01ULL, 0x7A7000000010ULL, 0x7A7000000011ULL}));
    QCOMPARE(table.count(CardScanStep::AddRow), 3);
    // Three additions and the final step make four. The two neighbours collide in every range that
    // holds both, so the search needs extra steps to separate them.
    QVERIFY(table.steps.size() > 4); // the two neighbours took narrowing steps
    const CardScanStep &last = table.steps.last();
    QCOMPARE(last.end, CardScanStep::Finished);
    QCOMPARE(last.statusText, QStringLiteral("Scan Terminé"));
    QCOMPARE(last.statusStyle, QString());
    QVERIFY(last.selectFirstRow);
    // When the scan ends, the current card is the one in the first row, which is also the row to
    // be selected.
    QCOMPARE(table.currentCard, table.rows.first().uid);
    // Each card was muted once it was found, right after its row was read.
    QCOMPARE(line.port->withPid(rdm::PidDiscMute).size(), 3);
}

void TestCardScanner::refreshThenSearch()
{
    TapLine line;
    const quint64 kept = 0x7A7000000010ULL, gone = 0x7A7000000020ULL, moved = 0x7A7000000030ULL,
                  fresh = 0x7A7000000040ULL;
    // Row positions matter below: the checks expect the four rows in the order of these UIDs.
    for (quint64 uid : {kept, gone, moved, fresh})
        line.bus.addCard(recordCard(uid, QStringLiteral("0.3.0.9"), 0));
    const QString longName = QStringLiteral("Salle des fetes - grande arche Nord"); // 35 bytes, the label keeps 32
    {
        // The virtual card is taken off, given a record with the long name and put back. Its label
        // is then set to the first 32 bytes, so the record and the label disagree in length only.
        SimCard card = line.bus.card(kept);
        QVERIFY(line.bus.removeCard(kept));
        card.record = buildCardRecord(card, QJsonObject{{"name", longName}, {"mode", 0}, {"options", 2},
                                                        {"lineLeds", QJsonArray{100, 50}},
                                                        {"lineOffsets", QJsonArray{0, 5}}});
        line.bus.addCard(card);
        const QByteArray label = longName.left(32).toLatin1();
        QCOMPARE(line.rdm.SetParameter(kept, rdm::PidDeviceLabel, label.size(),
                                       reinterpret_cast<const unsigned char *>(label.constData())),
                 2);
    }
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 4);

    // Between two scans one card leaves the line, another changes its address and label.
    QVERIFY(line.bus.setSilent(gone, true));
    // RDM sends the address high byte first, so 0, 77 is 77. In the card record the same field
    // lies low byte first.
    unsigned char address[2] = {0, 77};
    QCOMPARE(line.rdm.SetParameter(moved, rdm::PidDmxStartAddress, 2, address), 2);
    QCOMPARE(line.rdm.SetParameter(moved, rdm::PidDeviceLabel, 5, reinterpret_cast<const unsigned char *>("Moved")),
             2);
    QVERIFY(line.bus.removeCard(fresh));
    // Row 3 belongs to "fresh". Without it the table no longer knows that card, so the second scan
    // has to find it by searching.
    table.rows.removeAt(3);
    line.bus.addCard(recordCard(fresh, QStringLiteral("0.3.0.9"), 0));
    line.port->requests.clear();

    table.scan(scanner);
    // Refresh first: kept, gone (removed), moved; then the search adds the one card not in the table.
    QCOMPARE(table.steps.at(0).action, CardScanStep::RefreshRow);
    QCOMPARE(table.steps.at(1).action, CardScanStep::RemoveRow);
    // Positions count at the moment of the step: "gone" is row 1 and, once it is removed, "moved"
    // goes from row 2 to row 1. Applying the steps in another order would change the wrong rows.
    QCOMPARE(table.steps.at(1).row, 1);
    QCOMPARE(table.steps.at(2).action, CardScanStep::RefreshRow);
    QCOMPARE(table.steps.at(2).row, 1); // the next row moved up
    QCOMPARE(table.count(CardScanStep::AddRow), 1);
    QCOMPARE(table.uids(), QList<quint64>({kept, moved, fresh}));
    QCOMPARE(table.find(moved)->cells.value(2), QStringLiteral("77"));
    QCOMPARE(table.find(moved)->cells.value(1), QStringLiteral("Moved"));
    QCOMPARE(table.find(kept)->cells.value(1), longName); // the record's whole name, not the label's 32 bytes
    // Column 11 is the fourth line. The record has two lines, and the unused ones show "0" rather
    // than nothing.
    QCOMPARE(table.find(kept)->cells.value(11), QStringLiteral("0")); // line cells refreshed from the record
    QCOMPARE(table.find(kept)->cells.value(9), QStringLiteral("50o5"));
    // Refreshed cards were muted before the search, so it found only the new one.
    QCOMPARE(table.steps.at(2).currentCard, moved);
}

// Both conditions must hold for JSON: a model that has it and a version of at least 0.3.1.2. Model
// 17 fails one version below the limit, and model 2 fails at the limit itself.
void TestCardScanner::jsonOrRecord_data()
{
    QTest::addColumn<int>("modelId");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("json");
    QTest::newRow("model 17 at 0.3.1.2: JSON") << 17 << "0.3.1.2" << true;
    QTest::newRow("model 17 at 0.3.1.1: record") << 17 << "0.3.1.1" << false;
    QTest::newRow("model 7 at 0.4.0.0: JSON") << 7 << "0.4.0.0" << true;
    QTest::newRow("model 18 at 0.3.1.2: JSON") << 18 << "0.3.1.2" << true;
    QTest::newRow("model 2 at 0.3.1.2: record") << 2 << "0.3.1.2" << false;
}

void TestCardScanner::jsonOrRecord()
{
    QFETCH(int, modelId);
    QFETCH(QString, version);
    QFETCH(bool, json);
    TapLine line;
    const quint64 uid = 0x7A70C0FFEE01ULL;
    // The same card, with both a configuration and a record, serves every row; only the model and
    // version given here decide which one is read.
    line.bus.addCard(jsonCard(uid, modelId, version, kArche));
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 1);
    const Table::Row &row = table.rows.first();
    // Points into table.steps, which stays unchanged because no further scan runs in this test.
    const CardScanStep *added = nullptr;
    for (const CardScanStep &s : table.steps)
        if (s.action == CardScanStep::AddRow)
            added = &s;
    QVERIFY(added);
    QCOMPARE(added->content.fromJson, json);
    QCOMPARE(row.cells.value(16), version);
    if (json) {
        QCOMPARE(row.cells.value(1), QStringLiteral("Arche"));
        QCOMPARE(row.cells.value(2), QStringLiteral("33"));
        // The configuration says model 3 while the card itself is a 7, 17 or 18, so the cell shows
        // the configuration's value.
        QCOMPARE(row.cells.value(18), QStringLiteral("3"));
        QCOMPARE(row.cells.value(3), QStringLiteral("Slave"));
        QVERIFY(!row.modeSelector);
        QCOMPARE(row.cells.value(7), QStringLiteral("600"));
        QCOMPARE(row.cells.value(6), QStringLiteral("2"));
        QVERIFY(!added->content.optionsUserCheckable);
        QVERIFY(added->content.optionS && !added->content.optionC);
        QVERIFY(added->setCurrentCard);
        // The requests prove the choice as well: pages and no record request for JSON, and the
        // reverse in the other branch.
        QVERIFY(!line.port->withPid(rdm::PidReadPage).isEmpty());
        QVERIFY(line.port->withPid(rdm::PidCardRecord).isEmpty());
    } else {
        QCOMPARE(row.cells.value(1), QStringLiteral("Rec 1"));
        QCOMPARE(row.cells.value(2), QStringLiteral("9"));
        QCOMPARE(row.cells.value(18), QString::number(modelId));
        QCOMPARE(row.cells.value(8), QStringLiteral("100"));
        QCOMPARE(row.cells.value(9), QStringLiteral("50o5"));
        QVERIFY(added->content.hasRecord);
        QVERIFY(added->content.optionsUserCheckable);
        QVERIFY(!added->content.optionS && added->content.optionC);
        QVERIFY(line.port->withPid(rdm::PidReadPage).isEmpty());
    }
}

void TestCardScanner::modelColumn_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("model");
    QTest::newRow("0.3.0.8 shows model 0") << "0.3.0.8" << "0";
    QTest::newRow("0.3.0.9 shows the record's model") << "0.3.0.9" << "2";
    QTest::newRow("0.0.0.0 shows model 0") << "0.0.0.0" << "0";
}

void TestCardScanner::modelColumn()
{
    QFETCH(QString, version);
    QFETCH(QString, model);
    TapLine line;
    line.bus.addCard(recordCard(0x7A7000000010ULL, version, 0, 2));
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(table.rows.first().cells.value(18), model);
    QCOMPARE(table.rows.first().cells.value(16), version);
}

void TestCardScanner::masterModeShowsZeros()
{
    TapLine line;
    line.bus.addCard(recordCard(0x7A7000000010ULL, QStringLiteral("0.3.0.9"), 1));
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(table.rows.first().cells.value(3), QStringLiteral("master"));
    // The card's record holds lines of 100 and 50 LEDs, so zeros in the total and the eight line
    // columns come from the mode and not from missing data.
    for (int col = 7; col <= 15; ++col)
        QCOMPARE(table.rows.first().cells.value(col), QStringLiteral("0"));
}

void TestCardScanner::jsonTooLongLeavesRow()
{
    TapLine line;
    const quint64 uid = 0x7A70C0FFEE01ULL;
    // Valid JSON, but longer than six pages of 128 bytes: the read is cut and does not parse.
    const QByteArray longConfig = R"({"nomCarte":"Long","pad":")" + QByteArray(900, 'p') + R"("})";
    line.bus.addCard(jsonCard(uid, 17, QStringLiteral("0.3.1.2"), longConfig));
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 1);
    const Table::Row &row = table.rows.first();
    // Six pages of 128 bytes are 768, less than the 900 letters of padding alone. The scanner must
    // stop there and not keep reading for the end of the text.
    QCOMPARE(line.port->withPid(rdm::PidReadPage).size(), 6);
    // A configuration that cannot be parsed does not make the scanner use the record instead,
    // though this card has one. The row is still added, so the card stays visible.
    QCOMPARE(row.cells.keys(), QList<int>({16, 17, 18})); // version, UID and the card's model only
    QCOMPARE(row.cells.value(18), QStringLiteral("17"));
    QVERIFY(line.port->withPid(rdm::PidCardRecord).isEmpty());
}

void TestCardScanner::headerWithoutGuard()
{
    TapLine line;
    const quint64 uid = 0x7A70C0FFEE01ULL;
    line.bus.addCard(jsonCard(uid, 17, QStringLiteral("0.3.1.2"), kArche));
    // The answer is eight header bytes, nonzero only in the first, followed by good JSON text. If
    // the text were used in spite of that header, the row would show the name "Arche".
    line.port->intercept = [](const rdm::Message &r, QByteArray *answer) {
        if (r.pid != rdm::PidReadPage)
            return false;
        *answer = cardReply(r, r.destination, rdm::ResponseAck, hex("5a00 0000 00000000") + kArche);
        return true;
    };
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(line.port->withPid(rdm::PidReadPage).size(), 1); // size 0: no further page
    QCOMPARE(table.rows.first().cells.keys(), QList<int>({16, 17, 18}));
}

void TestCardScanner::recordMissing()
{
    // GET 0x8005 NACKed: the row keeps the address and label of the standard parameters, no record cells.
    TapLine line;
    const quint64 uid = 0x7A7000000010ULL;
    SimCard card = recordCard(uid, QStringLiteral("0.3.0.9"), 0);
    // The label differs from the record's name "Rec 16", so the name cell shows that it came from
    // the standard parameter.
    card.label = QStringLiteral("Sans record");
    line.bus.addCard(card);
    line.port->intercept = [](const rdm::Message &r, QByteArray *answer) {
        if (r.pid != rdm::PidCardRecord)
            return false;
        *answer = nackReply(r);
        return true;
    };
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 1);
    const Table::Row &row = table.rows.first();
    QCOMPARE(row.cells.value(1), QStringLiteral("Sans record"));
    QCOMPARE(row.cells.value(2), QStringLiteral("9"));
    // With no record there is no mode, option, line or model cell at all. Unset is not the same as
    // "0", since a later refresh leaves an unreported cell as it is.
    QCOMPARE(row.cells.keys(), QList<int>({1, 2, 16, 17}));
}

void TestCardScanner::deviceInfoMissing()
{
    TapLine line;
    SimCard card = jsonCard(0x7A70C0FFEE01ULL, 17, QStringLiteral("0.3.1.2"), kArche);
    // By its model and version this card would be read as JSON. Without device info the scanner
    // knows neither and reads the record.
    card.deviceInfo = false;
    line.bus.addCard(card);
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 1);
    // Version 0: no version cell, the JSON rule does not apply, the model shows 0.
    QVERIFY(!table.rows.first().cells.contains(16));
    QCOMPARE(table.rows.first().cells.value(18), QStringLiteral("0"));
    // "Rec 1" is the record's name; the configuration would have given "Arche".
    QCOMPARE(table.rows.first().cells.value(1), QStringLiteral("Rec 1"));
    QVERIFY(line.port->withPid(rdm::PidReadPage).isEmpty());
}

void TestCardScanner::jsonRowsRefreshFromJson_data()
{
    QTest::addColumn<QString>("modelEntry"); // the configuration's "modele" member, if any
    QTest::addColumn<QString>("rowModel");
    // Here the table shows model 3 for a card that reports 17, and scannerRows() passes on the 3.
    // The next scan must still refresh this row from its JSON.
    QTest::newRow("configuration naming model 3") << R"("modele":3,)" << "3";
    QTest::newRow("configuration naming model 17") << R"("modele":17,)" << "17";
    // With no "modele" member the row falls back to the model the card itself reports.
    QTest::newRow("configuration without a model") << QString() << "17";
}

void TestCardScanner::jsonRowsRefreshFromJson()
{
    QFETCH(QString, modelEntry);
    QFETCH(QString, rowModel);
    TapLine line;
    const quint64 uid = 0x7A70C0FFEE01ULL;
    const QString longName = QStringLiteral("Arche du grand escalier, côté jardin"); // longer than an RDM label
    // The model entry brings its own trailing comma, so the text stays valid JSON when the entry
    // is empty.
    auto config = [&](const QString &name, int address, int master, const QString &rest) {
        return QStringLiteral(R"({"nomCarte":"%1","DMXaddr":%2,%3"masterMode":%4,%5})")
            .arg(name)
            .arg(address)
            .arg(modelEntry)
            .arg(master)
            .arg(rest)
            .toUtf8();
    };
    line.bus.addCard(jsonCard(uid, 17, QStringLiteral("0.3.1.2"), config(longName, 33, 0, R"("lineSizes":[300,300])")));
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner);
    QCOMPARE(table.rows.first().cells.value(18), rowModel);
    QCOMPARE(table.rows.first().cells.value(1), longName);

    // The same UID comes back with another name, address and mode, as if the card had been
    // configured between two scans. The switch to master also moves the line count from lineSizes
    // to nbrLines.
    SimCard changed = line.bus.card(uid);
    QVERIFY(line.bus.removeCard(uid));
    changed.jsonConfig = config(longName + QStringLiteral(" 2"), 41, 1, R"("nbrLines":12)");
    line.bus.addCard(changed);
    // Dropping the first scan's requests makes the checks on standard parameters and records below
    // speak of the refresh alone.
    line.port->requests.clear();
    table.scan(scanner);
    QCOMPARE(table.steps.first().action, CardScanStep::RefreshRow);
    QCOMPARE(table.rows.size(), 1);
    const Table::Row &row = table.rows.first();
    QCOMPARE(row.cells.value(1), longName + QStringLiteral(" 2")); // the configuration's name, never a cut label
    QCOMPARE(row.cells.value(2), QStringLiteral("41"));
    QCOMPARE(row.cells.value(3), QStringLiteral("master"));
    QVERIFY(!row.modeSelector); // a JSON row never turns into a record row
    QCOMPARE(row.cells.value(6), QStringLiteral("12"));
    QCOMPARE(row.cells.value(18), rowModel);
    QVERIFY(line.port->withPid(rdm::PidDmxStartAddress).isEmpty()); // JSON rows: no standard-parameter refresh
    QVERIFY(line.port->withPid(rdm::PidCardRecord).isEmpty());
}

// The row after a configuration write shows what was written: the JSON's keys, or the record with its name; the
// model only when the firmware defines the record's model byte; bytes of neither form change nothing.
void TestCardScanner::rowFromWrittenConfig_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasModel");
    // The low byte of the UID is 0x10, which makes the record's name "Rec 16".
    const QByteArray record = recordCard(0x7A7000000010ULL, QStringLiteral("0.3.1.4"), 0).record;
    QTest::newRow("JSON") << true << kArche << "0.3.2.2" << true << "Arche" << true;
    QTest::newRow("record, new firmware") << false << record << "0.3.1.4" << true << "Rec 16" << true;
    // Same bytes as the row above; the older version alone takes the model out of the result.
    QTest::newRow("record, firmware without model byte") << false << record << "0.3.0.8" << true << "Rec 16" << false;
    // 91 bytes is one short of a record, so nothing may be taken from it.
    QTest::newRow("record cut short") << false << record.left(91) << "0.3.1.4" << false << "" << false;
    // This is valid JSON, but an array has no members to fill a row from.
    QTest::newRow("JSON that is no object") << true << QByteArray("[1,2]") << "0.3.2.2" << false << "" << false;
}

void TestCardScanner::rowFromWrittenConfig()
{
    QFETCH(bool, json);
    QFETCH(QByteArray, data);
    QFETCH(QString, version);
    QFETCH(bool, ok);
    QFETCH(QString, name);
    QFETCH(bool, hasModel);
    CardRow row;
    // The leading :: is needed, because inside this slot the plain name would mean the slot itself
    // and hide the function under test.
    QCOMPARE(::rowFromWrittenConfig(json, data, cardform::versionOf(version), &row), ok);
    if (!ok)
        return;
    QCOMPARE(row.name, name);
    QVERIFY(row.has(CardRow::Name));
    QCOMPARE(row.has(CardRow::Model), hasModel);
}

void TestCardScanner::cardIgnoringMute()
{
    TapLine line;
    const quint64 deaf = 0x7A7000000010ULL;
    line.bus.addCard(recordCard(deaf, QStringLiteral("0.3.0.9"), 0));
    // Its mute is acknowledged but never takes effect.
    line.port->intercept = [deaf](const rdm::Message &r, QByteArray *answer) {
        // The mute never reaches the virtual card, which therefore goes on answering discovery in
        // every range that contains it. The scanner must recognise the UID it has already added
        // and finish, without a second row and without searching on for ever.
        if (r.pid != rdm::PidDiscMute || r.destination != deaf)
            return false;
        *answer = cardReply(r, deaf, rdm::ResponseAck, QByteArray(2, '\0'));
        return true;
    };
    CardScanner scanner(line.rdm);
    Table table;
    // A small limit, since one card should need few steps; a scan going round in circles fails
    // quickly.
    table.scan(scanner, 200);
    QCOMPARE(table.uids(), QList<quint64>({deaf}));
    QCOMPARE(table.steps.last().end, CardScanStep::Finished);
}

void TestCardScanner::responderInventingUids_data()
{
    QTest::addColumn<bool>("acksEveryMute"); // also answers each mute as if it owned the UID
    QTest::newRow("branch answers only") << false;
    QTest::newRow("branch and mute answers") << true;
}

void TestCardScanner::responderInventingUids()
{
    QFETCH(bool, acksEveryMute);
    TapLine line;
    const quint64 real = 0x7A7000000010ULL;
    line.bus.addCard(recordCard(real, QStringLiteral("0.3.0.9"), 0));
    // The seed is fixed, so the same made-up UIDs come in every run and a failure can be repeated.
    QRandomGenerator random(99);
    // Every branch gets a clean answer from a UID made up inside the range asked about.
    line.port->intercept = [&](const rdm::Message &r, QByteArray *answer) {
        // The 12 data bytes are two UIDs of six bytes, the lower bound and then the upper.
        if (r.pid == rdm::PidDiscUniqueBranch && r.data.size() == 12) {
            const auto *bounds = reinterpret_cast<const uint8_t *>(r.data.constData());
            const quint64 lower = rdm::getUid(bounds), upper = rdm::getUid(bounds + 6);
            // The modulo keeps the UID inside the bounds, both included. From 0x10 to 0x13 the
            // range has 4 values, so made runs from 0x10 to 0x13. A result of 0 is sent as 1,
            // since 0 is no card's UID.
            const quint64 made = lower + quint64(random.generate64() % (upper - lower + 1));
            *answer = rdm::encodeDiscoveryResponse(made == 0 ? 1 : made);
            return true;
        }
        // Mutes to the real card still reach it; for any other UID an acknowledgement is made up,
        // so each invented card seems to exist.
        if (acksEveryMute && r.pid == rdm::PidDiscMute && r.destination != real) {
            *answer = cardReply(r, r.destination, rdm::ResponseAck, QByteArray(2, '\0'));
            return true;
        }
        return false;
    };
    CardScanner scanner(line.rdm);
    Table table;
    // The limit is far above the default because the second case has to fill the table up to the
    // cap.
    table.scan(scanner, 20000);
    QVERIFY(!scanner.running());
    // One row or none: the responder answers each branch in place of the real card, so that card
    // may never be named.
    if (!acksEveryMute) {
        // No made-up UID survives its mute: the search narrows and ends, no row.
        QVERIFY2(table.rows.size() <= 1, qPrintable(QString::number(table.rows.size())));
        QVERIFY(table.steps.size() < 200);
        return;
    }
    // One that owns every UID it names still stops at the cap, with a message saying why.
    QCOMPARE(table.rows.size(), CardScanner::kMaxCardsPerScan);
    QCOMPARE(scanner.cardsAdded(), CardScanner::kMaxCardsPerScan);
    QCOMPARE(table.steps.last().end, CardScanStep::Finished);
    QCOMPARE(table.status, CardScanner::tooManyCardsMessage());
    QVERIFY(table.status.contains(QStringLiteral("512")));
}

void TestCardScanner::scanTimeLimit()
{
    TapLine line;
    line.bus.addCard(recordCard(0x7A7000000010ULL, QStringLiteral("0.3.0.9"), 0));
    line.bus.addCard(recordCard(0x7A7000000011ULL, QStringLiteral("0.3.0.9"), 0));
    qint64 now = 0;
    CardScanner scanner(line.rdm);
    // The test drives the time itself through the captured variable, so the limit is reached
    // without waiting.
    scanner.setClock([&now] { return now; });
    scanner.start({});
    // Both cards lie in the lower half of the UID space and answer together, so the scan is still
    // in the middle of its work when time runs out.
    QCOMPARE(scanner.step().action, CardScanStep::NoAction); // a collision: the range narrows
    // One millisecond past the limit. The next step has to end the scan, even with ranges left to
    // search, and say so in its status.
    now += CardScanner::kScanTimeLimitMs + 1;
    const CardScanStep s = scanner.step();
    QVERIFY(!scanner.running());
    QCOMPARE(s.end, CardScanStep::Finished);
    QCOMPARE(s.statusText, CardScanner::timeLimitMessage());
}

void TestCardScanner::deadLineKeepsRows_data()
{
    // The number of writes the line still accepts before it fails. Where it fails thus depends on
    // how many requests a refresh takes; when that number changes, these values must be chosen
    // again to match the row names.
    QTest::addColumn<int>("writesBeforeDeath");
    QTest::newRow("dead before the scan") << 0;
    QTest::newRow("dies while the first row refreshes") << 4;
    QTest::newRow("dies while the second row refreshes") << 12;
    QTest::newRow("dies during the search") << 18;
}

void TestCardScanner::deadLineKeepsRows()
{
    QFETCH(int, writesBeforeDeath);
    TapLine line;
    const QList<quint64> uids{0x7A7000000010ULL, 0x7A7000000011ULL, 0x7A7000000012ULL};
    for (quint64 uid : uids)
        line.bus.addCard(recordCard(uid, QStringLiteral("0.3.0.9"), 0));
    CardScanner scanner(line.rdm);
    Table table;
    // The first scan runs on a working line and fills the table that the second one must not
    // damage.
    table.scan(scanner);
    QCOMPARE(table.rows.size(), 3);
    const QList<quint64> before = table.uids();
    // A copy of the rows, compared cell by cell after the line has died.
    const QList<Table::Row> rowsBefore = table.rows;

    // From here on the line fails after the given number of writes. Silence from a single card
    // removes its row, as in refreshThenSearch(), so the scanner has to tell a dead line from a
    // card that left.
    line.port->writesBeforeDeath = writesBeforeDeath;
    table.scan(scanner);
    // The line, not the cards: every row stays as it was, and the scan says why it stopped.
    QCOMPARE(table.uids(), before);
    for (int r = 0; r < rowsBefore.size(); ++r) // a refresh that went through may rewrite a cell, never blank it
        for (auto it = rowsBefore.at(r).cells.begin(); it != rowsBefore.at(r).cells.end(); ++it)
            if (!it.value().isEmpty())
                QVERIFY2(!table.rows.at(r).cells.value(it.key()).isEmpty(), qPrintable(QString::number(it.key())));
    QCOMPARE(table.status, CardScanner::noLineMessage());
    QCOMPARE(table.steps.last().end, CardScanStep::Finished);
    // A dead line also shows outside the table: the output counts as closed and the status icon
    // says so.
    QVERIFY(!line.out->widgetOpen());
    QCOMPARE(line.out->icon(), DmxStatusIcon::NoDmx);
}

void TestCardScanner::misbehavingLine_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("replies cut short") << "truncated";
    QTest::newRow("replies with extra bytes") << "oversized";
    QTest::newRow("replies with a wrong PDL") << "pdl";
    QTest::newRow("garbage during discovery") << "garbage";
    QTest::newRow("clean discovery answers from phantom UIDs") << "phantom";
    QTest::newRow("random bytes for every reply") << "noise";
}

void TestCardScanner::misbehavingLine()
{
    QFETCH(QString, fault);
    TapLine line;
    const QList<quint64> real{0x7A7000000010ULL, 0x7A7000000011ULL, 0x7A70C0FFEE01ULL};
    line.bus.addCard(recordCard(real.at(0), QStringLiteral("0.3.0.9"), 0));
    line.bus.addCard(recordCard(real.at(1), QStringLiteral("0.3.0.9"), 1));
    line.bus.addCard(jsonCard(real.at(2), 17, QStringLiteral("0.3.1.2"), kArche));
    // A fixed seed makes each fault repeat the same bytes in every run.
    QRandomGenerator random(1234);
    CardSimBus *bus = &line.bus;
    int calls = 0;
    line.port->intercept = [&](const rdm::Message &r, QByteArray *answer) {
        ++calls;
        // Inside this function the name means the bytes the virtual cards answer, not the list of
        // UIDs outside. The request is given to the bus first, so cards change state, for example
        // by a mute, even when their answer is then spoiled.
        QByteArray real = bus->handlePacket(rdm::buildMessage(r));
        // Truncated, oversized and wrong-length faults leave discovery answers alone, while
        // garbage and phantom spoil nothing else. Only noise replaces both kinds.
        const bool dub = r.pid == rdm::PidDiscUniqueBranch;
        if (fault == QLatin1String("truncated") && !dub) {
            *answer = real.left(real.size() / 2 + int(random.bounded(3)));
        } else if (fault == QLatin1String("oversized") && !dub) {
            *answer = real + QByteArray(int(random.bounded(1, 300)), char(random.bounded(256)));
        } else if (fault == QLatin1String("pdl") && !dub && real.size() > 25) {
            // Another PDL with a matching length byte and checksum: parses, but carries the wrong amount.
            rdm::Message m;
            // The first byte of the reply stands before the message proper, so it is skipped for
            // parsing and put back as a zero afterwards.
            if (!rdm::parseMessage(reinterpret_cast<const uint8_t *>(real.constData()) + 1, real.size() - 1, &m))
                return false;
            // bounded() never returns its upper limit, so 10 data bytes are cut to between 0 and
            // 9. The max() keeps the limit at 1 when there is no data.
            m.data = m.data.left(int(random.bounded(std::max(1, int(m.data.size())))));
            // About half of the answers then gain 1 to 39 filler bytes, so replies come out too
            // long as well as too short.
            if (random.bounded(2))
                m.data += QByteArray(int(random.bounded(1, 40)), 'q');
            *answer = QByteArray(1, '\0') + rdm::buildMessage(m);
        } else if (fault == QLatin1String("garbage") && dub && !real.isEmpty()) {
            // 1 to 49 random bytes, and only where a card has answered, so ranges without cards
            // stay silent and the search can end.
            QByteArray g(int(random.bounded(1, 50)), '\0');
            for (char &b : g)
                b = char(random.bounded(256));
            *answer = g;
        } else if (fault == QLatin1String("phantom") && dub && r.data.size() == 12 && real.isEmpty()) {
            // Where no card answers, a clean answer from a UID that cannot be: the null UID, a broadcast UID, or
            // one outside the range asked about.
            const auto *bounds = reinterpret_cast<const uint8_t *>(r.data.constData());
            const quint64 lower = rdm::getUid(bounds), upper = rdm::getUid(bounds + 6);
            // The number of calls picks one of the four in turn. The last entry is one above the
            // asked range, or one below it when the range already ends at the highest card UID,
            // where adding 1 would give the broadcast UID.
            const quint64 phantoms[] = {0, rdm::kBroadcastUid, (lower & 0xFFFF00000000ULL) | 0xFFFFFFFFULL,
                                        upper < 0xFFFFFFFFFFFEULL ? upper + 1 : lower - 1};
            *answer = rdm::encodeDiscoveryResponse(phantoms[calls % 4]);
        } else if (fault == QLatin1String("noise")) {
            QByteArray g(int(random.bounded(0, 60)), '\0');
            for (char &b : g)
                b = char(random.bounded(256));
            // About half of the non-empty answers begin with 0xCC, the RDM start code, so they get
            // past a check of the first byte and reach the later ones.
            if (!g.isEmpty() && random.bounded(2))
                g[0] = char(0xCC);
            *answer = g;
        } else {
            *answer = real;
        }
        return true;
    };
    CardScanner scanner(line.rdm);
    Table table;
    table.scan(scanner, 20000);
    // Never a row for a card that is not there, never the same card twice.
    QSet<quint64> seen;
    // Holds for every fault: the table may lack cards, but it must not show one that is not on the
    // line or show one twice.
    for (quint64 uid : table.uids()) {
        QVERIFY2(real.contains(uid), qPrintable(uidText(uid)));
        QVERIFY(!seen.contains(uid));
        seen.insert(uid);
    }
    // The cards still answer discovery and their mutes cleanly. (Cut-short replies spoil the mute answer a find
    // must be confirmed by, so on that line no card is taken: better than cards nobody can confirm.)
    if (fault == QLatin1String("oversized") || fault == QLatin1String("pdl"))
        QCOMPARE(table.rows.size(), 3);
    // Nothing but a real card is ever muted (a mute to a broadcast UID would silence every card).
    for (const rdm::Message &m : line.port->withPid(rdm::PidDiscMute))
        QVERIFY2(real.contains(m.destination), qPrintable(uidText(m.destination)));
    // A second scan over whatever the table holds survives the same line.
    table.scan(scanner, 20000);
    // The same two rules are checked afresh after the second scan, which also had to refresh or
    // remove the rows the first one left.
    seen.clear();
    for (quint64 uid : table.uids()) {
        QVERIFY(real.contains(uid));
        QVERIFY(!seen.contains(uid));
        seen.insert(uid);
    }
}

QTEST_GUILESS_MAIN(TestCardScanner)
#include "tst_cardscanner.moc"
