// Network transport: datagram layouts, the "network" settings, the group selection, scan replies, and real UDP
// traffic on loopback against the simulated network cards. Every address used here is a 127.x address.
#include "cardsimnet.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "networktransport.h"
#include "waits.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

// The calls below pass adjacent literals that the compiler joins, so "12" "14" "000000" becomes
// the five bytes 12 14 00 00 00. The split only shows where the fields lie.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Several expectations rest on these values: address 17 is stored as bytes 11 00, universe 2 gives
// the text "2:17", and model 2 must come back as 10 from a scan reply. The three lines of 120, 120
// and 60 add up to the 300 LEDs.
CardRecord sampleRecord()
{
    CardRecord r;
    r.address = 17;
    r.uid = 0x7a7000000010ULL;
    r.setName(QStringLiteral("Scene gauche"));
    r.mode = 0;
    r.model = 2;
    r.period = 20;
    r.options = 1;
    r.totalLeds = 300;
    r.lines = 3;
    r.universe = 2;
    r.lineSizes = {120, 120, 60, 0, 0, 0, 0, 0};
    r.lineOffsets = {0, 0, 10, 0, 0, 0, 0, 0};
    return r;
}

// The third card has no "ip", so it takes no part in network traffic: scans bring two replies, and
// the simulator program announces 2 cards. The in-process simulator and the separate program both
// load this same text.
const char *kCards = R"({ "cards": [
  { "uid": "7a7000000010", "model": 2, "address": 17, "ip": "127.0.0.31",
    "record": { "name": "Scene gauche", "universe": 2, "lineLeds": [120, 120, 60] } },
  { "uid": "7a7000000020", "model": 1, "address": 40, "ip": "127.0.0.32",
    "record": { "name": "Arche", "universe": 1, "lineLeds": [50] } },
  { "uid": "7a7000000030", "model": 2, "address": 1, "record": { "name": "Ligne seule" } }
] })";

// Simulated cards and the tool's transport wired to each other on loopback, on free ports.
struct NetRig
{
    CardSimNet cards;
    // Null until start() has run, because the transport can only be built once the simulated cards
    // know which ports they were given.
    std::unique_ptr<NetworkTransport> transport;

    // The order resolves a mutual dependency. The cards bind first on free ports, the transport is
    // built with those ports and binds a free reply port of its own, and only then can the cards
    // be told where to send replies. Returns false as soon as one side fails to start.
    bool start()
    {
        QString error;
        CardSimNetSettings simSettings;
        simSettings.groupPort = 0;
        simSettings.cardPort = 0;
        simSettings.replyPort = 0;
        if (!cards.loadCards(kCards, &error) || !cards.start(simSettings, &error)) {
            qWarning() << error;
            return false;
        }
        NetworkSettings s;
        // By position these are the groups for universes 1, 2 and 5, as
        // dmxFramesGoToSelectedGroup() relies on.
        s.groups = {QHostAddress("127.0.0.21"), QHostAddress("127.0.0.22"), QHostAddress("127.0.0.25")};
        s.groupPort = cards.groupPort();
        s.cardPort = cards.cardPort();
        s.replyPort = 0;
        transport = std::make_unique<NetworkTransport>(s);
        if (!transport->start())
            return false;
        cards.setReplyPort(transport->boundReplyPort());
        return true;
    }
};

// The card table as far as network rows go: the address column, newest row on top.
struct AddressColumn
{
    QStringList rows;
    // A sender already listed keeps its row and position. Replies from .31, .32 and .31 again
    // leave two rows, .32 above .31.
    void add(const NetworkScanReply &reply)
    {
        if (findNetworkCardRow(rows, reply.sender) < 0)
            rows.prepend(reply.sender);
    }
};

} // namespace

class TestNetwork : public QObject
{
    Q_OBJECT
private slots:
    void datagramLayout_data();
    void datagramLayout();
    void configurationDatagram();
    void fieldsThatDoNotFit();
    void listTransferOffsets();
    void settings_data();
    void settings();
    void universeSelectsGroup_data();
    void universeSelectsGroup();
    void senderText_data();
    void senderText();
    void scanReplyParse_data();
    void scanReplyParse();

    void scanOverLoopback();
    void repeatedScanAddsNoRow();
    void ignoredDatagrams_data();
    void ignoredDatagrams();
    void unsolicitedAndLateRepliesDropped();
    void scanReplyFloodBounded();
    void configurationReachesCard();
    void listAcrossListsReachesCard();
    void pacedListWaits();
    void cardRequests();
    void dmxFramesGoToSelectedGroup();
    void simulatorRefusesOtherAddresses();
    void againstTheCardsimProgram();
};

