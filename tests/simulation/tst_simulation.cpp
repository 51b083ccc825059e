// The simulation window headless: engine input by mode, drawing, hold and slow, drag, parameters, background
// photo, and the frames that reach an LED server on loopback.
#include "engine.h"
#include "ledserverlink.h"
#include "simulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <array>
#include <limits>
#include <memory>

namespace {

// The signature and IHDR chunk of a PNG picture of the given size, with no picture data: enough for a reader to
// learn the declared size.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // PNG stores its integers with the high byte first, so 13 becomes 00 00 00 0D. The explicit
    // length of 4 keeps the zero bytes, at which a plain C string would end.
    auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // The chunk type and its 13 data bytes: width, height and five single bytes. The length 5 is
    // needed because the literal ends in zero bytes.
    QByteArray chunk = QByteArray("IHDR") + be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // The CRC-32 of PNG runs over the chunk type and data but not over the length field. It starts
    // from all ones and is inverted at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : chunk) {
        // Without the cast, a byte above 0x7F would be sign-extended where char is signed and
        // would disturb the upper 24 bits.
        crc ^= quint8(c);
        // One step per bit: 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The length field is 13 although the chunk variable holds 17 bytes, because PNG does not
    // count the type. The whole result is 8 + 4 + 17 + 4 = 33 bytes.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(~crc);
}


// qRgb sets alpha to 255, so a comparison with this constant also requires an opaque pixel.
const QRgb kBlack = qRgb(0, 0, 0);

// The engine's full red (its blending gives 254, not 255).
bool isRed(QRgb c)
{
    return qRed(c) >= 250 && qGreen(c) == 0 && qBlue(c) == 0;
}

} // namespace

// Each test sets DMX slots in m_universe or changes widgets found by object name, runs frames by
// hand through frame(), then reads the result from the shown pixmap, the window's parameters, the
// engine's global buffers or a loopback socket. Qt Test calls init() and cleanup() around each
// test and each data row, so no window is shared between rows.
class TestSimulation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void masterDrawsEveryLedRed_data();
    void masterDrawsEveryLedRed();
    void slaveLinesTakeEightChannelsEach_data();
    void slaveLinesTakeEightChannelsEach();
    void startAddressNearTheEndOfTheUniverse();
    void holdFreezesAndSlowResumes();
    void frameTimerRunsOnlyWhileShown();
    void dragStaysInTheArea_data();
    void dragStaysInTheArea();
    void freeFormShape();
    void applyParametersFromAShow();
    void backgroundPhoto();
    void retranslateKeepsTheLayout();
    void overlayFollowsVisuCanal9();
    void channel9Markers_data();
    void channel9Markers();

    void opcMessage_data();
    void opcMessage();
    void serverAddress_data();
    void serverAddress();
    void ledServerReceivesFrames();
    void ledServerLateAndRestarted();

private:
    // Looks the widget up by object name, so renaming one in the window breaks the tests at run
    // time. The abort in qFatal reports the missing name instead of letting a null pointer be
    // used.
    template <typename T> T *child(const char *name) const
    {
        T *w = m_sim->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    // Runs one frame at the next fake clock instant.
    void frame(qint64 advanceMs = 30)
    {
        // The clock moves before the frame is computed, so this frame already sees the new time.
        // The default of 30 ms equals the timer's normal interval.
        m_now += advanceMs;
        m_sim->timerfunc();
    }
    // The shown colour of LED i (at its unrotated position).
    QRgb ledColour(int i) const
    {
        // Reads what the label really shows, not the engine's buffer. The position is the LED's
        // layout point plus the current translation, so the result is meaningful only with all
        // rotations at 0. A point outside the pixmap gives a transparent colour that is neither
        // red nor kBlack, so a test for either fails.
        const QImage shown = m_sim->findChild<QLabel *>("graphLabel")->pixmap(Qt::ReturnByValue).toImage();
        const QPoint p = m_sim->geometry().ledPositions.at(size_t(i))
                         + QPoint(m_sim->params.xTrans, m_sim->params.yTrans);
        return shown.rect().contains(p) ? shown.pixel(p) : qRgba(1, 2, 3, 0);
    }
    QStringList m_info;   // information boxes shown: "title|text"
    QString m_nextFile;   // answer of the next open-file dialog
    // One DMX universe of 512 slots, indexed from 0: channel 1 is m_universe[0]. The window keeps
    // a raw pointer to it, and since it is declared before m_sim it is destroyed after the window.
    std::array<unsigned char, 512> m_universe{};
    // Fake time in milliseconds, read by the window through clockSource and moved on by frame().
    qint64 m_now = 0;
    std::unique_ptr<simulation> m_sim;
};

