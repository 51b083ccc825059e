// Prepared bodies (one body's colours kept as bytes and placed many times) against the shape drawers they stand
// for, and the blends of a run of bytes against the engine's per-byte rule. A prepared body must leave everything
// exactly as the shape drawer would: the pixels, cursor, the fractions, the rainbow hue, fgColour and wheelOut.
#include "engine_internal.h"
#include "enginetestutil.h"

#include <QtTest>

#include <cstring>
#include <random>
#include <vector>

class TestPreparedBodies : public QObject
{
    Q_OBJECT

private slots:
    void placedLikeTheShapeDrawers_data();
    void placedLikeTheShapeDrawers();
    void placedByHeadLikeTheShapeDrawers();
    void runBlendsMatchTheByteRule();
};

namespace {

constexpr int kLine = 150;   // pixels of the test line

// Everything a body placement reads or leaves behind, besides the pixels.
struct State {
    uint8_t *at;
    uint8_t head, tail;
    uint16_t hue;
    Colour fg, wheel;

    static State now() { return {cursor, headFraction, tailFraction, rainbowHue, fgColour, wheelOut}; }
    void restore() const
    {
        cursor = at;
        headFraction = head;
        tailFraction = tail;
        rainbowHue = hue;
        fgColour = fg;
        wheelOut = wheel;
    }
    QString differences(const State &o) const
    {
        QStringList d;
        if (at != o.at)
            d << QString("cursor %1 / %2").arg(at - lineStart).arg(o.at - lineStart);
        if (head != o.head || tail != o.tail)
            d << "fractions";
        if (hue != o.hue)
            d << QString("hue %1 / %2").arg(hue).arg(o.hue);
        if (rgb(fg) != rgb(o.fg))
            d << "fgColour";
        if (rgb(wheel) != rgb(o.wheel))
            d << "wheelOut";
        return d.join(", ");
    }
};

// A line of kLine pixels of random colours under random line colours, dimmer, opacity and colours 253 and 254.
void randomLine(std::mt19937 &random, int opacityValue)
{
    engineReset(kLine, 1);
    lineStart = lineStates[0].pixels;
    lineEnd = lineStart + 3 * (kLine - 1);
    cursor = lineStart;
    for (int i = 0; i < 3 * kLine; ++i)
        lineStart[i] = static_cast<uint8_t>(random());
    fgColour = makeColour(random() & 0xFF, random() & 0xFF, random() & 0xFF);
    bgColour = makeColour(random() & 0xFF, random() & 0xFF, random() & 0xFF);
    brightness = static_cast<uint16_t>(random() % 257);
    wheelWord = static_cast<uint32_t>(random() & 0xFF) << 24;
    opacity = static_cast<uint16_t>(opacityValue);
    for (int k = 0; k < 3; ++k) {
        engineConfig.col253[k] = static_cast<uint8_t>(random());
        engineConfig.col254[k] = static_cast<uint8_t>(random());
    }
    rainbowHue = static_cast<uint16_t>(random() % 256);   // odd and special starts too
}

} // namespace

void TestPreparedBodies::placedLikeTheShapeDrawers_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("rainbow");
    for (int shape = 0; shape < kShapeCount; ++shape)
        for (bool rainbow : {false, true})
            QTest::newRow(qPrintable(QString("shape %1%2").arg(shape).arg(rainbow ? " rainbow" : "")))
                << shape << rainbow;
}

// Bodies of many lengths placed at positions sliding from before the line start to beyond its end (cut by either
// end, wholly out, single pixels), mirrored or not, at several opacities, one after the other so that the hue runs
// on: after every placement the line and the state equal the shape drawer's.
void TestPreparedBodies::placedLikeTheShapeDrawers()
{
    QFETCH(int, shape);
    QFETCH(bool, rainbow);
    std::mt19937 random(static_cast<unsigned>(1000 + shape * 2 + rainbow));
    std::vector<uint8_t> expected(3 * kLine);
    for (int n : {1, 2, 3, 5, 11, 12, 13, 16, 22, 27, 31, 33, 47, 64, 100, 128})
        for (bool mirror : {false, true})
            for (int opacityValue : {256, 255, 131, 0}) {
                randomLine(random, opacityValue);
                PreparedBody *body = prepareBody(shape, n, mirror ? 1 : 0, rainbow);
                if (shape == 8 && n < 2) {
                    QVERIFY(!body);   // a bump under two pixels draws nothing: left to the shape drawer
                    continue;
                }
                QVERIFY(body);
                for (int step = 0; step < 40; ++step) {
                    // from n pixels before the line to n pixels beyond it, plus a few anywhere
                    const int64_t span = static_cast<int64_t>(kLine + 2 * n) * 16384 / kLine;
                    const int64_t first = -static_cast<int64_t>(n) * 16384 / kLine;
                    const auto pos = static_cast<int32_t>(step < 30 ? first + span * step / 29
                                                                    : static_cast<int64_t>(random() % 40000) - 12000);
                    const State before = State::now();
                    uint8_t *const line = lineStart;
                    // the shape drawer first, the line as it was kept aside
                    const std::vector<uint8_t> saved(line, line + 3 * kLine);
                    const int wantWritten = drawShapeAt(shape, pos, n, mirror, rainbow);
                    std::memcpy(expected.data(), line, expected.size());
                    const State want = State::now();
                    // the prepared body on the line as it was
                    std::memcpy(line, saved.data(), saved.size());
                    before.restore();
                    const int written = drawPreparedAt(*body, pos, kLine);
                    const State got = State::now();
                    const QString where = QString("n %1%2, opacity %3, pos %4")
                                              .arg(n)
                                              .arg(mirror ? " mirrored" : "")
                                              .arg(opacityValue)
                                              .arg(pos);
                    QVERIFY2(std::memcmp(line, expected.data(), expected.size()) == 0,
                             qPrintable("pixels differ: " + where));
                    QVERIFY2(written == wantWritten,
                             qPrintable(QString("written %1 / %2: ").arg(written).arg(wantWritten) + where));
                    const QString d = got.differences(want);
                    QVERIFY2(d.isEmpty(), qPrintable(d + ": " + where));
                }
            }
}