// Each row pairs a built datagram with its bytes written out by hand, so a change in field order,
// padding or byte order shows as a difference.
void TestNetwork::datagramLayout_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("scan") << netdatagram::scan() << (hex("10") + QByteArray(63, '\0'));
    //                                                 cmd len 0 0 0
    QTest::newRow("list begin, show lists") << netdatagram::listBegin(20) << hex("12" "14" "000000");
    QTest::newRow("list begin, CSV of 7 fields") << netdatagram::listBegin(7) << hex("12" "07" "000000");
    //                                                               cmd 0 0  offset (high byte first)
    QTest::newRow("list line at 0") << netdatagram::listLine(0, "ABCD") << (hex("13" "0000" "0000") + "ABCD");
    // 276 is 1 * 256 + 20, hence 01 14 with the high byte first. An offset below 256 would leave
    // the high byte zero and could hide a missing one.
    QTest::newRow("list line at 276") << netdatagram::listLine(276, "xy") << (hex("13" "0000" "0114") + "xy");
    QTest::newRow("list line at 65535") << netdatagram::listLine(65535, "z") << (hex("13" "0000" "ffff") + "z");
    QTest::newRow("list end") << netdatagram::listEnd() << hex("14000000");
    QTest::newRow("update") << netdatagram::update() << hex("15000000");
    QTest::newRow("identify on") << netdatagram::identify(true) << hex("16010000");
    QTest::newRow("identify off") << netdatagram::identify(false) << hex("16000000");
    QTest::newRow("program request") << netdatagram::programRequest() << hex("17000000");
    QByteArray frame(513, '\0');
    // The pattern wraps at 256, so bytes 256 and 512 are zero again. A full 513-byte frame has to
    // pass through unchanged, with no command byte put in front.
    for (int i = 1; i < 513; ++i)
        frame[i] = char(i & 0xFF);
    QTest::newRow("dmx frame") << netdatagram::dmx(frame) << frame;
    // Two bytes given plus 511 zeros make up the fixed 513.
    QTest::newRow("dmx frame, short input padded") << netdatagram::dmx(hex("00ff")) << (hex("00ff") + QByteArray(511, '\0'));
}

void TestNetwork::datagramLayout()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex text so that a failure prints readable bytes.
    QCOMPARE(datagram.toHex(' '), expected.toHex(' '));
}

void TestNetwork::configurationDatagram()
{
    // A row reading "2:17": address 17 in the record, universe 2 in byte 53 of the record.
    CardRecord record = sampleRecord();
    record.universe = 1; // what the card last reported does not matter: the row's universe goes out
    const QByteArray d = netdatagram::configuration(record, 2);
    // One command byte plus the 92-byte record.
    QCOMPARE(d.size(), 93);
    QCOMPARE(quint8(d.at(0)), quint8(0x11));
    // The command byte shifts the record by one, so record byte 53 is datagram byte 54.
    QCOMPARE(quint8(d.at(1 + 53)), quint8(2));
    QCOMPARE(d.mid(1, 2), hex("1100")); // address 17, low byte first
    CardRecord back;
    QVERIFY(CardRecord::parse(d.mid(1), &back));
    QCOMPARE(back.nameText(), QStringLiteral("Scene gauche"));
    QCOMPARE(back.uid, record.uid);
    // Everything but byte 53 is the record itself.
    QByteArray expected = record.build();
    // build() puts the record's own universe 1 here. Replacing just this byte and comparing the
    // rest shows that nothing else in the record was altered.
    expected[53] = 2;
    QCOMPARE(d.mid(1), expected);
}

// The line length has one byte and the offset two, so 0 to 255 and 0 to 65535 are all they can
// carry. A value outside comes back as an empty array instead of being cut down to fit.
void TestNetwork::fieldsThatDoNotFit()
{
    QVERIFY(netdatagram::listBegin(256).isEmpty());
    QVERIFY(netdatagram::listBegin(-1).isEmpty());
    QVERIFY(netdatagram::listLine(65536, "a").isEmpty());
    QVERIFY(netdatagram::listLine(-1, "a").isEmpty());
    // A list whose last line would start past 65535 is refused whole rather than wrapping to offset 0.
    QList<QByteArray> lines;
    // This makes 4097 lines of 16 bytes, and the last would start at 4096 * 16 = 65536, one past
    // the limit. Without it the last line starts at 65520, which fits.
    for (int i = 0; i < 65536 / 16 + 1; ++i)
        lines.append(QByteArray(16, 'a'));
    QVERIFY(netdatagram::listTransfer(16, lines).isEmpty());
    lines.removeLast();
    // One datagram for each line, plus the begin and the end.
    QCOMPARE(netdatagram::listTransfer(16, lines).size(), lines.size() + 2);
}

// Each line's offset is the number of bytes sent before it, so lines of 20 bytes start at 0, 20
// and 40.
void TestNetwork::listTransferOffsets()
{
    const QList<QByteArray> lines = {QByteArray(20, '\1'), QByteArray(20, '\2'), QByteArray(20, '\3')};
    const QList<QByteArray> d = netdatagram::listTransfer(20, lines);
    QCOMPARE(d.size(), 5);
    QCOMPARE(d.first(), netdatagram::listBegin(20));
    QCOMPARE(d.at(1), netdatagram::listLine(0, lines.at(0)));
    QCOMPARE(d.at(2), netdatagram::listLine(20, lines.at(1)));
    QCOMPARE(d.at(3), netdatagram::listLine(40, lines.at(2)));
    QCOMPARE(d.last(), netdatagram::listEnd());
}

