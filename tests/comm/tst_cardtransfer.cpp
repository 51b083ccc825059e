// Card transfers byte for byte: the init, page and commit requests, NACKed pages, refused inits, blocks too large
// for a 16-bit size, and the paged read with its guard marker, page limit and work area.
#include "cardtransfer.h"
#include "tapline.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Spaces only group the fields for reading. Multi-byte sizes are written as on the wire, low byte
// first, so 92 bytes appear as 5c00.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The bytes repeat every 256, and neighbouring 128-byte pages differ by 128 in each byte, so
// swapping two neighbours changes the block. Pages two apart are equal, which is why writeBytes
// also checks the page number in each request.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xFF);
    return b;
}

// All callbacks append to one list, so the tests can check the order across the different kinds of
// event and not just that each one happened.
struct Recorder : TransferProgress
{
    QStringList events;
    void statusMessage(const QString &text, int timeoutMs) override
    {
        events << QStringLiteral("status %1 %2").arg(text).arg(timeoutMs);
    }
    void pageProgress(int done, int total) override { events << QStringLiteral("progress %1/%2").arg(done).arg(total); }
    void noAnswer() override { events << QStringLiteral("noAnswer"); }
    void refused(const QString &text) override { events << QStringLiteral("refused ") + text; }
};

// The UID shared by the tests. The one read that needs an absent card uses a different UID
// instead.
constexpr quint64 kCard = 0x7A7000000010ULL;

} // namespace

// Qt Test runs the private slots in order; a slot ending in _data fills a table and its partner
// runs once per row. Each test builds its own TapLine, so requests, waits and stored blocks never
// carry over.
class TestCardTransfer : public QObject
{
    Q_OBJECT
private slots:
    void writeBytes_data();
    void writeBytes();
    void nackedPageGoesOn();
    void listsWakeTheCardFirst();
    void initNotAcknowledged_data();
    void initNotAcknowledged();
    void tooLargeSendsNothing();
    void readPages_data();
    void readPages();
    void readWithoutGuard();
    void storedText_data();
    void storedText();
    void jsonConfig_data();
    void jsonConfig();
};

// The init carries index then type, two zero bytes, the size low byte first and the guard 5aa5;
// the commit carries type then index, then the size. Pages are the size divided by 128, rounded
// up, with a minimum of one: 1032 = 8 * 128 + 8 gives nine.
void TestCardTransfer::writeBytes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QByteArray>("init");   // 0x8007 data
    QTest::addColumn<QByteArray>("commit"); // 0x800C data

    //                                                              index type 0 0  size   guard
    QTest::newRow("92-byte configuration: one page, 36 zeros")
        << 92 << 0 << 0 << 1 << hex("00 00 0000 5c00 5aa5") << hex("00 00 5c00");
    QTest::newRow("256-byte list image: pages 0 and 1 only")
        << 256 << 1 << 0 << 2 << hex("00 01 0000 0001 5aa5") << hex("01 00 0001");
    QTest::newRow("257 bytes: a third page for one byte")
        << 257 << 1 << 0 << 3 << hex("00 01 0000 0101 5aa5") << hex("01 00 0101");
    QTest::newRow("16x16 card image 3: nine pages, type and index swapped in the commit")
        << 1032 << 1 << 3 << 9 << hex("03 01 0000 0804 5aa5") << hex("01 03 0804");
    QTest::newRow("empty block: still one zero page")
        << 0 << 1 << 0 << 1 << hex("00 01 0000 0000 5aa5") << hex("01 00 0000");
    // 65535 is the last size that fits in 16 bits. Its last page is number 511, so this row also
    // exercises the high byte of the page number.
    QTest::newRow("largest block") << 65535 << 1 << 10 << 512 << hex("0a 01 0000 ffff 5aa5") << hex("01 0a ffff");
}

