// The merger of received sources, on an injected clock: priority, HTP, the sequence rule, timeouts, preview,
// Stream_Terminated, hold and release, and a bounded number of sources.
#include "dmxmerger.h"

#include <QtTest>

namespace {

// The id also serves as the source's name, so a test can compare leadingSourceName() with the id
// it sent. terminated is left as the Packet type sets it; a test that needs it sets it on the
// returned packet.
DmxMerger::Packet packet(const char *id, int priority, quint8 sequence, QByteArray levels, bool preview = false)
{
    DmxMerger::Packet p;
    p.id = id;
    p.name = QString::fromLatin1(id);
    p.priority = priority;
    p.sequence = sequence;
    p.preview = preview;
    p.levels = std::move(levels);
    return p;
}

// A universe with the given values at slots 1, 2, 3 (the rest 0).
QByteArray three(int a, int b, int c)
{
    // The packet spans all 512 slots, so its zeros are levels the source really sends, unlike the
    // slots a shorter packet leaves out.
    QByteArray u(512, '\0');
    u[0] = char(a);
    u[1] = char(b);
    u[2] = char(c);
    return u;
}

// Widens the first three levels to int so that QCOMPARE can match them against a QVector<int>,
// which needs the same type on both sides.
QVector<int> first3(const DmxMerger::Look &look)
{
    return {look[0], look[1], look[2]};
}

} // namespace

// Each test builds its own merger and passes the time in as milliseconds, so a timeout is reached
// by a larger number and never by waiting.
class TestDmxMerger : public QObject
{
    Q_OBJECT
private slots:
    void mergeRules_data();
    void mergeRules();
    void higherPriorityGoesThenLowerReturns();
    void sequenceRulePerSource();
    void artNetSequence();
    void timeoutAndHold();
    void releaseAtOnce();
    void previewIsShownNotOutput();
    void terminatedDropsAtOnce();
    void shortPacketsSourceTheirSlotsOnly();
    void sourcesAreBounded();
    void rates();
};

void TestDmxMerger::mergeRules_data()
{
    QTest::addColumn<int>("priorityA");
    QTest::addColumn<int>("priorityB");
    QTest::addColumn<QVector<int>>("expected");
    // A sends 10, 200, 0; B sends 50, 20, 7.
    QTest::newRow("B higher: B alone") << 100 << 150 << QVector<int>{50, 20, 7};
    QTest::newRow("A higher: A alone") << 200 << 0 << QVector<int>{10, 200, 0};
    // Slot by slot: max(10, 50) = 50, max(200, 20) = 200, max(0, 7) = 7. Neither source wins as a
    // whole.
    QTest::newRow("equal: highest per slot") << 100 << 100 << QVector<int>{50, 200, 7};
    // Priority 0 is an ordinary priority: two sources at 0 merge just as two at 100 do.
    QTest::newRow("equal at 0") << 0 << 0 << QVector<int>{50, 200, 7};
}

void TestDmxMerger::mergeRules()
{
    QFETCH(int, priorityA);
    QFETCH(int, priorityB);
    QFETCH(QVector<int>, expected);
    DmxMerger merger;
    QCOMPARE(merger.offer(packet("A", priorityA, 1, three(10, 200, 0)), 0), DmxMerger::Offer::Taken);
    QCOMPARE(merger.offer(packet("B", priorityB, 1, three(50, 20, 7)), 5), DmxMerger::Offer::Taken);
    QCOMPARE(first3(merger.look()), expected);
    // Neither packet is a preview, so what is shown and what goes out must agree.
    QCOMPARE(first3(merger.output()), expected);
    QVERIFY(merger.outputValid());
    // On equal priorities the leading name is A, the source offered first, although B supplies
    // slots 1 and 3.
    QCOMPARE(merger.leadingSourceName(), priorityB > priorityA ? QStringLiteral("B") : QStringLiteral("A"));
}

void TestDmxMerger::higherPriorityGoesThenLowerReturns()
{
    DmxMerger merger;
    merger.offer(packet("desk", 100, 1, three(1, 1, 1)), 0);
    merger.offer(packet("backup", 150, 1, three(9, 9, 9)), 0);
    QCOMPARE(first3(merger.look()), (QVector<int>{9, 9, 9}));
    // Only the desk keeps sending: the backup times out and the desk's look comes back.
    for (qint64 t = 100; t <= 2600; t += 100)
        merger.offer(packet("desk", 100, quint8(t / 100 + 1), three(1, 2, 3)), t);
    // The backup was last heard at 0, so at 2600 it is past the 2500 ms limit, while the desk was
    // heard at 2600 itself. The desk's sequence runs from 2 to 27 in the loop, so none of its
    // packets counts as late.
    merger.update(2600);
    QCOMPARE(merger.sources().size(), 1);
    QCOMPARE(first3(merger.look()), (QVector<int>{1, 2, 3}));
}

