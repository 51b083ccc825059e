// The 92-byte CardRecord field by field, its name limit, the card table cell texts, and the row contents made from a
// record or a JSON configuration and read back into a record for "Flasher la carte".
#include "cardrecord.h"
#include "cardscanner.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Blanks in the text only group the digits and are dropped before decoding, so hex("2c01 03")
// gives the three bytes 2C, 01 and 03.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A record with every field set, annotated by offset.
QByteArray sampleRecord()
{
    // Each append must add exactly the width of its field, because every later offset follows from
    // what is already in the array. 86 bytes come before the last six, which bring the record to
    // 92.
    QByteArray r;
    // 16-bit numbers lie low byte first: 11 00 is 0x0011, or 17. The UID after it runs the other
    // way, high byte first.
    r += hex("1100");                     // 0: address 17
    r += hex("7a70 c0ffee01");            // 2: UID, big-endian
    r += hex("abcd");                     // 8: not used here, kept
    QByteArray name("Arche gauche");      // 10: name, NUL, zeros
    // The text takes 12 bytes, so 24 zeros complete the 36-byte field. A different fill would move
    // the mode and all that follows away from their offsets.
    name.append(QByteArray(36 - name.size(), '\0'));
    r += name;
    r += char(2);                         // 46: mode Mst+Slave
    r += char(1);                         // 47: model
    r += char(25);                        // 48: period
    // S is bit 0, C is bit 1 and the LED type starts at bit 2, so the byte is 1 + 2 + 20 = 0x17.
    r += char(0x01 | 0x02 | (5 << 2));    // 49: S, C, LED type 5
    // 2C 01 reads as 0x012C = 300, the sum of the first three line sizes below (120 + 120 + 60).
    // The eighth size lies beyond the three lines in use and is not part of it.
    r += hex("2c01");                     // 50: total 300
    r += char(3);                         // 52: lines
    r += char(2);                         // 53: universe
    // Eight sizes, low byte first: 120, 120, 60, four zeros and 65535. The last is the largest
    // value 16 bits can hold, so a signed or narrowed read would show up in the checks.
    r += hex("7800 7800 3c00 0000 0000 0000 0000 ffff"); // 54: line sizes
    r += hex("0000 0000 0a00 0000 0000 0000 0000 0100"); // 70: offsets
    r += hex("010203040506");             // 86: not used here, kept
    return r;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a companion ending in _data runs once per
// row of the table that companion fills, and QFETCH picks the row's values by column name, so
// column names and QFETCH variable names must stay the same.
class TestCardRecord : public QObject
{
    Q_OBJECT
private slots:
    void parseFields();
    void buildReproducesParsed_data();
    void buildReproducesParsed();
    void parseRefusesShort_data();
    void parseRefusesShort();
    void names_data();
    void names();
    void options();
    void lineCells_data();
    void lineCells();
    void versions_data();
    void versions();
    void uids_data();
    void uids();
    void rowFromRecord_data();
    void rowFromRecord();
    void rowFromJson_data();
    void rowFromJson();
    void recordFromRowCells_data();
    void recordFromRowCells();
    void recordFromRowKeepsWhatTheTableHides();
    void recordFromRowUnknownMode();
};

// Checks parse() against values worked out by hand from the bytes of sampleRecord(). The round
// trip tests could not see a field read from the wrong offset and written back to the same wrong
// one; this one does.
void TestCardRecord::parseFields()
{
    CardRecord r;
    QVERIFY(CardRecord::parse(sampleRecord(), &r));
    QCOMPARE(r.address, quint16(17));
    // The UID bytes 7A 70 C0 FF EE 01 read in the order they are stored. Reading them low byte
    // first, like the address, would give 0x01EEFFC0707A.
    QCOMPARE(r.uid, 0x7A70C0FFEE01ULL);
    QCOMPARE(r.nameText(), QStringLiteral("Arche gauche"));
    QCOMPARE(r.mode, quint8(2));
    QCOMPARE(r.model, quint8(1));
    QCOMPARE(r.period, quint8(25));
    QVERIFY(r.optionS());
    QVERIFY(r.optionC());
    QCOMPARE(r.ledType(), 5);
    QCOMPARE(r.totalLeds, quint16(300));
    QCOMPARE(r.lines, quint8(3));
    QCOMPARE(r.universe, quint8(2));
    QCOMPARE(r.lineSizes[0], quint16(120));
    QCOMPARE(r.lineSizes[2], quint16(60));
    QCOMPARE(r.lineSizes[7], quint16(65535));
    QCOMPARE(r.lineOffsets[2], quint16(10));
    QCOMPARE(r.lineOffsets[7], quint16(1));
}

void TestCardRecord::buildReproducesParsed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("sample") << sampleRecord();
    // The noise gives neighbouring bytes different values, so a field that is swapped, shifted or
    // dropped between parse() and build() changes the result.
    QByteArray noise(92, '\0');
    // 37 is odd, so the 92 values all differ: byte 0 is 11, byte 1 is 48 and so on. The value 0
    // would first come at i = 145, which leaves the byte 45 set below as the only NUL in the
    // array.
    for (int i = 0; i < 92; ++i)
        noise[i] = char((i * 37 + 11) & 0xFF);
    // Name field without a NUL: the text stops at 35 bytes and byte 45 reads back as the NUL.
    noise[45] = '\0';
    QTest::newRow("every byte set") << noise;
    QTest::newRow("all zeros") << QByteArray(92, '\0');
}