// Drives one successful transfer per row and checks it from three sides: the requests on the line,
// the block the simulated card ends up with, and the waits and progress events.
void TestCardTransfer::writeBytes()
{
    QFETCH(int, size);
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(int, pages);
    QFETCH(QByteArray, init);
    QFETCH(QByteArray, commit);

    TapLine line;
    line.bus.addCard(simCard(kCard, 2, QStringLiteral("0.3.0.9")));
    const QByteArray data = pattern(size);
    Recorder progress;
    QCOMPARE(writeToCard(line.rdm, kCard, data, type, index, &progress), TransferResult::Ok);

    // init, pages in order, commit: nothing else, all to the card, all SET.
    const QList<rdm::Message> &sent = line.port->requests;
    // The two extra requests are the init and the commit. An exact count also rules out repeated
    // pages and a wake-up request, which writeToCard leaves to writeLists.
    QCOMPARE(sent.size(), pages + 2);
    for (const rdm::Message &m : sent) {
        QCOMPARE(m.destination, kCard);
        QCOMPARE(m.commandClass, quint8(rdm::SetCommand));
    }
    QCOMPARE(sent.first().pid, quint16(rdm::PidTransferInit));
    QCOMPARE(sent.first().data, init);
    for (int k = 0; k < pages; ++k) {
        const rdm::Message &page = sent.at(1 + k);
        QCOMPARE(page.pid, quint16(rdm::PidTransferPage));
        // Four header bytes plus 128 data bytes, even when the block ends inside the page.
        QCOMPARE(page.data.size(), 132);
        // The page number goes low byte first, followed by two zero bytes: page 511 is ff 01 00
        // 00.
        QCOMPARE(page.data.left(4), QByteArray(1, char(k & 0xFF)) + char(k >> 8) + QByteArray(2, '\0'));
        // The last slice may be short and is padded with zeros: for 257 bytes, page 2 holds one
        // data byte and 127 zeros. For an empty block the slice is empty and the whole page is
        // zeros.
        QByteArray expected = data.mid(128 * k, 128);
        expected.append(QByteArray(128 - expected.size(), '\0'));
        QCOMPARE(page.data.mid(4), expected);
    }
    QCOMPARE(sent.last().pid, quint16(rdm::PidTransferCommit));
    QCOMPARE(sent.last().data, commit);

    // The card stored exactly the block; waits: 1200 after the init, 200 after each acknowledged page.
    QCOMPARE(line.bus.card(kCard).stored.value(qMakePair(type, index)), data);
    QList<int> waits{1200};
    for (int k = 0; k < pages; ++k)
        waits << 200;
    QList<int> transferWaits;
    for (int w : line.waits)
        if (w != 150) // the transport's own reply wait
            transferWaits << w;
    QCOMPARE(transferWaits, waits);
    // Progress counts pages from 1, while the page number in the request starts at 0. Only the
    // first three events and the last are pinned down.
    QCOMPARE(progress.events.first(), QStringLiteral("status Init Carte 100"));
    QCOMPARE(progress.events.at(1), QStringLiteral("status page: 1 3000"));
    QCOMPARE(progress.events.at(2), QStringLiteral("progress 1/%1").arg(pages));
    QCOMPARE(progress.events.last(), QStringLiteral("status Flash 100"));
}

// "Flasher Listes": POWER_STATE 2 before the transfer's init, then the image stored as type 1, index 0.
void TestCardTransfer::listsWakeTheCardFirst()
{
    TapLine line;
    line.bus.addCard(simCard(kCard, 2, QStringLiteral("0.3.0.9")));
    const QByteArray image = pattern(300);
    QCOMPARE(writeLists(line.rdm, kCard, image), TransferResult::Ok);
    // Checking positions 0 and 1 fixes the order: the power state request must go out before the
    // init, not merely somewhere in the transfer.
    QCOMPARE(line.port->requests.first().pid, quint16(rdm::PidPowerState));
    QCOMPARE(line.port->requests.first().data, hex("02"));
    QCOMPARE(line.port->requests.at(1).pid, quint16(rdm::PidTransferInit));
    QCOMPARE(line.bus.card(kCard).stored.value(qMakePair(1, 0)), image);
}