// Builds a fresh window with its clock, dialogs and universe replaced before it is shown. The
// engine's globals, such as engineClock and lineValue, are not reset here, so a test should
// compare clock differences or set the values it needs.
void TestSimulation::init()
{
    m_universe.fill(0);
    m_info.clear();
    m_now = 1000;
    m_sim = std::make_unique<simulation>();
    m_sim->universe = m_universe.data();
    // Captures this and not the value, so each call returns the m_now of that moment.
    m_sim->clockSource = [this] { return m_now; };
    // Records the message instead of opening a box, which would wait for a click that no one
    // makes.
    m_sim->informationBox = [this](QWidget *, const QString &title, const QString &text) {
        m_info << title + "|" + text;
    };
    m_sim->openFileDialog = [this](QWidget *, const QString &, const QString &) { return m_nextFile; };
    // A short retry interval lets the late and restarted server tests reconnect well within their
    // 5 second waits.
    m_sim->ledServer()->setReconnectInterval(20);
    m_sim->resize(900, 700);
    m_sim->show();
    // The tests read the label's size and pixmap, so the window must be on show first. If this
    // fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_sim.get()));
    // Frames are driven by hand so every test sees exactly the frames it asks for.
    child<QTimer>("frameTimer")->stop();
}

void TestSimulation::cleanup()
{
    // Qt Test calls this after a failed test too, so a window never lives on into the next row.
    m_sim.reset();
}

void TestSimulation::masterDrawsEveryLedRed_data()
{
    QTest::addColumn<int>("disposition");
    QTest::addColumn<int>("dmxStart");
    QTest::addColumn<int>("shape");
    QTest::newRow("star") << 0 << 0 << 0;
    QTest::newRow("matrix, square points") << 1 << 0 << 1;
    QTest::newRow("start address 101") << 1 << 100 << 0;
}

void TestSimulation::masterDrawsEveryLedRed()
{
    QFETCH(int, disposition);
    QFETCH(int, dmxStart);
    QFETCH(int, shape);
    child<QComboBox>("dispositionComboBox")->setCurrentIndex(disposition);
    child<QComboBox>("formeComboBox")->setCurrentIndex(shape);
    child<QSpinBox>("espaceSpinBox")->setValue(4);
    // dmxStart counts from 0: the row with 100 stands for start address 101, and the lit slot
    // below moves with it.
    m_sim->dmxStart = dmxStart;
    m_universe[size_t(dmxStart)] = 1;   // channel 1 = 1, colour 0, dimmer 0
    frame();
    // No button was clicked, so this also checks that master is the mode a new window starts in.
    QVERIFY(child<QRadioButton>("modeMasterRadioButton")->isChecked());
    // 8 lines of 8 points, the values a new window starts with.
    QCOMPARE(m_sim->geometry().totalLeds, 64);
    for (int i = 0; i < 64; ++i)
        QVERIFY(isRed(ledColour(i)));
    // Between the LEDs the drawing stays black.
    const QImage shown = m_sim->findChild<QLabel *>("graphLabel")->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.pixel(2, 2), kBlack);
    QCOMPARE(child<QLineEdit>("totalLineEdit")->text(), QStringLiteral("64"));
}

void TestSimulation::slaveLinesTakeEightChannelsEach_data()
{
    QTest::addColumn<int>("litLine");
    QTest::newRow("channels 1 to 8 drive line 0") << 0;
    QTest::newRow("channels 9 to 16 drive line 1") << 1;
}

void TestSimulation::slaveLinesTakeEightChannelsEach()
{
    QFETCH(int, litLine);
    // 2 lines of 8 points give 16 LEDs, so i / 8 in the loop below is the line of LED i.
    child<QSpinBox>("lignesSpinBox")->setValue(2);
    child<QRadioButton>("modeSlaveRadioButton")->setChecked(true);
    m_universe[size_t(8 * litLine)] = 1;   // that line's channel 1: effect 1, colour 0 (red)
    frame();
    QCOMPARE(int(engineMode), int(kModeSlave));
    for (int i = 0; i < 16; ++i) {
        // Red and black are checked separately: a dim or mixed colour is neither, and would fail
        // on both the lit and the dark line.
        QCOMPARE(isRed(ledColour(i)), i / 8 == litLine);
        QCOMPARE(ledColour(i) == kBlack, i / 8 != litLine);
    }
}