// Parses the bytes and builds them again. Whatever parse() reads but the program has no use for
// must survive too, since build() is what makes the bytes of a record again.
void TestCardRecord::buildReproducesParsed()
{
    QFETCH(QByteArray, bytes);
    CardRecord r;
    QVERIFY(CardRecord::parse(bytes, &r));
    const QByteArray built = r.build();
    QCOMPARE(built.size(), 92);
    // Bytes after the name's NUL are not carried; everything else is byte for byte.
    const int nul = bytes.indexOf('\0', 10);
    // The first NUL from offset 10 on is at 22 for the sample, at 45 for the noise and at 10 for
    // the zeros. All bytes before it must match; those from there up to 45 are left out of the
    // comparison.
    QCOMPARE(built.left(nul), bytes.left(nul));
    QCOMPARE(built.mid(46), bytes.mid(46));
    // Bytes 8 and 9 pass through parse() and build() unchanged. It is recordFromRow() that writes
    // zeros there, as the row tests below expect.
    QCOMPARE(built.mid(8, 2), bytes.mid(8, 2));
}

// 92 bytes is the smallest size parse() takes. More is accepted, so a reply with trailing bytes
// still gives a record.
void TestCardRecord::parseRefusesShort_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("ok");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("91 bytes") << 91 << false;
    QTest::newRow("92 bytes") << 92 << true;
    QTest::newRow("longer: extra ignored") << 120 << true;
}

void TestCardRecord::parseRefusesShort()
{
    QFETCH(int, size);
    QFETCH(bool, ok);
    // left() can only shorten, so the 120 byte case starts as the full 92 bytes and then gets 28
    // 'x' bytes. For the smaller sizes max() gives 0 and nothing is appended.
    QByteArray bytes = sampleRecord().left(size);
    bytes.append(QByteArray(std::max(0, size - bytes.size()), 'x'));
    CardRecord r;
    // A value the sample does not hold, so the check below can tell a refused parse that left the
    // record alone from one that had already written to it.
    r.address = 999;
    QCOMPARE(CardRecord::parse(bytes, &r), ok);
    QCOMPARE(r.address, quint16(ok ? 17 : 999)); // untouched on failure
}

void TestCardRecord::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("short") << QStringLiteral("Arche") << QByteArray("Arche");
    // The field has 36 bytes and the last is kept for the closing NUL, which leaves 35 for text.
    QTest::newRow("35 characters fill the field") << QString(35, QLatin1Char('n')) << QByteArray(35, 'n');
    QTest::newRow("40 characters are cut at 35") << QString(40, QLatin1Char('n')) << QByteArray(35, 'n');
    QTest::newRow("Latin-1 accents are one byte each")
        << QStringLiteral("Scène été") << QByteArray("Sc\xe8ne \xe9t\xe9");
    QTest::newRow("outside Latin-1: '?'") << QStringLiteral("A\u20acB") << QByteArray("A?B");
    QTest::newRow("a surrogate pair is one '?'") << QStringLiteral("A\U0001F600B") << QByteArray("A?B");
    // 34 letters leave room for one more byte. The surrogate pair becomes one '?' that takes it,
    // and "xyz" is cut off.
    QTest::newRow("cut never splits a character")
        << QString(34, QLatin1Char('n')) + QStringLiteral("\U0001F600xyz") << QByteArray(34, 'n') + '?';
    QTest::newRow("an embedded NUL ends the name") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")
                                                   << QByteArray("ab");
}