void TestCardTransfer::nackedPageGoesOn()
{
    TapLine line;
    line.bus.addCard(simCard(kCard, 2, QStringLiteral("0.3.0.9")));
    // Page 3 of 5 (page number 2) is answered with a NACK.
    line.port->intercept = [](const rdm::Message &r, QByteArray *answer) {
        // Testing the low byte alone is enough here because the block has only five pages.
        // Returning false lets the request go on to the simulated card.
        if (r.pid != rdm::PidTransferPage || r.data.size() < 2 || quint8(r.data[0]) != 2)
            return false;
        *answer = nackReply(r);
        // Returning true makes the prepared NACK the reply and keeps the request from the card,
        // which is why its stored block has a hole.
        return true;
    };
    // 600 = 4 * 128 + 88, so five pages, numbered 0 to 4; in the commit the size 0x0258 reads 58
    // 02.
    const QByteArray data = pattern(600);
    // The other pages and the commit still go out, but the card holds a gap: no success.
    TransferReport report;
    // A null progress pointer is accepted. The report tells how many pages got through, which the
    // result alone does not.
    QCOMPARE(writeToCard(line.rdm, kCard, data, 1, 0, nullptr, &report), TransferResult::PagesRefused);
    QCOMPARE(report.pagesAcked, 4);
    QCOMPARE(report.pagesTotal, 5);

    QList<int> pageNumbers;
    for (const rdm::Message &m : line.port->withPid(rdm::PidTransferPage))
        pageNumbers << quint8(m.data[0]);
    // Each number appears once and in order: the refused page is neither repeated nor does it stop
    // the later ones.
    QCOMPARE(pageNumbers, QList<int>({0, 1, 2, 3, 4}));
    QCOMPARE(line.port->requests.last().pid, quint16(rdm::PidTransferCommit));
    QCOMPARE(line.port->requests.last().data, hex("01 00 5802"));
    // No pause after the NACKed page, no retry.
    QList<int> transferWaits;
    for (int w : line.waits)
        if (w != 150)
            transferWaits << w;
    QCOMPARE(transferWaits, QList<int>({1200, 200, 200, 200, 200}));
    // The card committed what it got: page 2's bytes never arrived.
    const QByteArray stored = line.bus.card(kCard).stored.value(qMakePair(1, 0));
    QCOMPARE(stored.size(), 600);
    // Page 2 covers bytes 256 to 383. They stay zero while page 3 still lands at 384, so a missing
    // page does not shift the data after it.
    QCOMPARE(stored.mid(256, 128), QByteArray(128, '\0'));
    QCOMPARE(stored.mid(384), data.mid(384));
}

void TestCardTransfer::initNotAcknowledged_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("card refuses the init") << true;
    QTest::newRow("no card at that UID") << false;
}

// A refusal and a silent line must give the same outcome: NoAnswer, a noAnswer event and nothing
// sent after the init.
void TestCardTransfer::initNotAcknowledged()
{
    QFETCH(bool, present);
    TapLine line;
    SimCard card = simCard(kCard, 2, QStringLiteral("0.3.0.9"));
    card.acceptTransfers = false;
    if (present)
        line.bus.addCard(card);
    Recorder progress;
    // This is an expectation as well as a filter: Qt Test fails the test if the message never
    // arrives. It has to be set before the call that logs it.
    QTest::ignoreMessage(QtDebugMsg, "RDM Err : Abandon");
    QCOMPARE(writeToCard(line.rdm, kCard, pattern(300), 1, 0, &progress), TransferResult::NoAnswer);
    QCOMPARE(line.port->requests.size(), 1); // the init alone
    QCOMPARE(line.port->requests.first().pid, quint16(rdm::PidTransferInit));
    QVERIFY(progress.events.contains(QStringLiteral("noAnswer")));
    QVERIFY(line.bus.card(kCard).stored.isEmpty());
}