void TestSimulation::startAddressNearTheEndOfTheUniverse()
{
    // 68 lines of slave channels from slot 497 would run 536 bytes past the universe: they are cut at its end.
    child<QSpinBox>("lignesSpinBox")->setValue(68);
    child<QRadioButton>("modeSlaveRadioButton")->setChecked(true);
    m_sim->dmxStart = 496;
    m_universe[496] = 1;
    m_universe[504] = 1;
    frame();
    // (The star's 68 lines overlap near the centre: read the engine's pixels.)
    QVERIFY(isRed(qRgb(pixelBuffer[0], pixelBuffer[1], pixelBuffer[2])));
    QVERIFY(isRed(qRgb(pixelBuffer[24], pixelBuffer[25], pixelBuffer[26])));
    QCOMPARE(qRgb(pixelBuffer[48], pixelBuffer[49], pixelBuffer[50]), kBlack);
    QCOMPARE(int(slaveChannels[16]), 0);
    // Out-of-range offsets and no universe at all are no reason to read anything else.
    m_sim->dmxStart = 9999;
    frame();
    m_sim->universe = nullptr;
    child<QRadioButton>("modeMasterRadioButton")->setChecked(true);
    frame();
    QCOMPARE(qRgb(pixelBuffer[0], pixelBuffer[1], pixelBuffer[2]), kBlack);
}

void TestSimulation::holdFreezesAndSlowResumes()
{
    auto *hold = child<QRadioButton>("holdRadioButton");
    auto *slow = child<QRadioButton>("slowRadioButton");
    QVERIFY(!hold->isChecked() && !slow->isChecked());
    m_universe[0] = 1;
    frame();
    QVERIFY(isRed(ledColour(0)));
    const quint32 before = engineClock;
    frame(1000);
    // 1000 ms of fake time divided by 10 gives 100 units.
    QCOMPARE(engineClock - before, 100u);   // 10 ms engine units

    hold->click();
    m_universe[0] = 0;   // nothing drawn any more, but the picture is held
    // Frames still run while held, but they must leave the shown picture alone even though the
    // universe is now dark.
    frame();
    frame();
    QVERIFY(isRed(ledColour(0)));

    slow->click();
    // Choosing slow motion releases the hold, so the next frame draws the dark universe.
    QVERIFY(!hold->isChecked());
    // Slow motion stretches the timer from 30 to 300 ms, and the engine's time is divided by ten
    // as well: 1000 ms give 10 units below instead of 100.
    QCOMPARE(child<QTimer>("frameTimer")->interval(), 300);
    frame(300);
    QCOMPARE(ledColour(0), kBlack);
    const quint32 slowStart = engineClock;
    frame(1000);
    QCOMPARE(engineClock - slowStart, 10u);   // one tenth of the speed
    // Leaving slow motion never turns the engine clock back.
    slow->click();
    QVERIFY(!slow->isChecked() && !hold->isChecked());
    QCOMPARE(child<QTimer>("frameTimer")->interval(), 30);
    const quint32 normalAgain = engineClock;
    frame(100);
    // The difference is unsigned: a clock that went back would wrap to a huge number and fail
    // here. 100 ms at normal speed are 10 units.
    QCOMPARE(engineClock - normalAgain, 10u);
}

void TestSimulation::frameTimerRunsOnlyWhileShown()
{
    auto *timer = child<QTimer>("frameTimer");
    // init() stopped the timer by hand, so hiding and showing the window is what starts it again.
    m_sim->hide();
    m_sim->show();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 30);
    m_universe[0] = 1;
    // m_now stands still during this wait: the red must come from frames that the timer itself
    // triggers, whatever their time.
    QTRY_VERIFY_WITH_TIMEOUT(isRed(ledColour(0)), 5000);   // the timer's own frames
    m_sim->close();
    QVERIFY(!timer->isActive());
    // The mode is changed while the window is closed, and the following show must start with the
    // slow interval.
    child<QRadioButton>("slowRadioButton")->setChecked(true);
    m_sim->show();
    QCOMPARE(timer->interval(), 300);
    m_sim->hide();
    QVERIFY(!timer->isActive());
}

void TestSimulation::dragStaysInTheArea_data()
{
    QTest::addColumn<QPoint>("from");       // translation before the drag; (-1, -1): the centre
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<QPoint>("expected");   // -1: clamped to the area's width or height
    // The pair (-1, -1) is also the value that makes the window centre the drawing on its next
    // frame.
    const QPoint centre(-1, -1);
    QTest::newRow("inside") << centre << QPoint(40, -25) << QPoint(40, -25);
    QTest::newRow("far right and down") << centre << QPoint(5000, 5000) << QPoint(-1, -1);
    QTest::newRow("far left and up") << centre << QPoint(-5000, -5000) << QPoint(0, 0);
    // A show file may hold any 32-bit translation: the drag brings it back without wrapping around.
    QTest::newRow("from the int limits") << QPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::min())
                                         << QPoint(40, -25) << QPoint(-1, 0);
}

