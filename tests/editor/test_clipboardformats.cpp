// The clipboard texts on their own: building and parsing values, memories and lists.
#include "clipboardformats.h"

#include <QtTest>

using clipfmt::Memory;

namespace {

// The second argument is a length, not an end: range(1, 16) gives 1 to 16, and range(5, 3) would
// give 5, 6, 7. A count of 0 gives an empty vector.
QVector<int> range(int first, int count)
{
    QVector<int> v;
    for (int i = 0; i < count; ++i)
        v.append(first + i);
    return v;
}

// Flattens the memories into one text, so a single comparison checks their number, their order and
// all three fields. An empty list gives an empty text, while one memory with empty fields gives
// "||".
QString rowsText(const QVector<Memory> &memories)
{
    QStringList out;
    for (const Memory &m : memories)
        out << m.nom + '|' + m.tps + '|' + m.dmx;
    return out.join('\n');
}

} // namespace

// Qt Test pairs slots by name: it calls each "_data" slot first, then runs the slot without the
// suffix once for each row added. A renamed slot loses its table, and the column names and types
// must agree with the QFETCH lines. listRoundTrip has no table and runs once.
class TestClipboardFormats : public QObject
{
    Q_OBJECT

private slots:
    void channelsText_data();
    void channelsText();
    void pasteValues_data();
    void pasteValues();
    void keyPasteValues_data();
    void keyPasteValues();
    void memoryText_data();
    void memoryText();
    void listRoundTrip();
    void listText_data();
    void listText();
    void droppedText_data();
    void droppedText();
};

void TestClipboardFormats::channelsText_data()
{
    QTest::addColumn<QVector<int>>("values");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    // Marking both ends shows a lost first or last value, which a row of plain zeros would hide.
    QVector<int> ends(16, 0);
    ends[0] = 255;
    ends[15] = 255;
    QTest::newRow("16 with ends at 255") << ends << 16
                                         << "255\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t255";
    // A count below the vector's size takes values from the front, so 9 to 16 are left out.
    QTest::newRow("first 8 of 16") << range(1, 16) << 8 << "1\t2\t3\t4\t5\t6\t7\t8";
    QTest::newRow("short input padded with 0") << QVector<int>{9} << 3 << "9\t0\t0";
}

void TestClipboardFormats::channelsText()
{
    QFETCH(QVector<int>, values);
    QFETCH(int, count);
    QFETCH(QString, expected);
    const QString text = clipfmt::channelsText(values, count);
    QCOMPARE(text, expected);
    // Tabs stand between values, not after the last: 16 values need 15 tabs. A trailing tab would
    // matter on the way back, since parseKeyPasteValues counts it as a 17th field and returns
    // nothing.
    QCOMPARE(text.count('\t'), count - 1);
    QVERIFY(!text.contains('\n'));
}

void TestClipboardFormats::pasteValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<int>>("expected");

    QTest::newRow("8 separated by spaces") << "1 2 3 4 5 6 7 8" << range(1, 8);
    QTest::newRow("16 separated by tabs") << "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16" << range(1, 16);
    // Seven numbers are refused here, although the key paste accepts the same text. The accepted
    // rows of this table all hold 8 or 16 values.
    QTest::newRow("7 numbers") << "1\t2\t3\t4\t5\t6\t7" << QVector<int>{};
    QTest::newRow("17 numbers") << "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17" << QVector<int>{};
    QTest::newRow("empty") << "" << QVector<int>{};
    // 17 tab fields because of the trailing tab and line end: the white-space split finds the 16 numbers.
    QTest::newRow("spreadsheet row with trailing tab")
        << "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t\r\n" << range(1, 16);
    QTest::newRow("mixed white space") << " 1\t 2  3\n4 5\t\t6 7 8 " << range(1, 8);
    // Splitting at tabs finds 8 fields, the second one empty and read as 0. Splitting at any white
    // space would find only 7 numbers and refuse the text.
    QTest::newRow("empty tab fields kept as 0") << "1\t\t3\t4\t5\t6\t7\t8" << QVector<int>{1, 0, 3, 4, 5, 6, 7, 8};
    // A field that is no whole number still holds its place as 0, so the others do not shift.
    // "8.5" also becomes 0 and is not cut to 8.
    QTest::newRow("words give 0") << "a 2 b 4 5 6 7 8.5" << QVector<int>{0, 2, 0, 4, 5, 6, 7, 0};
    QTest::newRow("line end on the last tab field") << "1\t2\t3\t4\t5\t6\t7\t8\n" << range(1, 8);
}