void TestCardTransfer::tooLargeSendsNothing()
{
    TapLine line;
    line.bus.addCard(simCard(kCard, 2, QStringLiteral("0.3.0.9")));
    Recorder progress;
    // One byte over the limit: 65536 would wrap to 0 in the 16-bit size field. The block is
    // refused before any request, and the refusal is the only event, without even the init status.
    QCOMPARE(writeToCard(line.rdm, kCard, QByteArray(65536, 'x'), 1, 0, &progress), TransferResult::TooLarge);
    QVERIFY(line.port->requests.isEmpty());
    QCOMPARE(progress.events.size(), 1);
    QVERIFY(progress.events.first().startsWith(QStringLiteral("refused ")));
    QVERIFY(progress.events.first().contains(QStringLiteral("65535")));
}

// The card returns an 8-byte header and then the text, so 300 characters make 308 bytes, read as
// 128 + 128 + 52. Reading stops when the stored size is reached, after six pages, or at a page
// that no longer fits.
void TestCardTransfer::readPages_data()
{
    QTest::addColumn<int>("textSize");
    QTest::addColumn<int>("pageSize");   // bytes per read-page reply
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("requests");   // read-page requests made
    QTest::addColumn<int>("areaSize");   // bytes kept

    QTest::newRow("fits the first page") << 100 << 128 << 1036 << 1 << 108;
    // The single page is completely full, yet no second request follows: the end is known from the
    // size in the header, not from a short page.
    QTest::newRow("exactly one page with its header") << 120 << 128 << 1036 << 1 << 128;
    QTest::newRow("three pages") << 300 << 128 << 1036 << 3 << 308;
    QTest::newRow("longer than six pages: cut after page 5") << 1000 << 128 << 1036 << 6 << 768;
    // Six pages of 174 bytes would need 1044, more than 1036. The sixth is requested but dropped
    // whole, not trimmed, leaving 5 * 174 = 870. In the next row it has only 166 bytes and fits
    // exactly.
    QTest::newRow("sixth page would overflow the area: dropped") << 1100 << 174 << 1036 << 6 << 870;
    QTest::newRow("sixth page fills the area exactly") << 1028 << 174 << 1036 << 6 << 1036;
    QTest::newRow("small area: second page dropped") << 300 << 128 << 200 << 2 << 128;
}

void TestCardTransfer::readPages()
{
    QFETCH(int, textSize);
    QFETCH(int, pageSize);
    QFETCH(int, capacity);
    QFETCH(int, requests);
    QFETCH(int, areaSize);

    TapLine line;
    SimCard card = simCard(kCard, 17, QStringLiteral("0.3.1.2"));
    card.jsonConfig = QByteArray(textSize, 'j');
    card.readPageSize = pageSize;
    line.bus.addCard(card);
    // The earlier content must be gone after the read, not kept in front of the pages.
    QByteArray area("left over");
    // The return value is the size announced in the header, not the amount kept: the
    // 1000-character row returns 1000 with only 768 bytes in the area. Callers must check both.
    QCOMPARE(readFromCard(line.rdm, kCard, 0, 0, &area, capacity), textSize);
    QCOMPARE(area.size(), areaSize);
    QVERIFY(area.size() <= capacity);
    // The size comes low byte first, so 300 is 2c 01, followed by the guard. The other four header
    // bytes are not compared.
    QCOMPARE(area.left(4), QByteArray(1, char(textSize & 0xFF)) + char(textSize >> 8) + hex("5aa5"));
    QCOMPARE(area.mid(8), QByteArray(areaSize - 8, 'j'));

    const QList<rdm::Message> reads = line.port->withPid(rdm::PidReadPage);
    QCOMPARE(reads.size(), requests);
    for (int p = 0; p < reads.size(); ++p) {
        QCOMPARE(reads.at(p).commandClass, quint8(rdm::GetCommand));
        QCOMPARE(reads.at(p).data, QByteArray(2, '\0') + char(p)); // type 0, index 0, page p
    }
    // There is a 10 ms wait between page requests, with none before the first or after the last.
    QCOMPARE(line.waits.count(10), requests - 1);
}