void TestNetwork::settings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("groupPort");
    QTest::addColumn<int>("cardPort");
    QTest::addColumn<int>("replyPort");

    // The built-in defaults. Most rows change one thing and expect these values for the rest, so a
    // change to a default has to be made here too.
    const QStringList real = {"239.255.12.21", "239.255.12.22", "239.255.12.25"};
    QTest::newRow("no network key") << QByteArray("{}") << real << 1234 << 4613 << 4612;
    QTest::newRow("empty object") << QByteArray(R"({"network":{}})") << real << 1234 << 4613 << 4612;
    QTest::newRow("loopback groups and ports")
        << QByteArray(R"({"network":{"groups":["127.0.0.21","127.0.0.22","127.0.0.25"],
                          "groupPort":5234,"cardPort":5613,"replyPort":5612}})")
        << QStringList{"127.0.0.21", "127.0.0.22", "127.0.0.25"} << 5234 << 5613 << 5612;
    // Groups are merged by position: the two given replace the first two, and the third keeps its
    // default.
    QTest::newRow("two groups given")
        << QByteArray(R"({"network":{"groups":["127.0.0.2","127.0.0.3"]}})")
        << QStringList{"127.0.0.2", "127.0.0.3", "239.255.12.25"} << 1234 << 4613 << 4612;
    // Text that is no address, an IPv6 address and a number that is not a string are each refused
    // separately, without upsetting the rest of the list.
    QTest::newRow("unusable group entries keep their default")
        << QByteArray(R"({"network":{"groups":["nonsense","::1",7]}})") << real << 1234 << 4613 << 4612;
    // Ports may be written as strings, and blanks around the digits are dropped, so " 6001 " reads
    // as 6001.
    QTest::newRow("ports as text") << QByteArray(R"({"network":{"groupPort":"6000","replyPort":" 6001 "}})") << real
                                   << 6000 << 4613 << 6001;
    // 0 is refused for the group port, though the reply port accepts it in a row further down.
    QTest::newRow("unusable ports keep their default")
        << QByteArray(R"({"network":{"groupPort":0,"cardPort":70000,"replyPort":-1}})") << real << 1234 << 4613 << 4612;
    // A file may hold any number; one beyond the int range must not be converted (a fuzzing find).
    QTest::newRow("ports beyond the int range")
        << QByteArray(R"({"network":{"groupPort":6.1e45,"cardPort":-1e300,"replyPort":4294967296}})") << real << 1234
        << 4613 << 4612;
    QTest::newRow("fractional port") << QByteArray(R"({"network":{"cardPort":4613.5}})") << real << 1234 << 4613 << 4612;
    QTest::newRow("reply port 0: any free port") << QByteArray(R"({"network":{"replyPort":0}})") << real << 1234 << 4613
                                                 << 0;
    QTest::newRow("network not an object") << QByteArray(R"({"network":"127.0.0.1"})") << real << 1234 << 4613 << 4612;
}

void TestNetwork::settings()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, groups);
    QFETCH(int, groupPort);
    QFETCH(int, cardPort);
    QFETCH(int, replyPort);
    // fromSettings() takes the whole settings object and looks up "network" itself, which is why
    // the rows include that outer key.
    const NetworkSettings s = NetworkSettings::fromSettings(QJsonDocument::fromJson(json).object());
    QStringList got;
    for (const QHostAddress &g : s.groups)
        got.append(g.toString());
    QCOMPARE(got, groups);
    QCOMPARE(int(s.groupPort), groupPort);
    QCOMPARE(int(s.cardPort), cardPort);
    QCOMPARE(int(s.replyPort), replyPort);
}

// The universes are selected in the listed order, and the group is what remains chosen at the end.
// An empty list shows the starting choice, the first group.
void TestNetwork::universeSelectsGroup_data()
{
    QTest::addColumn<QList<int>>("universes");
    QTest::addColumn<QString>("group");
    QTest::newRow("start") << QList<int>{} << "127.0.0.41";
    QTest::newRow("1") << QList<int>{2, 1} << "127.0.0.41";
    QTest::newRow("2") << QList<int>{2} << "127.0.0.42";
    QTest::newRow("5") << QList<int>{5} << "127.0.0.45";
    QTest::newRow("3 keeps the last one") << QList<int>{5, 3} << "127.0.0.45";
    QTest::newRow("4 keeps the last one") << QList<int>{2, 4} << "127.0.0.42";
    QTest::newRow("0 and 6 keep the last one") << QList<int>{0, 6} << "127.0.0.41";
}

void TestNetwork::universeSelectsGroup()
{
    QFETCH(QList<int>, universes);
    QFETCH(QString, group);
    NetworkSettings s;
    s.groups = {QHostAddress("127.0.0.41"), QHostAddress("127.0.0.42"), QHostAddress("127.0.0.45")};
    NetworkTransport transport(s); // no sockets needed to choose a group
    // The return value says whether the universe has a group of its own. Universes other than 1, 2
    // and 5 return false and leave the earlier choice in place.
    for (int u : universes)
        QCOMPARE(transport.selectUniverse(u), u == 1 || u == 2 || u == 5);
    QCOMPARE(transport.groupAddress().toString(), group);
}

void TestNetwork::senderText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv4-mapped") << "::ffff:127.0.0.31" << "127.0.0.31";
    QTest::newRow("IPv4") << "127.0.0.31" << "127.0.0.31";
    // All three rows fit one rule, the text after the last colon: it strips "::ffff:" from a
    // mapped address, leaves plain IPv4 whole and cuts this one down to "2".
    QTest::newRow("IPv6 keeps its last group") << "fe80::1:2" << "2";
}