void TestClipboardFormats::pasteValues()
{
    QFETCH(QString, text);
    QFETCH(QVector<int>, expected);
    QCOMPARE(clipfmt::parsePasteValues(text), expected);
}

void TestClipboardFormats::keyPasteValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<int>>("expected");

    QTest::newRow("7 numbers") << "1\t2\t3\t4\t5\t6\t7" << range(1, 7);
    QTest::newRow("16 numbers") << "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16" << range(1, 16);
    // The trailing tab adds an empty 17th field and the whole text is refused. parsePasteValues
    // accepts such a row, because it also tries the white-space split.
    QTest::newRow("17 fields") << "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t" << QVector<int>{};
    QTest::newRow("one number") << "42" << QVector<int>{42};
    // Spaces do not separate here: the whole text is one field that is not a number.
    QTest::newRow("spaces") << "1 2 3" << QVector<int>{0};
    QTest::newRow("crlf after the last") << "4\t5\r\n" << QVector<int>{4, 5};
}

void TestClipboardFormats::keyPasteValues()
{
    QFETCH(QString, text);
    QFETCH(QVector<int>, expected);
    QCOMPARE(clipfmt::parseKeyPasteValues(text), expected);
}

void TestClipboardFormats::memoryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("row");

    const QString zeros = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    QTest::newRow("one memory") << "init\t0:30\t" + zeros << true << "init|0:30|" + zeros;
    QTest::newRow("crlf") << "init\t0:30\t" + zeros + "\r\n" << true << "init|0:30|" + zeros;
    // Only the first line is read; the second memory is ignored and does not make the parse fail.
    QTest::newRow("first line of a list") << "a\t0:01\t1\nb\t0:02\t2\n" << true << "a|0:01|1";
    QTest::newRow("empty name kept") << "\t0:05\t3" << true << "|0:05|3";
    // With ok false the row column is not compared, so its empty text is only a filler.
    QTest::newRow("two fields") << "init\t0:30" << false << "";
    QTest::newRow("values only") << "1\t2" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestClipboardFormats::memoryText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, row);
    // The old texts act as markers: a successful parse must replace all three, and a failed one
    // must leave all three as they were.
    Memory m{"old", "old", "old"};
    QCOMPARE(clipfmt::parseMemoryText(text, m), ok);
    if (ok) {
        QCOMPARE(m.nom + '|' + m.tps + '|' + m.dmx, row);
        // What is read back builds the same line.
        QCOMPARE(clipfmt::memoryText(m), QString(text).section('\n', 0, 0).remove('\r'));
    } else {
        QCOMPARE(m, (Memory{"old", "old", "old"}));
    }
}