void TestSimulation::dragStaysInTheArea()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, move);
    QFETCH(QPoint, expected);
    m_sim->params.xTrans = from.x();
    m_sim->params.yTrans = from.y();
    // This frame replaces a (-1, -1) translation by the centre of the label, so it has to run
    // before the position is compared or dragged.
    frame();
    const QSize area = child<QLabel>("graphLabel")->size();
    const QPoint centre(area.width() / 2, area.height() / 2);
    if (from == QPoint(-1, -1))
        QCOMPARE(QPoint(m_sim->params.xTrans, m_sim->params.yTrans), centre);

    // Only the distance from this point matters, as a drag shifts the translation by the mouse
    // movement.
    const QPoint start(100, 100);
    // The events are built by hand and delivered at once to the window, so the result does not
    // depend on a real pointer.
    QMouseEvent press(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_sim.get(), &press);
    // In two steps: the anchor follows the mouse.
    for (const QPoint &to : {start + move / 2, start + move}) {
        // In a move event the button argument is NoButton, and the held button appears only in the
        // buttons argument. That second value tells this drag from the hover below.
        QMouseEvent drag(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_sim.get(), &drag);
    }
    // Moving without the button does nothing.
    QMouseEvent hover(QEvent::MouseMove, QPoint(0, 0), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // If this move were taken as a drag, the jump to (0, 0) would shift the translation and the
    // comparison below would fail.
    QCoreApplication::sendEvent(m_sim.get(), &hover);

    // Decodes the expected column: -1 is the far edge, 0 the near edge, and any other value the
    // centre plus the move. A new row therefore cannot use 0 to mean no movement.
    const int wantX = expected.x() == -1 ? area.width() : expected.x() == 0 ? 0 : centre.x() + move.x();
    const int wantY = expected.y() == -1 ? area.height() : expected.y() == 0 ? 0 : centre.y() + move.y();
    QCOMPARE(QPoint(m_sim->params.xTrans, m_sim->params.yTrans), QPoint(wantX, wantY));
    m_universe[0] = 1;
    frame();
    if (expected == move && from == QPoint(-1, -1))
        QVERIFY(isRed(ledColour(0)));   // drawn where the drag put it
}

void TestSimulation::freeFormShape()
{
    // Three strips of 5, 7 and 11 LEDs, so 23 in total with 11 in the longest, followed by a shape
    // with no geometry at all.
    const QJsonArray shapes = QJsonDocument::fromJson(R"([
        {"nom":"arche","geom":[{"qzrline":[-50,0]},{"seg":[5,0]},{"qzrline":[-50,20]},{"arr":[7,0,10]},
                               {"qzrline":[-50,40]},{"seg":[11,-90]}]},
        {"nom":"vide","geom":[]}])").array();
    m_sim->setShapes(shapes);
    auto *disposition = child<QComboBox>("dispositionComboBox");
    // Two built-in layouts come first, star at 0 and matrix at 1, so the first shape has index 2
    // and the second index 3.
    QCOMPARE(disposition->count(), 4);
    QCOMPARE(disposition->itemText(2), QStringLiteral("arche"));
    // Set before a shape is chosen, so that the test can see this value come back when the shape
    // is left.
    child<QSpinBox>("nbrPointsSpinBox")->setValue(20);

    disposition->setCurrentIndex(2);
    QCOMPARE(m_sim->params.montage, quint16(2));
    QVERIFY(!child<QSpinBox>("nbrPointsSpinBox")->isEnabled());
    QVERIFY(!child<QSpinBox>("lignesSpinBox")->isEnabled());
    // While a shape is on show the disabled boxes display its own figures: 3 strips, and 11 points
    // for the longest. The total is the real 5 + 7 + 11 = 23, not 3 x 11 = 33.
    QCOMPARE(child<QSpinBox>("lignesSpinBox")->value(), 3);
    QCOMPARE(child<QSpinBox>("nbrPointsSpinBox")->value(), 11);
    QCOMPARE(child<QLineEdit>("totalLineEdit")->text(), QStringLiteral("23"));
    QCOMPARE(int(engineConfig.totalLeds), 23);
    m_universe[0] = 1;
    frame();
    for (int i = 0; i < 23; ++i)
        QVERIFY(isRed(ledColour(i)));

    // An empty shape draws nothing and runs the engine on no line at all.
    disposition->setCurrentIndex(3);
    frame();
    QCOMPARE(int(engineConfig.lineCount), 0);

    // Back to the matrix: the spin boxes are live again with their own values.
    disposition->setCurrentIndex(1);
    QVERIFY(child<QSpinBox>("nbrPointsSpinBox")->isEnabled());
    // The shape's 11 and 3 must not replace the user's own values: 20 points and 8 lines return,
    // and 20 x 8 = 160 LEDs.
    QCOMPARE(child<QSpinBox>("nbrPointsSpinBox")->value(), 20);
    QCOMPARE(child<QSpinBox>("lignesSpinBox")->value(), 8);
    QCOMPARE(int(engineConfig.totalLeds), 160);

    // New settings without the shape on show: back to the star with the star's own counts.
    disposition->setCurrentIndex(2);
    // The list loses the entry that is selected at this moment, so both the selection and
    // params.montage have to fall back to 0.
    m_sim->setShapes(QJsonArray());
    QCOMPARE(disposition->count(), 2);
    QCOMPARE(disposition->currentIndex(), 0);
    QCOMPARE(m_sim->params.montage, quint16(0));
    QVERIFY(child<QSpinBox>("nbrPointsSpinBox")->isEnabled());
    QCOMPARE(child<QSpinBox>("nbrPointsSpinBox")->value(), 20);
    QCOMPARE(child<QSpinBox>("lignesSpinBox")->value(), 8);
    QCOMPARE(int(engineConfig.totalLeds), 160);
}