void TestNetwork::senderText()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(networkSenderText(QHostAddress(address)), text);
}

void TestNetwork::scanReplyParse_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("accepted");
    // The smallest reply that is accepted: the command byte 0x10 and a 92-byte record, 93 bytes in
    // all. The refused rows cut it short or change the command.
    const QByteArray reply = QByteArray(1, '\x10') + sampleRecord().build();
    QTest::newRow("93 bytes") << reply << true;
    QTest::newRow("longer: the rest is ignored") << (reply + "tail") << true;
    QTest::newRow("92 bytes") << reply.left(92) << false;
    QTest::newRow("command only") << QByteArray(1, '\x10') << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("0x11 with a record") << (QByteArray(1, '\x11') + sampleRecord().build()) << false;
}

void TestNetwork::scanReplyParse()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, accepted);
    NetworkScanReply reply;
    // A marker value: a refused datagram must leave the caller's structure as it was, not half
    // filled.
    reply.sender = QStringLiteral("untouched");
    // The sender is passed in IPv4-mapped form, so the plain address expected below also covers
    // the conversion to text.
    QCOMPARE(parseScanReply(datagram, QHostAddress("::ffff:127.0.0.31"), &reply), accepted);
    if (!accepted) {
        QCOMPARE(reply.sender, QStringLiteral("untouched"));
        return;
    }
    QCOMPARE(reply.sender, QStringLiteral("127.0.0.31"));
    QCOMPARE(reply.universeAddress, QStringLiteral("2:17"));
    QCOMPARE(int(reply.record.model), 10); // the record said 2: every network card is model 10
    QCOMPARE(reply.record.nameText(), QStringLiteral("Scene gauche"));
    QCOMPARE(int(reply.record.lineSizes[2]), 60);
}

void TestNetwork::scanOverLoopback()
{
    NetRig rig;
    QVERIFY(rig.start());
    QSignalSpy replies(rig.transport.get(), &NetworkTransport::scanReplyReceived);
    QVERIFY(rig.transport->sendScan());
    // Two, because only two of the cards have an address. The macro keeps the event loop turning
    // while it waits, which the transport and the simulated cards need in order to work in this
    // same thread.
    QTRY_COMPARE(replies.size(), 2);
    QCOMPARE(rig.cards.scanCount(), 1);

    AddressColumn table;
    // Either card may answer first. A map keyed by sender gives sorted keys, so the checks do not
    // depend on the order of arrival.
    QMap<QString, NetworkScanReply> bySender;
    for (const QList<QVariant> &args : replies) {
        const NetworkScanReply r = args.at(0).value<NetworkScanReply>();
        bySender.insert(r.sender, r);
        table.add(r);
    }
    QCOMPARE(bySender.keys(), QStringList({"127.0.0.31", "127.0.0.32"}));
    // Two senders, two rows, the newest on top.
    QCOMPARE(table.rows.size(), 2);
    // Arrival order does matter here: the last reply received has to be the top row.
    QCOMPARE(table.rows.first(), replies.last().at(0).value<NetworkScanReply>().sender);

    const NetworkScanReply first = bySender.value("127.0.0.31");
    QCOMPARE(first.universeAddress, QStringLiteral("2:17"));
    QCOMPARE(int(first.record.model), 10);
    QCOMPARE(first.record.nameText(), QStringLiteral("Scene gauche"));
    QCOMPARE(first.record.uid, 0x7a7000000010ULL);
    QCOMPARE(bySender.value("127.0.0.32").universeAddress, QStringLiteral("1:40"));
}

void TestNetwork::repeatedScanAddsNoRow()
{
    NetRig rig;
    QVERIFY(rig.start());
    QSignalSpy replies(rig.transport.get(), &NetworkTransport::scanReplyReceived);
    AddressColumn table;
    // Feeds the table from the live signal, while the spy only counts replies so that the test
    // knows when a scan has been fully answered.
    connect(rig.transport.get(), &NetworkTransport::scanReplyReceived, this,
            [&table](const NetworkScanReply &r) { table.add(r); });
    rig.transport->sendScan();
    QTRY_COMPARE(replies.size(), 2);
    const QStringList afterFirst = table.rows;
    rig.transport->sendScan();
    // The count rises to 4, so the second round of replies was passed on again. It is the lookup
    // by sender that keeps the rows and their order unchanged.
    QTRY_COMPARE(replies.size(), 4);
    QCOMPARE(table.rows, afterFirst);
}

void TestNetwork::ignoredDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("text") << QByteArray("hello from a card");
    QTest::newRow("configuration echo") << (QByteArray(1, '\x11') + sampleRecord().build());
    // As long as a real frame, but its first byte is 0 and not 0x10, so length alone does not get
    // it accepted.
    QTest::newRow("dmx frame") << QByteArray(513, '\0');
    QTest::newRow("short scan reply") << (QByteArray(1, '\x10') + sampleRecord().build().left(50));
    QTest::newRow("empty") << QByteArray();
}