// Follows a name through setName(), build() and parse(). The cut and the Latin-1 conversion happen
// in setName(), since r.name already equals the stored form before anything is built.
void TestCardRecord::names()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    CardRecord r;
    r.setName(name);
    QCOMPARE(r.name, stored);
    const QByteArray bytes = r.build();
    QCOMPARE(bytes.mid(10, stored.size()), stored);
    // Zeros must fill the field up to byte 45: "Arche" is followed by 31 of them, a 35 letter name
    // by one. Remains of an older name would otherwise go into the record.
    QCOMPARE(bytes.mid(10 + stored.size(), 36 - stored.size()), QByteArray(36 - stored.size(), '\0'));
    CardRecord back;
    QVERIFY(CardRecord::parse(bytes, &back));
    // What was replaced or cut does not come back: a name set with the euro sign reads back as
    // "A?B".
    QCOMPARE(back.nameText(), QString::fromLatin1(stored));
}

// S, C and the LED type share one byte, so each setter must leave the bits of the others alone.
// The values are 6 << 2 = 0x18 plus S = 0x19, then C added and S removed = 0x1A, then LED type 0,
// which leaves only C = 0x02.
void TestCardRecord::options()
{
    CardRecord r;
    r.setLedType(6);
    r.setOptionS(true);
    QCOMPARE(r.options, quint8(0x19));
    r.setOptionC(true);
    r.setOptionS(false);
    QCOMPARE(r.options, quint8(0x1A));
    r.setLedType(0);
    QCOMPARE(r.options, quint8(0x02));
    QCOMPARE(r.build().at(49), char(0x02));
}

void TestCardRecord::lineCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("leds");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("canonical"); // lineCellText(leds, offset)
    QTest::newRow("count") << "60" << 60 << 0 << true << "60";
    QTest::newRow("count and offset") << "60o10" << 60 << 10 << true << "60o10";
    QTest::newRow("offset 0 is not shown") << "60o0" << 60 << 0 << true << "60";
    QTest::newRow("spaces") << " 60 o 10 " << 60 << 10 << true << "60o10";
    // Both numbers are set to 0 even when the text is refused, so a caller that ignores the result
    // still gets 0 LEDs at offset 0.
    QTest::newRow("empty cell") << "" << 0 << 0 << false << "0";
    QTest::newRow("garbage") << "abc" << 0 << 0 << false << "0";
    // The count before the "o" is kept although the cell as a whole is refused.
    QTest::newRow("garbage offset") << "5ox" << 5 << 0 << false << "5";
    // Both numbers are limited to 65535, the most the record's 16-bit sizes and offsets can hold.
    // Clamping counts as success, unlike text that is no number.
    QTest::newRow("too large: clamped") << "70000o99999" << 65535 << 65535 << true << "65535o65535";
    QTest::newRow("negative: clamped") << "-5" << 0 << 0 << true << "0";
}

void TestCardRecord::lineCells()
{
    QFETCH(QString, text);
    QFETCH(int, leds);
    QFETCH(int, offset);
    QFETCH(bool, ok);
    QFETCH(QString, canonical);
    // -1 is in no row, so the checks also prove that both outputs are written when the text is
    // refused.
    int l = -1, o = -1;
    QCOMPARE(parseLineCellText(text, &l, &o), ok);
    QCOMPARE(l, leds);
    QCOMPARE(o, offset);
    // Writing the parsed numbers back gives the one usual spelling, so " 60 o 10 " turns into
    // "60o10" and "60o0" into "60".
    QCOMPARE(lineCellText(l, o), canonical);
}