void TestSimulation::applyParametersFromAShow()
{
    // The values are written straight into params, as loading a show would do. The widgets are
    // checked only after applyParameters().
    m_sim->params.nbrPoints = 500;   // beyond the spin box: 300
    m_sim->params.nbrLignes = 12;
    m_sim->params.taillePoint = 4;
    m_sim->params.formePoint = 1;
    m_sim->params.montage = 6;        // a shape this settings file does not have: the star
    m_sim->params.espaceLigne = 10;
    m_sim->params.xRot = 20;
    m_sim->params.yRot = -4;
    m_sim->params.zRot = 200;         // beyond the slider: 90
    m_sim->params.photoPath = QStringLiteral("/nowhere/photo.png");
    m_sim->applyParameters();

    QCOMPARE(child<QSpinBox>("nbrPointsSpinBox")->value(), 300);
    QCOMPARE(child<QSpinBox>("lignesSpinBox")->value(), 12);
    QCOMPARE(child<QSpinBox>("pixelSizeSpinBox")->value(), 4);
    QCOMPARE(child<QComboBox>("formeComboBox")->currentIndex(), 1);
    QCOMPARE(child<QComboBox>("dispositionComboBox")->currentIndex(), 0);
    QCOMPARE(child<QSpinBox>("espaceSpinBox")->value(), 10);
    QCOMPARE(child<QSlider>("rotationYSlider")->value(), -4);
    // The limits also apply to params itself, not just to the widgets: 500 comes back as 300, the
    // unknown layout 6 as 0, and 200 degrees as 90.
    QCOMPARE(m_sim->params.nbrPoints, quint16(300));
    QCOMPARE(m_sim->params.montage, quint16(0));
    QCOMPARE(m_sim->params.zRot, 90);
    // 300 points x 12 lines, computed from the limited value.
    QCOMPARE(m_sim->geometry().totalLeds, 3600);
    QCOMPARE(int(engineConfig.totalLeds), 3600);
    // A missing photo produces one message and leaves the background unticked, while the other
    // parameters are still applied.
    QCOMPARE(m_info, QStringList{"Image Viewer|Cannot load " + QDir::toNativeSeparators("/nowhere/photo.png") + "."});
    QVERIFY(!child<QCheckBox>("imageFondCheckBox")->isChecked());

    child<QPushButton>("initRotPushButton")->click();
    QCOMPARE(child<QSlider>("rotationXSlider")->value(), 0);
    QCOMPARE(child<QSlider>("rotationZSlider")->value(), 0);
    const QSize area = child<QLabel>("graphLabel")->size();
    frame();
    // The new translation is read after a frame. Twelve lines at spacing 10 are 120 pixels wide,
    // so x lies 60 pixels left of the middle.
    QCOMPARE(m_sim->params.xTrans, area.width() / 2 - 12 * 10 / 2);
    QCOMPARE(m_sim->params.yTrans, area.height() / 2);
    QCOMPARE(m_sim->params.xRot, 0);
}