void TestNetwork::ignoredDatagrams()
{
    QFETCH(QByteArray, datagram);
    NetworkSettings s;
    s.groups = {QHostAddress("127.0.0.21"), QHostAddress("127.0.0.22"), QHostAddress("127.0.0.25")};
    s.replyPort = 0;
    NetworkTransport transport(s);
    QVERIFY(transport.start());
    QSignalSpy replies(&transport, &NetworkTransport::scanReplyReceived);
    // Opens the reply window. Without it each datagram would be dropped as unsolicited, and the
    // test would say nothing about its content.
    transport.sendScan();

    QUdpSocket card;
    // An address of its own lets the check below tell this sender from the simulated cards used
    // elsewhere.
    QVERIFY(card.bind(QHostAddress("127.0.0.33"), 0));
    const QHostAddress tool(QHostAddress::LocalHost);
    QCOMPARE(card.writeDatagram(datagram, tool, transport.boundReplyPort()), qint64(datagram.size()));
    // A good reply sent after it proves the bad one was read and passed over.
    CardRecord goodRecord = sampleRecord();
    goodRecord.setName(QStringLiteral("Bonne"));
    card.writeDatagram(QByteArray(1, '\x10') + goodRecord.build(), tool, transport.boundReplyPort());
    QTRY_COMPARE(replies.size(), 1);
    const NetworkScanReply reply = replies.at(0).at(0).value<NetworkScanReply>();
    QCOMPARE(reply.sender, QStringLiteral("127.0.0.33"));
    // The name is the decisive check. A sender counts once per scan, so a wrongly accepted first
    // datagram would push out the good one and the reply count would still be 1.
    QCOMPARE(reply.record.nameText(), QStringLiteral("Bonne"));
    QCOMPARE(transport.groupAddress(), s.groups[0]);
}

namespace {

// A transport on loopback whose reply window runs on a clock the test moves.
struct FloodRig
{
    // The transport's clock in milliseconds. It moves only when a test changes it, so real delays
    // in drain() never close the reply window.
    qint64 now = 1000;
    // The settings have to be complete when the transport is constructed, so a lambda called on
    // the spot fills them in.
    NetworkTransport transport{[] {
        NetworkSettings s;
        s.groups = {QHostAddress("127.0.0.21"), QHostAddress("127.0.0.22"), QHostAddress("127.0.0.25")};
        s.replyPort = 0;
        return s;
    }()};

    bool start()
    {
        // The clock is set before any socket is open. The lambda keeps a pointer to this rig,
        // which therefore has to stay where it is while the transport lives.
        transport.setClock([this] { return now; });
        return transport.start();
    }

    // One scan reply from 127.0.N.M for each sender index (its own socket, bound to that address).
    void sendReplies(int first, int count, int copies = 1)
    {
        const QByteArray reply = QByteArray(1, '\x10') + sampleRecord().build();
        for (int i = first; i < first + count; ++i) {
            // A fresh socket for each sender, closed at the end of the pass. Datagrams already
            // sent stay queued at the receiver.
            QUdpSocket card;
            QVERIFY(card.bind(senderAddress(i), 0));
            for (int c = 0; c < copies; ++c)
                card.writeDatagram(reply, QHostAddress::LocalHost, transport.boundReplyPort());
        }
    }
    static QHostAddress senderAddress(int i) { return QHostAddress(quint32(0x7F010000u + quint32(i) + 1)); }

    // Lets the event loop read everything the port holds (the transport reads it in slices).
    void drain(QSignalSpy &spy)
    {
        // Starting at -1 makes the loop wait at least once even when the spy is empty. It ends
        // after 100 ms without a new signal, which also makes it usable for showing that nothing
        // arrives.
        int last = -1;
        while (spy.size() != last) {
            last = spy.size();
            QTest::qWait(100);
        }
    }
};

} // namespace

void TestNetwork::unsolicitedAndLateRepliesDropped()
{
    FloodRig rig;
    QVERIFY(rig.start());
    QSignalSpy replies(&rig.transport, &NetworkTransport::scanReplyReceived);

    // Before any scan: nobody asked.
    rig.sendReplies(0, 20);
    rig.drain(replies);
    QCOMPARE(replies.size(), 0);

    // During the window each sender counts once, however often it answers.
    rig.transport.sendScan();
    // The last millisecond that still belongs to the window.
    rig.now += NetworkTransport::kScanReplyWindowMs - 1;
    // Five senders with three copies each put 15 datagrams on the port, of which 5 count.
    rig.sendReplies(0, 5, 3);
    QTRY_COMPARE(replies.size(), 5);
    rig.drain(replies);
    QCOMPARE(replies.size(), 5);
    QCOMPARE(rig.transport.scanRepliesTaken(), 5);

    // After it: late replies are dropped.
    rig.now += 2;
    // The clock now stands one millisecond past the window's length, and that alone closes it: no
    // timer has to fire.
    QVERIFY(!rig.transport.scanWindowOpen());
    rig.sendReplies(10, 5);
    rig.drain(replies);
    QCOMPARE(replies.size(), 5);

    // The next scan takes the same senders again.
    rig.transport.sendScan();
    // These three were already counted in the first scan. Being taken again, 5 + 3 = 8, shows that
    // the memory of senders is cleared for each scan.
    rig.sendReplies(0, 3);
    QTRY_COMPARE(replies.size(), 8);
}