void TestCardRecord::versions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("value");
    QTest::newRow("0.3.1.2") << "0.3.1.2" << true << quint32(0x00030102);
    // 255 in the first part sets the top bit, which a signed 32-bit value would turn negative.
    QTest::newRow("255.0.0.1") << "255.0.0.1" << true << quint32(0xFF000001);
    QTest::newRow("three parts") << "0.3.1" << false << quint32(0);
    QTest::newRow("part above 255") << "0.3.256.0" << false << quint32(0);
    QTest::newRow("letters") << "a.b.c.d" << false << quint32(0);
}

void TestCardRecord::versions()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, value);
    quint32 v = 0;
    QCOMPARE(parseVersionText(text, &v), ok);
    if (ok) {
        QCOMPARE(v, value);
        QCOMPARE(versionText(v), text);
    }
}

// Two parsers share these rows. parseUidText() judges the spelling alone, while parseCardUid()
// also refuses UIDs that cannot belong to one card. No row has "card" true with "ok" false.
void TestCardRecord::uids_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");     // parseUidText
    QTest::addColumn<bool>("card");   // parseCardUid
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<QString>("why"); // part of the refusal's reason
    const quint64 u = 0x7A7000000010ULL;
    // Accepted: the forms people paste.
    QTest::newRow("12 digits") << "7a7000000010" << true << true << u << QString();
    QTest::newRow("upper case") << "7A70C0FFEE01" << true << true << quint64(0x7A70C0FFEE01ULL) << QString();
    QTest::newRow("colon between bytes") << "7a:70:00:00:00:10" << true << true << u << QString();
    QTest::newRow("dash between bytes") << "7a-70-00-00-00-10" << true << true << u << QString();
    QTest::newRow("upper case with dashes") << "7A-70-C0-FF-EE-01" << true << true << quint64(0x7A70C0FFEE01ULL)
                                            << QString();
    QTest::newRow("maker:device") << "7a70:00000010" << true << true << u << QString();
    QTest::newRow("blanks around, as pasted") << " 7a7000000010\n" << true << true << u << QString();
    // The value is only 0x10, yet all 12 digits are needed on input, and uidText() must put the
    // zeros back.
    QTest::newRow("leading zeros") << "000000000010" << true << true << quint64(0x10) << QString();
    // Refused.
    QTest::newRow("empty") << "" << false << false << quint64(0) << "empty";
    QTest::newRow("4 digits") << "7a70" << false << false << quint64(0) << "4 hexadecimal digits";
    QTest::newRow("11 digits") << "7a700000001" << false << false << quint64(0) << "11 hexadecimal digits";
    QTest::newRow("13 digits") << "7a70c0ffee011" << false << false << quint64(0) << "13 hexadecimal digits";
    QTest::newRow("not hex") << "7a70c0ffee0g" << false << false << quint64(0) << "\"g\"";
    // With its prefix the text is 12 characters long, so a length check alone would let it
    // through. The reason has to name the "x".
    QTest::newRow("0x prefix") << "0x7a70c0ffee" << false << false << quint64(0) << "\"x\"";
    // The dash is taken as a separator and not as a minus sign, so one digit is counted.
    QTest::newRow("sign") << "-1" << false << false << quint64(0) << "1 hexadecimal digits";
    QTest::newRow("an IPv4 address (network rows)") << "192.168.1.10" << false << false << quint64(0) << "\".\"";
    QTest::newRow("space inside") << "7a70 00000010" << false << false << quint64(0) << "\" \"";
    QTest::newRow("colons and dashes mixed") << "7a:70-00:00:00:10" << false << false << quint64(0) << "mixed";
    QTest::newRow("colon out of place") << "7a700:0000010" << false << false << quint64(0) << "out of place";
    QTest::newRow("some bytes apart only") << "7a:70:00000010" << false << false << quint64(0) << "out of place";
    QTest::newRow("dash between maker and device") << "7a70-00000010" << false << false << quint64(0)
                                                   << "out of place";
    QTest::newRow("doubled separator") << "7a::70:00:00:00:10" << false << false << quint64(0) << "out of place";
    QTest::newRow("trailing separator") << "7a7000000010:" << false << false << quint64(0) << "out of place";
    // The last three bytes are the UTF-8 form of U+FF10, a digit in Unicode terms. Only ASCII
    // digits may count, or a character that merely looks right would be read.
    QTest::newRow("full-width digit") << QString::fromUtf8("7a700000001\xef\xbc\x90") << false << false << quint64(0)
                                      << "not a hexadecimal digit";
    // Read, but no single card has them.
    QTest::newRow("zero") << "000000000000" << true << false << quint64(0) << "UID 0";
    QTest::newRow("broadcast") << "ffffffffffff" << true << false << quint64(0xFFFFFFFFFFFFULL) << "broadcast";
    // The low 32 bits all set address every device of one manufacturer in RDM, so this UID is well
    // formed but names no single card.
    QTest::newRow("broadcast to one maker") << "7a70:FFFFFFFF" << true << false << quint64(0x7A70FFFFFFFFULL)
                                            << "maker 7a70";
}