void TestSimulation::backgroundPhoto()
{
    QTemporaryDir dir;
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(qRgb(0, 0, 200));
    const QString file = dir.filePath("photo.png");
    QVERIFY(photo.save(file));
    m_nextFile = file;
    // The click runs the whole path through the replaced dialog, which answers with m_nextFile.
    // Success also ticks the background box and stores the path.
    child<QPushButton>("photoPushButton")->click();
    QVERIFY(m_info.isEmpty());
    QVERIFY(child<QCheckBox>("imageFondCheckBox")->isChecked());
    QCOMPARE(m_sim->params.photoPath, file);
    m_universe[0] = 1;
    frame();
    const QImage shown = m_sim->findChild<QLabel *>("graphLabel")->pixmap(Qt::ReturnByValue).toImage();
    // The 40 x 30 photo does not set the size of the picture, which stays 10 pixels smaller than
    // the label in each direction.
    QCOMPARE(shown.size(), child<QLabel>("graphLabel")->size() - QSize(10, 10));
    QCOMPARE(shown.pixel(3, 3), qRgb(0, 0, 200));
    QVERIFY(isRed(ledColour(5)));

    // A file that is not an image keeps the photo and says so.
    QFile bad(dir.filePath("bad.png"));
    QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("not an image") > 0);
    // Closing flushes the bytes to disk, so the window reads the full contents.
    bad.close();
    m_nextFile = bad.fileName();
    child<QPushButton>("photoPushButton")->click();
    QCOMPARE(m_info, QStringList{"Image Viewer|Cannot load " + QDir::toNativeSeparators(bad.fileName()) + "."});
    QCOMPARE(m_sim->params.photoPath, file);

    // A header that declares a gigapixel picture, and a FIFO, are refused the same way before anything is read.
    QFile huge(dir.filePath("huge.png"));
    // A file of 33 bytes that declares 400 million pixels: a reader that trusted the header would
    // try to allocate memory for all of them.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.write(pngHeader(20000, 20000)) > 0);
    huge.close();
    const QString fifo = dir.filePath("fifo.png");
    // Opening a FIFO for reading normally blocks until a writer appears, so a loader that simply
    // opened it would hang the test here.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &refused : {huge.fileName(), fifo}) {
        // The comparison below is with the whole list, so messages of earlier attempts have to go
        // first.
        m_info.clear();
        m_nextFile = refused;
        child<QPushButton>("photoPushButton")->click();
        QCOMPARE(m_info, QStringList{"Image Viewer|Cannot load " + QDir::toNativeSeparators(refused) + "."});
        QCOMPARE(m_sim->params.photoPath, file);
    }
    // Unchecked: a black background again.
    child<QCheckBox>("imageFondCheckBox")->click();
    frame();
    QCOMPARE(m_sim->findChild<QLabel *>("graphLabel")->pixmap(Qt::ReturnByValue).toImage().pixel(3, 3), kBlack);
}

void TestSimulation::retranslateKeepsTheLayout()
{
    m_sim->setShapes(QJsonDocument::fromJson(R"([{"nom":"x","geom":[{"qzrline":[0,0]},{"seg":[9,0]}]}])").array());
    child<QComboBox>("dispositionComboBox")->setCurrentIndex(2);
    m_universe[0] = 1;
    frame();
    // No frame is run after this call, because a new frame would redraw the picture and hide a
    // layout that had been cleared.
    m_sim->retranslate();
    // A layout computation would have cleared the drawing and the engine's lines.
    QVERIFY(isRed(m_sim->frameImage().pixel(m_sim->geometry().ledPositions[0]
                                            + QPoint(m_sim->params.xTrans, m_sim->params.yTrans))));
    QCOMPARE(child<QComboBox>("dispositionComboBox")->itemText(2), QStringLiteral("x"));
    QCOMPARE(child<QComboBox>("dispositionComboBox")->itemText(0), QStringLiteral("étoile"));
    QCOMPARE(child<QRadioButton>("modeMasterRadioButton")->text(), QStringLiteral("Master + Slave"));
    QCOMPARE(m_sim->windowTitle(), QStringLiteral("Simulation"));
}

void TestSimulation::overlayFollowsVisuCanal9()
{
    auto *overlay = child<QLabel>("overlayLabel");
    // As a child of the graph label, the overlay has a position relative to the drawing area and
    // not to the window.
    QCOMPARE(overlay->parentWidget(), child<QLabel>("graphLabel"));
    QCOMPARE(overlay->pos(), QPoint(30, 30));
    QCOMPARE(overlay->text(), QStringLiteral("Overlaid Text"));
    QCOMPARE(overlay->styleSheet(), QStringLiteral("background-color: rgba(200, 255, 200, 100); color: rgb(255, 255, 255); "
                                                   "border: 2px solid green; border-radius: 4px; padding: 4px;"));
    // isVisible() is true only when all the parents are shown too, which init() ensures. The box
    // starts ticked, so the first click hides the overlay.
    QVERIFY(overlay->isVisible());
    child<QCheckBox>("visuC9CheckBox")->click();
    QVERIFY(!overlay->isVisible());
    // The text is changed while the overlay is hidden and must already be in place when it is
    // shown again.
    m_sim->setOverlayText(QStringLiteral("Modulation sinus"));
    QCOMPARE(overlay->text(), QStringLiteral("Modulation sinus"));
    child<QCheckBox>("visuC9CheckBox")->click();
    QVERIFY(overlay->isVisible());
}

void TestSimulation::channel9Markers_data()
{
    QTest::addColumn<int>("disposition");
    QTest::addColumn<bool>("visu");
    QTest::newRow("star: plot in pixmap coordinates") << 0 << true;
    QTest::newRow("matrix: markers above the columns") << 1 << true;
    QTest::newRow("matrix, Visu Canal 9 off") << 1 << false;
}