void TestNetwork::scanReplyFloodBounded()
{
    FloodRig rig;
    QVERIFY(rig.start());
    QSignalSpy replies(&rig.transport, &NetworkTransport::scanReplyReceived);
    QSignalSpy limit(&rig.transport, &NetworkTransport::scanReplyLimitReached);
    rig.transport.sendScan();

    // One read hands on one slice of replies; the rest wait for the next turn of the event loop.
    rig.sendReplies(0, 80);
    // Called directly, with no event loop turn in between, so the effect of a single read can be
    // seen: all 80 replies are taken in, but only one slice is signalled.
    rig.transport.udpReceiverPendingDatagrams();
    QCOMPARE(replies.size(), NetworkTransport::kMaxRepliesPerEvent);
    QCOMPARE(rig.transport.scanRepliesTaken(), 80);

    // The output tick keeps running while the flood is read (sent in batches the socket buffer can hold).
    QElapsedTimer clock;
    clock.start();
    // The longest time between two timer ticks stands for how long the transport kept the event
    // loop busy.
    qint64 lastTick = 0, longestGap = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    tick.start();
    // Batches small enough for the socket's receive buffer even on a slow (sanitizer) build.
    const int senders = 600;
    // Starts at 80 because senders 0 to 79 have already been used, and a repeated sender would not
    // count. That leaves 26 batches of 20.
    for (int first = 80; first < senders; first += 20) {
        rig.sendReplies(first, 20);
        // Waiting here turns the event loop, so the transport empties the socket and the timer can
        // fire between batches.
        QTest::qWait(10);
    }
    rig.drain(replies);
    tick.stop();
    QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));

    // Senders past the limit are dropped without a signal, and the limit itself is announced once,
    // not once for each dropped reply.
    QCOMPARE(replies.size(), NetworkTransport::kMaxScanReplies);
    QCOMPARE(limit.size(), 1);
    QCOMPARE(limit.at(0).at(0).toInt(), NetworkTransport::kMaxScanReplies);
    // The cap has to be filled by different cards. Repeated signals for one sender would reach the
    // same number and go unnoticed without this set.
    QSet<QString> distinct;
    for (const QList<QVariant> &args : replies)
        distinct.insert(args.at(0).value<NetworkScanReply>().sender);
    QCOMPARE(distinct.size(), NetworkTransport::kMaxScanReplies);
}

void TestNetwork::configurationReachesCard()
{
    NetRig rig;
    QVERIFY(rig.start());
    CardRecord record = sampleRecord();
    record.setName(QStringLiteral("Renommee"));
    QVERIFY(rig.transport->sendConfiguration(QStringLiteral("127.0.0.31"), record, 2));
    QTRY_COMPARE(rig.cards.card("127.0.0.31").configurations, 1);
    const QByteArray got = rig.cards.card("127.0.0.31").lastConfiguration;
    // The simulator keeps the record without its command byte, so the universe is at byte 53 here
    // and not at 54 as in the datagram.
    QCOMPARE(got.size(), 92);
    QCOMPARE(quint8(got.at(53)), quint8(2));
    QCOMPARE(got.mid(0, 2), hex("1100"));
    // A configuration goes to one card's address and not to the group, so the other card must not
    // see it.
    QCOMPARE(rig.cards.card("127.0.0.32").configurations, 0);

    // The card reports its new configuration at the next scan.
    QSignalSpy replies(rig.transport.get(), &NetworkTransport::scanReplyReceived);
    rig.transport->sendScan();
    QTRY_COMPARE(replies.size(), 2);
    // The order of the replies is not fixed, so the renamed card is found by its sender.
    for (const QList<QVariant> &args : replies) {
        const NetworkScanReply r = args.at(0).value<NetworkScanReply>();
        if (r.sender == QLatin1String("127.0.0.31"))
            QCOMPARE(r.record.nameText(), QStringLiteral("Renommee"));
    }
}

void TestNetwork::listAcrossListsReachesCard()
{
    NetRig rig;
    QVERIFY(rig.start());
    const QString card = QStringLiteral("127.0.0.32");
    // Two lists of 3 and 2 lines, sent as "Flasher Listes" does: one begin, the lines of every list, one end.
    const QList<QList<QByteArray>> lists = {
        {QByteArray(20, 'a'), QByteArray(20, 'b'), QByteArray(20, 'c')},
        {QByteArray(20, 'd'), QByteArray(20, 'e')},
    };
    QByteArray all;
    for (const QList<QByteArray> &list : lists)
        all += list.join();
    QStringList steps;
    NetworkTransport::ListSteps report;
    report.listStarts = [&steps](int list, int lines) { steps << QStringLiteral("list %1 of %2").arg(list).arg(lines); };
    report.lineSent = [&steps](int line, int lines) { steps << QStringLiteral("line %1/%2").arg(line).arg(lines); };
    QVERIFY(rig.transport->sendLists(card, 20, lists, report));
    QCOMPARE(steps, QStringList({"list 0 of 3", "line 0/3", "line 1/3", "line 2/3", "list 1 of 2", "line 0/2",
                                 "line 1/2"}));
    // Five lines of 20 bytes. The transport keeps this running offset between calls, which is why
    // a new begin has to reset it.
    QCOMPARE(rig.transport->listOffset(), 100);
    QTRY_COMPARE(rig.cards.card(card).lists, 1);
    // A copy taken once the list has been counted, so the checks that follow all look at the same
    // state.
    const NetSimCard c = rig.cards.card(card);
    QCOMPARE(c.listLineLength, 20);
    QCOMPARE(c.listOffsets, QList<int>({0, 20, 40, 60, 80}));
    QCOMPARE(c.lastList, all);

    // A new begin starts again from offset 0.
    QVERIFY(rig.transport->sendListBegin(card, 20));
    QCOMPARE(rig.transport->listOffset(), 0);
}