void TestDmxMerger::sequenceRulePerSource()
{
    DmxMerger merger;
    QCOMPARE(merger.offer(packet("A", 100, 50, three(5, 0, 0)), 0), DmxMerger::Offer::Taken);
    QCOMPARE(merger.offer(packet("A", 100, 50, three(6, 0, 0)), 1), DmxMerger::Offer::Late);   // duplicate
    QCOMPARE(merger.offer(packet("A", 100, 45, three(7, 0, 0)), 2), DmxMerger::Offer::Late);   // late
    // The levels 6 and 7 came in refused packets and must leave no trace in the merge.
    QCOMPARE(first3(merger.look()), (QVector<int>{5, 0, 0}));
    // Another source with the same sequence is not a duplicate.
    QCOMPARE(merger.offer(packet("B", 100, 50, three(0, 8, 0)), 3), DmxMerger::Offer::Taken);
    QCOMPARE(merger.offer(packet("A", 100, 51, three(4, 0, 0)), 4), DmxMerger::Offer::Taken);
    // Highest-takes-precedence works between the sources' latest packets, not over time: A's slot
    // 1 falls from 5 to 4.
    QCOMPARE(first3(merger.look()), (QVector<int>{4, 8, 0}));
    // 20 back: taken (the source restarted).
    QCOMPARE(merger.offer(packet("A", 100, 31, three(3, 0, 0)), 5), DmxMerger::Offer::Taken);
    // A was offered first, so it is the first source listed. Its two late packets are the repeated
    // 50 and the 45; the jump from 51 back to 31 was taken and is not counted.
    QCOMPARE(merger.sources().first().latePackets, quint64(2));
    QCOMPARE(merger.ignoredPackets(), quint64(2));
}

void TestDmxMerger::artNetSequence()
{
    DmxMerger merger(DmxMerger::SequenceRule::ArtNet);
    QCOMPARE(merger.offer(packet("10.0.0.1:6454", 100, 255, three(1, 0, 0)), 0), DmxMerger::Offer::Taken);
    // 255 to 1 is a step forward, because under this rule the counter wraps past 0, which is kept
    // for senders that do not number their packets.
    QCOMPARE(merger.offer(packet("10.0.0.1:6454", 100, 1, three(2, 0, 0)), 1), DmxMerger::Offer::Taken);
    // Going from 1 back to 255 is the same wrap in reverse, so the packet is late and its level 3
    // is not merged.
    QCOMPARE(merger.offer(packet("10.0.0.1:6454", 100, 255, three(3, 0, 0)), 2), DmxMerger::Offer::Late);
    // Sequence 0: never reordered.
    QCOMPARE(merger.offer(packet("10.0.0.2:6454", 100, 0, three(0, 0, 9)), 3), DmxMerger::Offer::Taken);
    QCOMPARE(merger.offer(packet("10.0.0.2:6454", 100, 0, three(0, 0, 8)), 4), DmxMerger::Offer::Taken);
    QCOMPARE(first3(merger.look()), (QVector<int>{2, 0, 8}));
}

void TestDmxMerger::timeoutAndHold()
{
    DmxMerger merger;
    merger.offer(packet("A", 100, 1, three(11, 22, 33)), 1000);
    merger.update(3500); // exactly 2.5 s: still there
    QVERIFY(merger.receiving());
    // One millisecond more makes the age 2501, so the source goes and its last look is held.
    merger.update(3501);
    QVERIFY(!merger.receiving());
    QVERIFY(merger.holding());
    // active() stays true through a hold, whereas receiving() needs a live source.
    QVERIFY(merger.active());
    QCOMPARE(first3(merger.look()), (QVector<int>{11, 22, 33}));
    QCOMPARE(first3(merger.output()), (QVector<int>{11, 22, 33}));
    QVERIFY(merger.outputValid());
    merger.update(100000); // the hold lasts
    QVERIFY(merger.holding());
    // The return value tells whether the hold was ended; the same call returns false further down,
    // while B is sending.
    QVERIFY(merger.release());
    QVERIFY(!merger.active());
    QVERIFY(!merger.outputValid());

    // Release refused while a source sends.
    merger.offer(packet("B", 100, 1, three(1, 1, 1)), 200000);
    QVERIFY(!merger.release());
    QVERIFY(merger.receiving());
    // A source coming back during a hold takes over again.
    merger.update(203000);
    // B was last heard at 200000, so at 203000 it is 3000 ms old and its look is held.
    QVERIFY(merger.holding());
    merger.offer(packet("B", 100, 2, three(2, 2, 2)), 203100);
    QVERIFY(!merger.holding());
    QCOMPARE(first3(merger.look()), (QVector<int>{2, 2, 2}));
}

void TestDmxMerger::releaseAtOnce()
{
    DmxMerger merger;
    merger.setReleaseAtOnce(true);
    merger.offer(packet("A", 100, 1, three(1, 2, 3)), 0);
    merger.update(2501);
    // The same timeout that starts a hold by default leaves nothing active here.
    QVERIFY(!merger.active());
    // Switching it on during a hold ends the hold.
    DmxMerger held;
    held.offer(packet("A", 100, 1, three(1, 2, 3)), 0);
    held.update(2501);
    QVERIFY(held.holding());
    held.setReleaseAtOnce(true);
    QVERIFY(!held.active());
}