void TestSimulation::channel9Markers()
{
    QFETCH(int, disposition);
    QFETCH(bool, visu);
    child<QComboBox>("dispositionComboBox")->setCurrentIndex(disposition);
    if (!visu)
        child<QCheckBox>("visuC9CheckBox")->click();
    // Without a modulation (channel 9 = 0) the engine leaves the per-line values alone, so the test sets them.
    const int lines = m_sim->geometry().lineCount;
    QCOMPARE(lines, 8);
    for (int i = 0; i < lines; ++i)
        lineValue[i] = uint8_t(32 * i);
    // Draws the markers from the values just set, which run from 0 to 224 in steps of 32.
    frame();

    const QImage &shown = m_sim->frameImage();
    const QPoint origin(m_sim->params.xTrans, m_sim->params.yTrans);
    // A width-2 point covers a pixel next to its position: look in the 3 x 3 around it.
    auto greenNear = [&](const QPoint &p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (shown.rect().contains(p + QPoint(dx, dy)) && shown.pixel(p + QPoint(dx, dy)) == qRgb(0, 255, 0))
                    return true;
        return false;
    };
    for (int i = 0; i < lines; ++i) {
        const int v = lineValue[i] / 4;
        // The star's plot has a fixed place in the pixmap, while the matrix markers follow the
        // translation and sit 20 pixels plus the value above each line's label position.
        const QPoint at = disposition == 0
                              ? QPoint(300 + 4 * i, 260 - v)
                              : m_sim->geometry().lineLabelPositions[size_t(i)] + origin - QPoint(0, 20 + v);
        // Compared with visu and not just required, so with the box off a marker at any of the
        // eight places fails the test.
        QVERIFY2(greenNear(at) == visu, qPrintable(QStringLiteral("line %1").arg(i)));
    }
}

void TestSimulation::opcMessage_data()
{
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QByteArray>("header");   // channel, command, length high, length low
    QTest::addColumn<int>("size");
    // 64 LEDs x 3 bytes = 192 = 0xC0. The length field counts the colour bytes only, not the 4
    // header bytes. The array length of 4 is explicit because the header starts with zeros.
    QTest::newRow("8 x 8") << 64 << QByteArray("\x00\x00\x00\xC0", 4) << 4 + 192;
    QTest::newRow("one LED") << 1 << QByteArray("\x00\x00\x00\x03", 4) << 7;
    QTest::newRow("none") << 0 << QByteArray("\x00\x00\x00\x00", 4) << 4;
    QTest::newRow("free-form 23") << 23 << QByteArray("\x00\x00\x00\x45", 4) << 4 + 69;
    // 21845 x 3 = 65535 = 0xFFFF, the highest value that two bytes can hold.
    QTest::newRow("largest that fits") << 21845 << QByteArray("\x00\x00\xFF\xFF", 4) << 4 + 65535;
    // Above 21845 LEDs the 16-bit length cannot count the frame: the first 21845 LEDs are sent.
    QTest::newRow("40000, cut") << 40000 << QByteArray("\x00\x00\xFF\xFF", 4) << 4 + 65535;
}

void TestSimulation::opcMessage()
{
    QFETCH(int, pixels);
    QFETCH(QByteArray, header);
    QFETCH(int, size);
    std::vector<uint8_t> rgb(size_t(pixels) * 3);
    // The pattern repeats only after 256 bytes, so shifted or swapped bytes show up in the
    // comparison.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7);
    const QByteArray message = ledServerLink::opcMessage(rgb.data(), pixels);
    QCOMPARE(message.size(), size);
    QCOMPARE(message.left(4), header);
    // For 40000 LEDs this compares only the first 65535 of the 120000 bytes, which is the part
    // that has to be sent.
    QCOMPARE(message.mid(4), QByteArray(reinterpret_cast<const char *>(rgb.data()), size - 4));
}

void TestSimulation::serverAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host and port") << "192.168.1.20:7000" << true << "192.168.1.20" << 7000;
    // Without a port, 7890 is used.
    QTest::newRow("host only") << "ledserver.local" << true << "ledserver.local" << 7890;
    QTest::newRow("bracketed IPv6") << "[::1]:7891" << true << "::1" << 7891;
    // With several colons and no brackets, the whole text is the host. An IPv6 address needs
    // brackets to carry a port.
    QTest::newRow("bare IPv6") << "fe80::1" << true << "fe80::1" << 7890;
    QTest::newRow("empty") << "" << false << "127.0.0.1" << 7890;
    QTest::newRow("bad port") << "host:99999" << false << "127.0.0.1" << 7890;
    QTest::newRow("port only") << ":7000" << false << "127.0.0.1" << 7890;
    QTest::newRow("unclosed bracket") << "[::1:7000" << false << "127.0.0.1" << 7890;
}