void TestNetwork::pacedListWaits()
{
    NetRig rig;
    QVERIFY(rig.start());
    QStringList steps;
    // Waits and lines are recorded in one list, which shows how they interleave: 500 ms after the
    // begin, before the first line, then 100 ms after each line, the last included.
    ScopedGlintrowSleep sleeps([&steps](int ms) { steps.append(QStringLiteral("wait %1").arg(ms)); });
    const QList<QByteArray> lines = {hex("010203"), hex("040506"), hex("070809")};
    QVERIFY(rig.transport->sendListPaced(QStringLiteral("127.0.0.31"), 3, lines,
                                         [&steps](int i) { steps.append(QStringLiteral("line %1").arg(i)); }));
    QCOMPARE(steps, QStringList({"wait 500", "line 0", "wait 100", "line 1", "wait 100", "line 2", "wait 100"}));
    QTRY_COMPARE(rig.cards.card("127.0.0.31").lists, 1);
    QCOMPARE(rig.cards.card("127.0.0.31").lastList, hex("010203040506070809"));
    QCOMPARE(rig.cards.card("127.0.0.31").listOffsets, QList<int>({0, 3, 6}));
}

void TestNetwork::cardRequests()
{
    NetRig rig;
    QVERIFY(rig.start());
    const QString card = QStringLiteral("127.0.0.32");
    QVERIFY(rig.transport->sendIdentify(card, true));
    // Waits for "on" to arrive before "off" is sent. Otherwise both could be handled in one turn
    // of the event loop and the lit state would never be seen.
    QTRY_VERIFY(rig.cards.card(card).identify);
    QVERIFY(rig.transport->sendIdentify(card, false));
    QVERIFY(rig.transport->sendUpdateRequest(card));
    QVERIFY(rig.transport->sendProgramRequest(card));
    // This is the last request sent, so once it has been counted the earlier ones have been
    // handled too, and the checks below need no waiting of their own.
    QTRY_COMPARE(rig.cards.card(card).programRequests, 1);
    const NetSimCard c = rig.cards.card(card);
    QVERIFY(!c.identify);
    QCOMPARE(c.identifyRequests, 2);
    QCOMPARE(c.updateRequests, 1);
    QCOMPARE(c.events, QStringList({"identify on", "identify off", "update request", "program request"}));
    QCOMPARE(rig.cards.card("127.0.0.31").events, QStringList());
    // An address that is not one is not sent to.
    QVERIFY(!rig.transport->sendIdentify(QStringLiteral("Arche"), true));
}

void TestNetwork::dmxFramesGoToSelectedGroup()
{
    ScopedGlintrowSleep noWaits([](int) {});
    NetRig rig;
    QVERIFY(rig.start());
    // Built without a port, so the frame has no DMX line to go to and reaches the cards only
    // through the network hook.
    DmxOutput out(nullptr);
    DmxOutputHooks hooks;
    hooks.sendNetwork = [&rig](const QByteArray &frame) { rig.transport->sendDmxFrame(frame); };
    out.setHooks(hooks);
    unsigned char universe[512];
    // The product is cut to a byte: index 100 gives 300, stored as 44. The changing values would
    // expose a shifted or truncated frame.
    for (int i = 0; i < 512; ++i)
        universe[i] = quint8(i * 3);

    out.tick(universe, false);
    QTRY_COMPARE(rig.cards.dmxFrameCount(), 1);
    QCOMPARE(rig.cards.lastDmxGroup().toString(), QStringLiteral("127.0.0.21"));
    // The network frame has the same 513-byte form as on the DMX line: start code 0, then the 512
    // slots.
    QCOMPARE(rig.cards.lastDmxFrame(), QByteArray(1, '\0') + QByteArray(reinterpret_cast<char *>(universe), 512));

    // Universe 5 is the third entry in the group list. The next tick follows the change without
    // the output being told, because the group is chosen in the transport.
    rig.transport->selectUniverse(5);
    universe[0] = 77;
    out.tick(universe, false);
    QTRY_COMPARE(rig.cards.dmxFrameCount(), 2);
    QCOMPARE(rig.cards.lastDmxGroup().toString(), QStringLiteral("127.0.0.25"));
    // Byte 1 is address 1, universe[0] in the array.
    QCOMPARE(quint8(rig.cards.lastDmxFrame().at(1)), quint8(77));
}

