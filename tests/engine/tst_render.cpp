// glintrow-render end to end: its command line, its text output, the PNG and its refusals.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The exit code starts at -1, which matches none of the codes the tests expect (0, 1 and 2), so a
// run that never finished can't pass.
struct Result {
    int exitCode = -1;
    QStringList lines;
    QString error;
};

// Runs the program to its end and collects both output streams. A program that can't start, or
// needs more than a minute, returns the untouched Result; a crash also gives -1, as its exit code
// would mean nothing. Empty output lines are dropped, so the tests count only lines with text.
Result render(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(GLINTROW_BIN_DIR "/glintrow-render"), args);
    Result r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.error = QString::fromLatin1(p.readAllStandardError());
    return r;
}

} // namespace

class TestRender : public QObject
{
    Q_OBJECT

private slots:
    void textOutput_data();
    void textOutput();
    void groupedLineExpansion();
    void png();
    void pngTooLarge();
    void pngWriteFails();
    void bench();
    void badArguments_data();
    void badArguments();
};

void TestRender::textOutput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("background only, defaults to the last frame")
        << QStringList{"--lines", "2", "--leds", "3", "--channels", "8,0,0,0,0,0,0,255"}
        << QStringList{"frame 0 line 0: ff0000 ff0000 ff0000", "frame 0 line 1: ff0000 ff0000 ff0000"};
    // The change applies from the named frame itself: frame 1 is still green (84) and frame 2 is
    // already blue (168).
    QTest::newRow("--at changes the channels from a frame on")
        << QStringList{"--lines", "1", "--leds", "2", "--frames", "4", "--print", "1,2",
                       "--channels", "8,0,0,0,0,0,84,255", "--at", "2:8,0,0,0,0,0,168,255"}
        << QStringList{"frame 1 line 0: 00ff00 00ff00", "frame 2 line 0: 0000ff 0000ff"};
    // Over 4 LEDs the gradient climbs by 0x40 per LED, and channel 4 = 200 draws the same values
    // from the other end.
    QTest::newRow("--print all, gradient, reverse")
        << QStringList{"--lines", "1", "--leds", "4", "--frames", "2", "--print", "all",
                       "--channels", "2,0,0,0", "--at", "1:2,0,0,200"}
        << QStringList{"frame 0 line 0: 3e0000 7e0000 be0000 fe0000", "frame 1 line 0: fe0000 be0000 7e0000 3e0000"};
    QTest::newRow("slave block per line")
        << QStringList{"--mode", "slave", "--lines", "2", "--leds", "2", "--slave", "8,0,0,0,0,0,84,255,8,0,0,0,0,0,0,255"}
        << QStringList{"frame 0 line 0: 00ff00 00ff00", "frame 0 line 1: ff0000 ff0000"};
    // Blending at 255 isn't quite a full replacement: 16, 32 and 64 come out one lower, as 0f, 1f
    // and 3f.
    QTest::newRow("pro colour from channels 9 to 15")
        << QStringList{"--mode", "pro", "--lines", "1", "--leds", "2", "--channels", "1,0,0,0,0,0,0,0,16,32,64,0,0,0,255"}
        << QStringList{"frame 0 line 0: 0f1f3f 0f1f3f"};
    // With a tick of 0 the clock stands still, yet the background has moved by frame 8: at one hue
    // step every 4 frames it is at hue 2.
    QTest::newRow("clock: rainbow background moves with frames not ticks")
        << QStringList{"--lines", "1", "--frames", "9", "--tick", "0", "--leds", "2", "--channels", "8,0,0,0,0,0,255,255"}
        << QStringList{"frame 8 line 0: ff0c00 ff0c00"};
}

void TestRender::textOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    const Result r = render(args);
    QCOMPARE(r.exitCode, 0);
    // A successful run must leave the error stream empty, so a stray warning fails the test too.
    QCOMPARE(r.error, QString());
    QCOMPARE(r.lines, expected);
}

void TestRender::groupedLineExpansion()
{
    // 244 with channel 2 = 3 on 100 LEDs, then a gradient over the 34 computed pixels
    const QStringList args{"--lines", "1", "--leds", "100", "--frames", "2", "--channels", "244,3,0,0,0,0,0,255",
                           "--at", "1:2,0,0,0,0,0,168,255"};
    const Result expanded = render(args);
    // The raw run prints the pixels as computed, before they are spread over the LEDs, and serves
    // as the reference for the expanded run.
    const Result raw = render(args + QStringList{"--raw"});
    QCOMPARE(expanded.exitCode, 0);
    QCOMPARE(raw.exitCode, 0);
    const QStringList e = expanded.lines.value(0).section(": ", 1).split(' ');
    const QStringList p = raw.lines.value(0).section(": ", 1).split(' ');
    QCOMPARE(e.size(), 100);
    QCOMPARE(p.size(), 100);
    // 100 LEDs in groups of 3 make 33 full groups and a last one with a single LED, number 99,
    // which takes computed pixel 33.
    QCOMPARE(e[99], p[33]);
    for (int led = 0; led < 99; ++led)
        QCOMPARE(e[led], p[led / 3]);
    // Were all pixels the same colour, the comparisons above would pass with any mapping.
    QVERIFY(p[0] != p[33]);
}