void TestSimulation::serverAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);
    // Both outputs start with values that no row expects, so a parser that leaves them untouched
    // on failure is caught.
    QString h;
    quint16 p = 0;
    QCOMPARE(ledServerLink::parseServer(text, h, p), ok);
    QCOMPARE(h, host);
    QCOMPARE(int(p), port);
}

void TestSimulation::ledServerReceivesFrames()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, so parallel runs do not collide.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    m_sim->setLedServer(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    // The socket is a child of the server. Declared after it, this pointer is destroyed first, so
    // the server does not delete the socket a second time.
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // The server may see the connection before the window's side does, and frames sent earlier
    // would be lost, so both ends are awaited.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->ledServer()->isOpen(), 5000);

    m_universe[0] = 1;
    frame();
    frame();
    // One message is 4 + 64 x 3 = 196 bytes. TCP keeps no message borders, so the test waits for
    // both in full and then cuts them by length.
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(2 * 196), 5000);
    for (int f = 0; f < 2; ++f) {
        const QByteArray message = peer->read(196);
        QCOMPARE(message.left(4), QByteArray("\x00\x00\x00\xC0", 4));
        // Every LED, red, exactly as the engine computed them.
        QCOMPARE(message.mid(4), QByteArray(reinterpret_cast<const char *>(pixelBuffer), 192));
        for (int i = 0; i < 64; ++i)
            QVERIFY(isRed(qRgb(uchar(message[4 + 3 * i]), uchar(message[5 + 3 * i]), uchar(message[6 + 3 * i]))));
    }
    // A free-form shape sends its own LED count, not points per line x lines (here 3 x 11).
    m_sim->setShapes(QJsonDocument::fromJson(R"([{"nom":"f","geom":[{"qzrline":[0,0]},{"seg":[5,0]},)"
                                             R"({"qzrline":[0,20]},{"seg":[7,0]},{"qzrline":[0,40]},{"seg":[11,0]}]}])")
                         .array());
    child<QComboBox>("dispositionComboBox")->setCurrentIndex(2);
    frame();
    // 4 + 23 x 3 = 73 bytes. Sending the full 3 x 11 grid would make 4 + 99 and never match.
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(4 + 69), 5000);
    QCOMPARE(peer->read(4), QByteArray("\x00\x00\x00\x45", 4));
    QCOMPARE(peer->readAll(), QByteArray(reinterpret_cast<const char *>(pixelBuffer), 69));

    // A held picture sends nothing.
    child<QRadioButton>("holdRadioButton")->click();
    frame();
    // Nothing can signal that no data came, so the event loop runs for a fixed time in which a
    // wrongly sent frame would arrive.
    QTest::qWait(50);
    QCOMPARE(peer->bytesAvailable(), qint64(0));
}

void TestSimulation::ledServerLateAndRestarted()
{
    // A port with nobody listening yet.
    quint16 port = 0;
    {
        // The probe finds a free port and releases it at the end of the block, leaving a number on
        // which nobody listens.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    m_sim->setLedServer(QStringLiteral("127.0.0.1:%1").arg(port));
    frame();   // nothing to send to: no harm
    QVERIFY(!m_sim->ledServer()->isOpen());

    auto server = std::make_unique<QTcpServer>();
    QVERIFY(server->listen(QHostAddress::LocalHost, port));
    // The link has to keep trying by itself: setLedServer() is not called again after the server
    // starts.
    QTRY_VERIFY_WITH_TIMEOUT(server->hasPendingConnections(), 5000);
    std::unique_ptr<QTcpSocket> peer(server->nextPendingConnection());
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->ledServer()->isOpen(), 5000);
    frame();
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(196), 5000);

    // The server goes away, then comes back on the same port.
    peer->abort();
    // The peer goes before its parent server. In the other order the server would delete it and
    // the pointer would delete it again.
    peer.reset();
    server.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_sim->ledServer()->isOpen(), 5000);
    // This frame has no connection to go to and must be dropped, not queued: the new peer below
    // expects exactly one message of 196 bytes.
    frame();
    server = std::make_unique<QTcpServer>();
    QVERIFY(server->listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(server->hasPendingConnections(), 5000);
    // A new connection needs a new peer, and the count of waiting bytes starts from zero with it.
    peer.reset(server->nextPendingConnection());
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->ledServer()->isOpen(), 5000);
    frame();
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64(196), 5000);
    QCOMPARE(peer->read(4), QByteArray("\x00\x00\x00\xC0", 4));
}

// Supplies main() with an application object that supports widgets. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSimulation)
#include "tst_simulation.moc"