// The static patterns' placement: head pixel given, both fractions full, either direction.
void TestPreparedBodies::placedByHeadLikeTheShapeDrawers()
{
    std::mt19937 random(77);
    std::vector<uint8_t> saved(3 * kLine), expected(3 * kLine);
    for (int shape = 0; shape < kShapeCount; ++shape)
        for (bool rainbow : {false, true})
            for (int dir : {0, 1})
                for (int n : {2, 9, 24, 57}) {
                    randomLine(random, 256 - static_cast<int>(random() % 3) * 60);
                    PreparedBody *body = prepareBody(shape, n, dir, rainbow);
                    QVERIFY(body);
                    for (int head = -n - 1; head <= kLine + n; head += 7) {
                        const State before = State::now();
                        std::memcpy(saved.data(), lineStart, saved.size());
                        headFraction = tailFraction = 32;
                        const int wantWritten = drawShapeFrom(shape, head, n, dir, false, rainbow);
                        std::memcpy(expected.data(), lineStart, expected.size());
                        const State want = State::now();
                        std::memcpy(lineStart, saved.data(), saved.size());
                        before.restore();
                        const int written = drawPreparedFrom(*body, head, kLine, 32, 32);
                        const QString where = QString("shape %1%2 dir %3 n %4 head %5")
                                                  .arg(shape)
                                                  .arg(rainbow ? " rainbow" : "")
                                                  .arg(dir)
                                                  .arg(n)
                                                  .arg(head);
                        QVERIFY2(std::memcmp(lineStart, expected.data(), expected.size()) == 0,
                                 qPrintable("pixels differ: " + where));
                        QCOMPARE(written, wantWritten);
                        const QString d = State::now().differences(want);
                        QVERIFY2(d.isEmpty(), qPrintable(d + ": " + where));
                    }
                }
}

// The run blends work in chunks that overlap at the end of a run: every byte must still be blended exactly once,
// by the per-byte rule, whatever the length (the chunk edges at 16, 32, 35, 48, 64, 96 bytes) and weight, and
// nothing outside the run may change.
void TestPreparedBodies::runBlendsMatchTheByteRule()
{
    std::mt19937 random(5);
    constexpr int kGuard = 40;
    std::vector<uint8_t> px(3 * 80 + 2 * kGuard), want, colours(3 * 80);
    std::vector<int16_t> weights(3 * 80);
    for (int n = 0; n <= 80; ++n)
        for (int trial = 0; trial < 12; ++trial) {
            const int w = trial == 0 ? 0 : trial == 1 ? 256 : static_cast<int>(random() % 257);
            const int wFirst = static_cast<int>(random() % 257), wLast = static_cast<int>(random() % 257);
            const int fFirst = static_cast<int>(random() % 33), fLast = static_cast<int>(random() % 33);
            for (auto &b : px)
                b = static_cast<uint8_t>(random());
            for (auto &c : colours)
                c = static_cast<uint8_t>(random());
            for (auto &k : weights)
                k = static_cast<int16_t>(random() % 257);
            const std::vector<uint8_t> original = px;
            uint8_t *run = px.data() + kGuard;
            const int bytes = 3 * n;
            auto check = [&](const char *what) {
                QVERIFY2(px == want, qPrintable(QString("%1: n %2, w %3").arg(what).arg(n).arg(w)));
                px = original;
            };

            want = original;
            for (int j = 0; j < bytes; ++j)
                want[kGuard + j] = static_cast<uint8_t>(blendRef(original[kGuard + j], colours[j], w));
            blendColours(run, colours.data(), n, w);
            check("blendColours");

            want = original;
            for (int j = 0; j < bytes; ++j)
                want[kGuard + j] = static_cast<uint8_t>(blendRef(original[kGuard + j], colours[j], weights[j]));
            blendColoursWeighted(run, colours.data(), weights.data(), n);
            check("blendColoursWeighted");

            if (n < 2)
                continue;
            want = original;
            for (int j = 0; j < bytes; ++j) {
                const int wj = j < 3 ? wFirst : j >= bytes - 3 ? wLast : w;
                want[kGuard + j] = static_cast<uint8_t>(blendRef(original[kGuard + j], colours[j], wj));
            }
            blendColoursEnds(run, colours.data(), n, w, wFirst, wLast);
            check("blendColoursEnds");

            want = original;
            for (int j = 0; j < bytes; ++j) {
                const int f = j < 3 ? fFirst : j >= bytes - 3 ? fLast : 32;
                const int wj = (f * weights[j]) >> 5;
                want[kGuard + j] = static_cast<uint8_t>(blendRef(original[kGuard + j], colours[j], wj));
            }
            blendColoursWeightedEnds(run, colours.data(), weights.data(), n, fFirst, fLast);
            check("blendColoursWeightedEnds");
        }
}

QTEST_APPLESS_MAIN(TestPreparedBodies)
#include "tst_preparedbodies.moc"