void TestClipboardFormats::listRoundTrip()
{
    // The third memory is empty in every field. It must survive as a line of two tabs, so a line's
    // validity depends on its number of fields and not on their content.
    const QVector<Memory> list{{"rouge", "0:10", "1,255,0,0,0,0,0,0,0,0,0,0,0,0,0,16"},
                               {"vert", "1:05", "2,0,255,0,0,0,0,0,0,0,0,0,0,0,0,0"},
                               {"", "", ""}};
    const QString text = clipfmt::listText(list);
    QCOMPARE(text, QStringLiteral("rouge\t0:10\t1,255,0,0,0,0,0,0,0,0,0,0,0,0,0,16\n"
                                  "vert\t1:05\t2,0,255,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                                  "\t\t\n"));
    const QVector<clipfmt::ListLine> lines = clipfmt::parseListText(text);
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(lines.at(i).line, i);
        QCOMPARE(lines.at(i).memory, list.at(i));
    }
    // An empty list gives no line at all, unlike a list with one empty memory, which gives two
    // tabs and a line feed.
    QCOMPARE(clipfmt::listText({}), QString());
}

void TestClipboardFormats::listText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lines");   // "line:name|tps|dmx" separated by ";"

    QTest::newRow("lf") << "a\t0:01\t1\nb\t0:02\t2\n" << "0:a|0:01|1;1:b|0:02|2";
    QTest::newRow("crlf") << "a\t0:01\t1\r\nb\t0:02\t2\r\n" << "0:a|0:01|1;1:b|0:02|2";
    QTest::newRow("no final line end") << "a\t0:01\t1\nb\t0:02\t2" << "0:a|0:01|1;1:b|0:02|2";
    // Lines count from 0 and rejected ones count too: 1 is "x", 2 is empty, 3 has two fields and 4
    // has four. Only 0 and 5 are returned, and d keeps the number 5.
    QTest::newRow("short and wrong lines keep their numbers")
        << "a\t0:01\t1\nx\n\nb\t0:02\nc\t0:03\t3\t9\nd\t0:04\t4\n" << "0:a|0:01|1;5:d|0:04|4";
    QTest::newRow("bare cr line") << "\r\na\t0:01\t1" << "1:a|0:01|1";
    QTest::newRow("nothing usable") << "hello" << "";
    QTest::newRow("empty") << "" << "";
}

void TestClipboardFormats::listText()
{
    QFETCH(QString, text);
    QFETCH(QString, lines);
    QStringList got;
    for (const clipfmt::ListLine &l : clipfmt::parseListText(text))
        got << QString::number(l.line) + ':' + l.memory.nom + '|' + l.memory.tps + '|' + l.memory.dmx;
    QCOMPARE(got.join(';'), lines);
}

void TestClipboardFormats::droppedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fields");
    QTest::addColumn<QString>("rows");

    // The field count covers the whole text and not one line: two lines of three fields give 6.
    QTest::newRow("list text") << "a\t0:01\t1,2\nb\t0:02\t3,4\n" << 6 << "a|0:01|1,2\nb|0:02|3,4";
    QTest::newRow("crlf list") << "a\t0:01\t1,2\r\nb\t0:02\t3,4\r\n" << 6 << "a|0:01|1,2\nb|0:02|3,4";
    QTest::newRow("bell separates") << "a\a0:01\a1" << 3 << "a|0:01|1";
    // Empty fields vanish before the grouping, so the leading tab does not become an empty name as
    // it does in parseMemoryText.
    QTest::newRow("empty fields dropped") << "\ta\t\t0:01\t1\n\n" << 3 << "a|0:01|1";
    // Four fields do not give one memory with a remainder: no row comes back, yet the count still
    // reports 4.
    QTest::newRow("four fields") << "a\t0:01\t1\tb" << 4 << "";
    QTest::newRow("two fields") << "a\t0:01\n" << 2 << "";
    QTest::newRow("spaces do not separate") << "a b\t0:01\t1 2" << 3 << "a b|0:01|1 2";
    QTest::newRow("empty") << "" << 0 << "";
}

void TestClipboardFormats::droppedText()
{
    QFETCH(QString, text);
    QFETCH(int, fields);
    QFETCH(QString, rows);
    // Starting at -1 proves that the parser writes the count itself, even for an empty text, where
    // it must be 0, and for a text it refuses.
    int count = -1;
    QCOMPARE(rowsText(clipfmt::parseDroppedText(text, &count)), rows);
    QCOMPARE(count, fields);
}

// No application object is created, which is enough for functions that only turn text into values
// and back. A test here that needs an event loop or widgets would need another main macro.
QTEST_APPLESS_MAIN(TestClipboardFormats)

#include "test_clipboardformats.moc"