// The simulator stays on loopback: an outside address is refused both as a card in the file and as
// a group in the settings, and the error names it so that the user can find the entry.
void TestNetwork::simulatorRefusesOtherAddresses()
{
    CardSimNet sim;
    QString error;
    QVERIFY(!sim.loadCards(R"({"cards":[{"uid":"7a7000000099","ip":"192.168.1.20"}]})", &error));
    QVERIFY(error.contains("192.168.1.20"));
    CardSimNetSettings s;
    s.groups = {QHostAddress("239.255.12.21")};
    s.groupPort = 0;
    QVERIFY(!sim.start(s, &error));
    QVERIFY(error.contains("239.255.12.21"));
}

void TestNetwork::againstTheCardsimProgram()
{
    const QString program = QStringLiteral(GLINTROW_BIN_DIR "/glintrow-cardsim");
    if (!QFile::exists(program))
        QSKIP("glintrow-cardsim is not built");
    // Holds the cards file and also serves as the program's store, where the files checked at the
    // end appear. It is removed with its contents when the test returns.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile cardsFile(dir.filePath("cards.json"));
    QVERIFY(cardsFile.open(QIODevice::WriteOnly));
    cardsFile.write(kCards);
    // Closing writes out the buffered text, so the program finds the complete file when it starts.
    cardsFile.close();

    // The receiving side first, so the program can be told where replies go.
    NetworkSettings receiveSettings;
    receiveSettings.groups = {QHostAddress("127.0.0.21"), QHostAddress("127.0.0.22"), QHostAddress("127.0.0.25")};
    receiveSettings.groupPort = 0;
    receiveSettings.replyPort = 0;
    NetworkTransport receiver(receiveSettings);
    QVERIFY(receiver.start());
    QSignalSpy replies(&receiver, &NetworkTransport::scanReplyReceived);

    QProcess sim;
    sim.setProgram(program);
    // With port 0 the program takes free ports, which the test can learn only from the line it
    // prints. The reply port is passed in because the receiver is already bound.
    sim.setArguments({"--cards", cardsFile.fileName(), "--store", dir.path(), "--net-groups",
                      "127.0.0.21,127.0.0.22,127.0.0.25", "--net-group-port", "0", "--net-card-port", "0",
                      "--net-reply-port", QString::number(receiver.boundReplyPort())});
    sim.start();
    QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
    QByteArray banner;
    const QRegularExpression netLine(
        QStringLiteral("network: 2 card\\(s\\), groups \\S+ port (\\d+), cards on port (\\d+)"));
    // Output can arrive in pieces, so it is collected until the whole line matches. A hundred
    // waits of up to 100 ms limit this to about ten seconds.
    for (int i = 0; i < 100 && !netLine.match(QString::fromUtf8(banner)).hasMatch(); ++i) {
        sim.waitForReadyRead(100);
        banner += sim.readAllStandardOutput();
    }
    const QRegularExpressionMatch m = netLine.match(QString::fromUtf8(banner));
    QVERIFY2(m.hasMatch(), banner.constData());

    NetworkSettings s;
    s.groups = {QHostAddress("127.0.0.21"), QHostAddress("127.0.0.22"), QHostAddress("127.0.0.25")};
    s.groupPort = quint16(m.captured(1).toUInt());
    s.cardPort = quint16(m.captured(2).toUInt());
    NetworkTransport sender(s); // sends only: the receiver above holds the reply port
    sender.start();

    // Any group will do for the scan: the cards also answer with the second one chosen.
    sender.selectUniverse(2);
    // The receiver takes replies only after a scan of its own: with no group port it opens its reply window
    // without sending anything, and the sender's scan reaches the program.
    QVERIFY(!receiver.sendScan());
    QVERIFY(receiver.scanWindowOpen());
    QVERIFY(sender.sendScan());
    QTRY_COMPARE(replies.size(), 2);
    QStringList texts;
    for (const QList<QVariant> &args : replies) {
        const NetworkScanReply r = args.at(0).value<NetworkScanReply>();
        texts.append(r.sender + QLatin1Char(' ') + r.universeAddress);
    }
    // Sorted because either card may answer first.
    texts.sort();
    QCOMPARE(texts, QStringList({"127.0.0.31 2:17", "127.0.0.32 1:40"}));

    QVERIFY(sender.sendIdentify(QStringLiteral("127.0.0.31"), true));
    // The sample record says universe 2, so finding 5 in the stored file shows that the universe
    // passed here is the one the card received.
    QVERIFY(sender.sendConfiguration(QStringLiteral("127.0.0.31"), sampleRecord(), 5));
    const QString configPath = dir.filePath("127.0.0.31_config.bin");
    QTRY_VERIFY(QFile::exists(configPath));
    QFile config(configPath);
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray record = config.readAll();
    QCOMPARE(record.size(), 92);
    QCOMPARE(quint8(record.at(53)), quint8(5));
    // "Identify on" was sent before the configuration, so its entry is expected in the log by the
    // time the configuration file exists.
    QFile events(dir.filePath("127.0.0.31_events.log"));
    QVERIFY(events.open(QIODevice::ReadOnly));
    QVERIFY(events.readAll().contains("identify on\n"));

    sim.terminate();
    if (!sim.waitForFinished(5000))
        sim.kill();
    // Collects the process after a kill as well, so that the QProcess object is not destroyed
    // while its program still runs.
    sim.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