void TestDmxMerger::previewIsShownNotOutput()
{
    DmxMerger merger;
    merger.offer(packet("visualiser", 200, 1, three(99, 99, 99), true), 0);
    QCOMPARE(first3(merger.look()), (QVector<int>{99, 99, 99}));
    // A preview source is left out of the output before priorities are compared; otherwise its 200
    // would beat the desk's 100 below.
    QVERIFY(!merger.outputValid()); // nothing for the cards yet
    merger.offer(packet("desk", 100, 1, three(5, 6, 7)), 10);
    QCOMPARE(first3(merger.look()), (QVector<int>{99, 99, 99})); // the preview's higher priority shows
    QVERIFY(merger.outputValid());
    QCOMPARE(first3(merger.output()), (QVector<int>{5, 6, 7}));  // the cards get the desk
    // The leading name follows the look, not the output, so it can name a source the cards are not
    // getting.
    QCOMPARE(merger.leadingSourceName(), QStringLiteral("visualiser"));
}

void TestDmxMerger::terminatedDropsAtOnce()
{
    DmxMerger merger;
    merger.offer(packet("A", 100, 1, three(1, 0, 0)), 0);
    merger.offer(packet("B", 150, 1, three(0, 2, 0)), 0);
    // Sequence 2 follows B's 1, so the packet is in order, and the 77 would show up in slot 2 if
    // its levels were merged.
    DmxMerger::Packet end = packet("B", 150, 2, three(0, 77, 0));
    end.terminated = true;
    QCOMPARE(merger.offer(end, 10), DmxMerger::Offer::Dropped);
    QCOMPARE(merger.sources().size(), 1);
    QCOMPARE(first3(merger.look()), (QVector<int>{1, 0, 0})); // its data is not taken
    // The last source ending holds its look.
    end = packet("A", 100, 2, three(50, 50, 50));
    end.terminated = true;
    merger.offer(end, 20);
    QVERIFY(merger.holding());
    // The held look is A's last ordinary packet, not the 50s carried by the one that ended it.
    QCOMPARE(first3(merger.look()), (QVector<int>{1, 0, 0}));
    // A terminate packet of an unknown source changes nothing.
    end.id = "C";
    QCOMPARE(merger.offer(end, 30), DmxMerger::Offer::Dropped);
    // The ending packet from C must not register C as a source.
    QVERIFY(!merger.receiving());
}

void TestDmxMerger::shortPacketsSourceTheirSlotsOnly()
{
    DmxMerger merger;
    QByteArray full(512, char(10));
    merger.offer(packet("full", 100, 1, full), 0);
    merger.offer(packet("short", 100, 1, QByteArray(4, char(200))), 0);
    const DmxMerger::Look &look = merger.look();
    // Index 3 is the last slot the four-byte packet covers, so max(10, 200) = 200; index 4 is the
    // first one it leaves to the full source.
    QCOMPARE(int(look[3]), 200);
    QCOMPARE(int(look[4]), 10);
    QCOMPARE(int(look[511]), 10);
    // Alone, a short source leaves the rest at 0.
    DmxMerger alone;
    alone.offer(packet("short", 100, 1, QByteArray(4, char(200))), 0);
    QCOMPARE(int(alone.look()[4]), 0);
}

void TestDmxMerger::sourcesAreBounded()
{
    DmxMerger merger;
    int full = 0;
    for (int k = 0; k < 1000; ++k) {
        const QByteArray id = "src" + QByteArray::number(k);
        // Offers run from 0 to 999 ms, well under the timeout, so no source expires to make room
        // during the loop.
        if (merger.offer(packet(id.constData(), 100, 1, three(k & 0xFF, 0, 0)), k) == DmxMerger::Offer::Full)
            ++full;
    }
    QCOMPARE(merger.sources().size(), DmxMerger::kMaxSources);
    QCOMPARE(full, 1000 - DmxMerger::kMaxSources);
    // Once the first ones time out, new sources are heard again.
    merger.update(2500 + 10);
    // At 2510, sources heard at 0 to 9 ms are more than 2500 ms old and go; one heard at 10 is
    // exactly 2500 and stays.
    QVERIFY(merger.sources().size() < DmxMerger::kMaxSources);
    QCOMPARE(merger.offer(packet("late comer", 100, 1, three(0, 0, 1)), 2511), DmxMerger::Offer::Taken);
}

void TestDmxMerger::rates()
{
    DmxMerger merger;
    for (int k = 0; k < 40; ++k)
        merger.offer(packet("A", 100, quint8(k + 1), three(k, 0, 0)), k * 25); // 40 per second
    merger.update(1000);
    // The 40 packets arrive from 0 to 975 ms, within the second that ends at the update, and their
    // sequences 1 to 40 rise, so none is late.
    QCOMPARE(merger.sources().first().packetsPerSecond, 40.0);
    QCOMPARE(merger.sources().first().packets, quint64(40));
}

// No application object is created, which is enough because the tests use neither an event loop
// nor timers.
QTEST_APPLESS_MAIN(TestDmxMerger)
#include "tst_dmxmerger.moc"