void TestCardRecord::uids()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, card);
    QFETCH(quint64, uid);
    QFETCH(QString, why);
    // A start value that no row expects, to show that a refused text leaves the output alone.
    quint64 u = 0xDEAD;
    QString reason;
    QCOMPARE(parseUidText(text, &u, &reason), ok);
    if (ok) {
        QCOMPARE(u, uid);
        QCOMPARE(uidText(u).size(), 12);
        // Accepted texts must come back in one form: lower case, 12 digits, no separators.
        // "7A-70-C0-FF-EE-01" gives "7a70c0ffee01".
        QCOMPARE(uidText(u), text.trimmed().toLower().remove(QLatin1Char(':')).remove(QLatin1Char('-')));
    } else {
        QCOMPARE(u, quint64(0xDEAD)); // untouched
        QVERIFY2(reason.contains(why), qPrintable(reason));
    }
    // Both are reset, or the reason left by parseUidText() could satisfy the check on
    // parseCardUid().
    u = 0xDEAD;
    reason.clear();
    QCOMPARE(parseCardUid(text, &u, &reason), card);
    if (card)
        QCOMPARE(u, uid);
    else
        QVERIFY2(reason.contains(why), qPrintable(reason));
}

void TestCardRecord::rowFromRecord_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("slave: counts and offsets")
        << 0 << "300" << QStringList{"120", "120", "60o10", "0", "0", "0", "0", "65535o1"};
    // The sample still holds 300 LEDs and its line sizes; mode 1 alone makes the total and the
    // eight line cells show "0".
    QTest::newRow("master: zeros in columns 7 to 15")
        << 1 << "0" << QStringList{"0", "0", "0", "0", "0", "0", "0", "0"};
    QTest::newRow("MstPro") << 3 << "300" << QStringList{"120", "120", "60o10", "0", "0", "0", "0", "65535o1"};
}

void TestCardRecord::rowFromRecord()
{
    QFETCH(int, mode);
    QFETCH(QString, total);
    QFETCH(QStringList, lines);
    CardRecord r;
    QVERIFY(CardRecord::parse(sampleRecord(), &r));
    // Only the mode differs from the sample, so a difference between the rows of this test comes
    // from the mode.
    r.mode = quint8(mode);
    const CardRow row = fillRowFromRecord(r);
    QVERIFY(!row.has(CardRow::Name)); // the routine leaves the name column alone
    QVERIFY(row.has(CardRow::ModeIndex) && !row.has(CardRow::ModeText));
    QCOMPARE(row.addressText, QStringLiteral("17"));
    QCOMPARE(row.modeIndex, mode);
    QVERIFY(row.optionS && row.optionC && row.optionsUserCheckable);
    QCOMPARE(row.linesText, QStringLiteral("3"));
    QCOMPARE(row.modelText, QStringLiteral("1"));
    QCOMPARE(row.totalLedsText, total);
    QCOMPARE(row.lineTexts, lines);
    QVERIFY(row.hasRecord);
    // The row carries the whole record along, including what has no column. In master mode this is
    // where the real sizes remain, as the cells show zeros.
    QCOMPARE(row.record.build(), r.build());
}