void TestRender::png()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("out.png");
    const Result r = render({"--lines", "3", "--leds", "5", "--frames", "3", "--print", "0,2", "--png", file,
                             "--channels", "8,0,0,0,0,0,84,255"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.lines.size(), 6);
    // The picture holds only the printed frames, 0 and 2: 3 lines times 2 frames make 6 rows, and
    // the lowest row is the last line of frame 2.
    QImage image(file);
    QCOMPARE(image.size(), QSize(5, 6));   // a row per line, a block per printed frame
    QCOMPARE(image.pixelColor(4, 5), QColor(0, 255, 0));
    QCOMPARE(image.pixelColor(0, 0), QColor(0, 255, 0));
}

void TestRender::pngTooLarge()
{
    // 20000 printed frames of 70 full lines (2.4 GB) make no image: refused at once, never rendered and then
    // reported as written
    QTemporaryDir dir;
    const QString file = dir.filePath("out.png");
    const Result r = render({"--lines", "70", "--leds", "571", "--frames", "20000", "--print", "all", "--png",
                             file});
    QCOMPARE(r.exitCode, 1);
    // No frame text may appear either, which shows that the refusal comes before the first frame
    // is printed. The exit code is 1 because each argument is valid by itself; 2 is kept for bad
    // arguments.
    QVERIFY(r.lines.isEmpty());
    QVERIFY2(r.error.contains("too large"), qPrintable(r.error));
    QVERIFY(!QFile::exists(file));
}

void TestRender::pngWriteFails()
{
    // A device that refuses the bytes (a full disk) is a failure, and a file that existed keeps its content when
    // the picture cannot replace it.
    Result r = render({"--lines", "1", "--leds", "2", "--png", "/dev/full"});
    // On Linux /dev/full can be opened but refuses every write for lack of space, so the error
    // shows up only while writing.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.error.contains("cannot write"), qPrintable(r.error));

    QTemporaryDir dir;
    const QString blocked = dir.filePath("folder.png");
    // A folder already sits under the target name, so no file can take its place; afterwards it
    // must still be a folder.
    QVERIFY(QDir(dir.path()).mkdir("folder.png"));
    r = render({"--lines", "1", "--leds", "2", "--png", blocked});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(QFileInfo(blocked).isDir());
}

void TestRender::bench()
{
    const Result r = render({"--bench", "--lines", "2", "--leds", "10", "--frames", "50", "--channels", "1,255"});
    QCOMPARE(r.exitCode, 0);
    // Only the timing line is printed; the pixels of the 50 frames stay out of the output.
    QCOMPARE(r.lines.size(), 1);
    QVERIFY2(r.lines[0].contains("frames per second"), qPrintable(r.lines[0]));
    QVERIFY(!r.lines[0].contains("frame 0 line"));
}

void TestRender::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("channel above 255") << QStringList{"--channels", "1,256"} << "--channels";
    QTest::newRow("more than 16 channels") << QStringList{"--channels", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17"}
                                           << "--channels";
    QTest::newRow("71 lines") << QStringList{"--lines", "71"} << "--lines";
    QTest::newRow("40001 LEDs") << QStringList{"--leds", "40001"} << "--leds";
    // Either number is allowed alone, but 70 * 572 = 40040 exceeds the total of 40000, so the
    // message names that limit and not a flag.
    QTest::newRow("too many LEDs in all") << QStringList{"--lines", "70", "--leds", "572"} << "40000";
    QTest::newRow("unknown flag") << QStringList{"--colour", "red"} << "--colour";
    QTest::newRow("bad mode") << QStringList{"--mode", "solo"} << "--mode";
    QTest::newRow("missing value") << QStringList{"--frames"} << "--frames";
    QTest::newRow("negative") << QStringList{"--tick", "-3"} << "--tick";
    // Frames count from 0, so two frames allow only 0 and 1.
    QTest::newRow("printed frame out of range") << QStringList{"--frames", "2", "--print", "5"} << "--print";
    QTest::newRow("--at without a frame") << QStringList{"--at", "8,0,0"} << "--at";
    QTest::newRow("slave channel above 255") << QStringList{"--slave", "1,999"} << "--slave";
}

void TestRender::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    const Result r = render(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.lines.isEmpty());
    // Exactly one line of error text, naming the flag or limit at fault.
    QCOMPARE(r.error.count('\n'), 1);
    QVERIFY2(r.error.contains(mentions), qPrintable(r.error));
}

// QProcess needs an application object, but nothing here needs a display, so the variant without a
// GUI is enough.
QTEST_GUILESS_MAIN(TestRender)
#include "tst_render.moc"