void TestCardTransfer::readWithoutGuard()
{
    TapLine line;
    SimCard card = simCard(kCard, 17, QStringLiteral("0.3.1.2"));
    card.jsonConfig = "{\"nomCarte\":\"x\"}";
    line.bus.addCard(card);
    // The reply is well formed except for the guard, whose two bytes are swapped. Its size,
    // 0x0010, matches the 16 characters of JSON, so only the guard can cause the rejection.
    line.port->intercept = [](const rdm::Message &r, QByteArray *answer) {
        if (r.pid != rdm::PidReadPage)
            return false;
        *answer = cardReply(r, kCard, rdm::ResponseAck, hex("1000 a55a 00000000") + "{\"nomCarte\":\"x\"}");
        return true;
    };
    QByteArray area;
    QCOMPARE(readFromCard(line.rdm, kCard, 0, 0, &area), 0);
    // Counted before the next call, which reads from the same line again. A first page without the
    // guard ends the read at once.
    QCOMPARE(line.port->withPid(rdm::PidReadPage).size(), 1);
    // Reported as NoData and not Invalid, although the text behind the bad guard would parse as
    // JSON.
    QCOMPARE(readCardJsonConfig(line.rdm, kCard).status, CardJsonRead::NoData);

    // Nothing at all (no card) reads as 0 too.
    line.port->intercept = nullptr;
    QCOMPARE(readFromCard(line.rdm, 0x123456789ABCULL, 0, 0, &area), 0);
    QVERIFY(area.isEmpty());
}

void TestCardTransfer::storedText_data()
{
    QTest::addColumn<QByteArray>("area");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("text");
    // The size field here is zero while the rows expect text, so the length must come from the
    // size argument and not from the header.
    const QByteArray header = hex("0000 5aa5 01020304");
    QTest::newRow("cut at the stored size") << header + "abcdef" << 4 << QByteArray("abcd");
    QTest::newRow("cut at what arrived") << header + "abc" << 40 << QByteArray("abc");
    // The explicit length 5 is needed because a plain C string would end at the embedded NUL.
    QTest::newRow("cut at the first NUL") << header + QByteArray("ab\0cd", 5) << 5 << QByteArray("ab");
    QTest::newRow("size 0") << header + "abc" << 0 << QByteArray();
    QTest::newRow("header only") << header << 10 << QByteArray();
    QTest::newRow("shorter than a header") << QByteArray("abc") << 3 << QByteArray();
}

void TestCardTransfer::storedText()
{
    QFETCH(QByteArray, area);
    QFETCH(int, size);
    QFETCH(QByteArray, text);
    // The leading :: selects the free function; inside this class the bare name means the test
    // slot.
    QCOMPARE(::storedText(area, size), text);
}

void TestCardTransfer::jsonConfig_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("status");
    QTest::newRow("object") << QByteArray("{\"nomCarte\":\"Arche\",\"DMXaddr\":33}") << int(CardJsonRead::Ok);
    QTest::newRow("not JSON") << QByteArray("{\"nomCarte\":") << int(CardJsonRead::Invalid);
    QTest::newRow("array") << QByteArray("[1,2]") << int(CardJsonRead::NotObject);
    // The text is 13 + 900 + 2 = 915 bytes. It is valid JSON on the card, but the closing quote
    // and brace are lost in the read, so parsing fails.
    QTest::newRow("cut by the page limit") << "{\"nomCarte\":\"" + QByteArray(900, 'a') + "\"}"
                                           << int(CardJsonRead::Invalid);
}

void TestCardTransfer::jsonConfig()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, status);
    TapLine line;
    SimCard card = simCard(kCard, 17, QStringLiteral("0.3.1.2"));
    card.jsonConfig = stored;
    line.bus.addCard(card);
    const CardJsonRead read = readCardJsonConfig(line.rdm, kCard);
    QCOMPARE(int(read.status), status);
    // The size is that of the whole stored text, even when the JSON is invalid or was cut on the
    // way.
    QCOMPARE(read.size, stored.size());
    if (status == CardJsonRead::Ok)
        QCOMPARE(read.config, QJsonDocument::fromJson(stored).object());
    else
        QVERIFY(read.config.isEmpty());
}

// Runs on a core application without a GUI, so no display is needed. The moc include below
// supplies the meta-object code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestCardTransfer)
#include "tst_cardtransfer.moc"