void TestCardRecord::rowFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("lineCells");

    const int all = CardRow::Name | CardRow::Address | CardRow::Model | CardRow::ModeText | CardRow::Options;
    // Ten sizes are given but only the first eight count: 300 + 0 + 200 + 5 x 1 = 505, not 507,
    // and seven of the eight are above 0, which gives the line count "7".
    QTest::newRow("slave: sizes, their sum, count above 0")
        << QByteArray(R"({"nomCarte":"Arche","DMXaddr":33,"modele":3,"masterMode":0,"montage":3,)"
                      R"("lineSizes":[300,0,200,1,1,1,1,1,1,1]})")
        << (all | CardRow::Lines | CardRow::TotalLeds | CardRow::LineLeds) << "Slave" << "7" << "505"
        << QStringList{"300", "0", "200", "1", "1", "1", "1", "1"};
    // In master mode the count comes from nbrLines, and lineSizes is ignored although present: no
    // total, no line cells and no bits for them.
    QTest::newRow("master: nbrLines only")
        << QByteArray(R"({"nomCarte":"M","DMXaddr":1,"modele":4,"masterMode":1,"montage":0,"nbrLines":24,)"
                      R"("lineSizes":[5]})")
        << (all | CardRow::Lines) << "master" << "24" << "" << QStringList();
    QTest::newRow("only a name") << QByteArray(R"({"nomCarte":"N"})") << int(CardRow::Name) << "" << "" << ""
                                 << QStringList();
    // The sum needs more than 32 bits, signed or unsigned. The cells show the sizes as given,
    // without the limit of 65535 that parsing a cell applies.
    QTest::newRow("absurd sizes do not overflow")
        << QByteArray(R"({"lineSizes":[2000000000,2000000000,2000000000]})")
        << (CardRow::Lines | CardRow::TotalLeds | CardRow::LineLeds) << "" << "3" << "6000000000"
        << QStringList{"2000000000", "2000000000", "2000000000"};
}

void TestCardRecord::rowFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(int, fields);
    QFETCH(QString, mode);
    QFETCH(QString, lines);
    QFETCH(QString, total);
    QFETCH(QStringList, lineCells);
    const CardRow row = fillRowFromJson(QJsonDocument::fromJson(json).object());
    // The mask is compared as a whole, so a key missing from the JSON must leave its bit unset.
    // Code that copies a row into the table relies on this to leave those cells alone.
    QCOMPARE(row.fields, fields);
    QVERIFY(row.fromJson);
    QVERIFY(!row.optionsUserCheckable);
    QCOMPARE(row.modeText, mode);
    QCOMPARE(row.linesText, lines);
    QCOMPARE(row.totalLedsText, total);
    QCOMPARE(row.lineTexts, lineCells);
    if (row.has(CardRow::Options) && json.contains("\"montage\":3"))
        QVERIFY(row.optionS && row.optionC);
}

void TestCardRecord::recordFromRowCells_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("expectedAddress");
    QTest::addColumn<int>("expectedUniverse");
    QTest::addColumn<QStringList>("lineCells");
    QTest::addColumn<QByteArray>("sizes");   // bytes 54..69
    QTest::addColumn<QByteArray>("offsets"); // bytes 70..85

    QTest::newRow("plain address, universe 1")
        << "17" << 17 << 1 << QStringList{"120", "120", "60"}
        << hex("7800 7800 3c00 0000 0000 0000 0000 0000") << QByteArray(16, '\0');
    // The number before the colon is the universe. The empty cell and the "x" both become size 0
    // and offset 0, without making the whole row fail.
    QTest::newRow("2:17 gives address 17 and universe 2")
        << "2:17" << 17 << 2 << QStringList{"60o10", "", "5o1", "x"}
        << hex("3c00 0000 0500 0000 0000 0000 0000 0000") << hex("0a00 0000 0100 0000 0000 0000 0000 0000");
    QTest::newRow("unreadable address reads 0") << "abc" << 0 << 1 << QStringList()
                                                << QByteArray(16, '\0') << QByteArray(16, '\0');
}

void TestCardRecord::recordFromRowCells()
{
    QFETCH(QString, address);
    QFETCH(int, expectedAddress);
    QFETCH(int, expectedUniverse);
    QFETCH(QStringList, lineCells);
    QFETCH(QByteArray, sizes);
    QFETCH(QByteArray, offsets);

    CardRow row;
    row.name = QString(40, QLatin1Char('z'));
    row.addressText = address;
    row.modeIndex = 2;
    // This bit makes the mode come from modeIndex rather than modeText. The name, address and
    // other cells are used although their bits are not set.
    row.fields = CardRow::ModeIndex;
    row.optionS = false;
    row.optionC = true;
    row.linesText = QStringLiteral("3");
    row.totalLedsText = QStringLiteral("300");
    row.lineTexts = lineCells;
    CardRecord r;
    int universe = 0;
    // No earlier record is given, so fields without a column get their defaults; the options byte
    // below is therefore C alone, with LED type 0.
    QVERIFY(recordFromRow(row, 0x7A7000000010ULL, nullptr, &r, &universe));
    const QByteArray b = r.build();
    QCOMPARE(b.size(), 92);
    QCOMPARE(int(quint8(b[0]) | (quint8(b[1]) << 8)), expectedAddress);
    QCOMPARE(universe, expectedUniverse);
    QCOMPARE(b.mid(2, 6), hex("7a7000000010"));
    QCOMPARE(b.mid(8, 2), QByteArray(2, '\0'));
    QCOMPARE(b.mid(10, 36), QByteArray(35, 'z') + '\0'); // cut at 35 bytes
    QCOMPARE(b.at(46), char(2));
    QCOMPARE(b.at(49), char(0x02));
    QCOMPARE(b.mid(50, 3), hex("2c01 03"));
    QCOMPARE(b.mid(54, 16), sizes);
    QCOMPARE(b.mid(70, 16), offsets);
}

// A record built from the table must not lose settings the table has no column for. Given the
// card's last record, recordFromRow() takes those from it and the rest from the cells.
void TestCardRecord::recordFromRowKeepsWhatTheTableHides()
{
    CardRecord last;
    QVERIFY(CardRecord::parse(sampleRecord(), &last));
    CardRow row = fillRowFromRecord(last);
    // fillRowFromRecord() does not set the name, so it is filled in here; left empty, it would
    // fail the comparison of the name field below.
    row.name = last.nameText();
    row.addressText = QStringLiteral("40");
    row.optionS = false;
    CardRecord r;
    QVERIFY(recordFromRow(row, last.uid, &last, &r));
    const QByteArray b = r.build();
    const QByteArray was = sampleRecord();
    QCOMPARE(b.mid(0, 2), hex("2800"));
    QCOMPARE(b.at(47), was.at(47));          // model
    QCOMPARE(b.at(48), was.at(48));          // period
    QCOMPARE(b.at(53), was.at(53));          // universe
    QCOMPARE(b.mid(86), was.mid(86));        // bytes the program does not use
    // The byte goes from 0x17 to 0x16: only bit 0 was cleared in the table, and the LED type
    // beside it has to stay 5.
    QCOMPARE(quint8(b.at(49)), quint8((5 << 2) | 0x02)); // LED type kept, S cleared, C kept
    // The sample has AB CD here. Unlike bytes 86 to 91, these two are not taken over from the last
    // record.
    QCOMPARE(b.mid(8, 2), QByteArray(2, '\0'));
    // Everything the table shows comes back as it was.
    QCOMPARE(b.mid(10, 36), was.mid(10, 36));
    QCOMPARE(b.mid(50, 3), was.mid(50, 3));
    QCOMPARE(b.mid(54, 32), was.mid(54, 32));
}

void TestCardRecord::recordFromRowUnknownMode()
{
    CardRow row;
    row.fields = CardRow::ModeText;
    row.modeText = QStringLiteral("master");
    CardRecord r;
    QVERIFY(recordFromRow(row, 1, nullptr, &r));
    QCOMPARE(r.mode, quint8(1)); // a JSON row's text cell reads back by its name
    // An unknown mode name makes the call fail, with the name in the error text, so a record never
    // gets a guessed mode.
    row.modeText = QStringLiteral("Turbo");
    QString error;
    QVERIFY(!recordFromRow(row, 1, nullptr, &r, nullptr, &error));
    QVERIFY(error.contains(QStringLiteral("Turbo")));
}

// Builds a main() with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCardRecord)
#include "tst_cardrecord.moc"
