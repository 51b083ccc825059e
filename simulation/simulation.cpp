/*
 * Runs the effects engine from a window timer, draws the resulting LEDs into a label and streams
 * the same pixels to an LED server. The layout controls feed computeGeometry, which places the
 * LEDs and configures the engine, while params holds the values that belong to the show. Each
 * tick, timerfunc advances the engine clock, copies DMX channels in, runs one engine frame, then
 * sends and draws pixelBuffer. Engine input and output pass through variables outside the class,
 * so the order of those calls matters. The timer is started by showing the window and stopped by
 * closing or hiding it.
 */
#include "simulation.h"

#include "engine.h"
#include "ledserverlink.h"
#include "ui_simulation.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QImageReader>

#include "safefile.h"
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

namespace {

// The two intervals match the clock scaling in timerfunc: 30 ms × 10 / 100 and 300 ms × 1 / 100
// both advance engineClock by 3 per frame, so slow motion shows the same steps, ten times slower.
constexpr int kFrameMs = 30;
constexpr int kSlowFrameMs = 300;
constexpr int kUniverseSize = 512;

} // namespace

simulation::simulation(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::simulation>())
{
    // Besides creating the widgets, setupUi connects the on_..._... slots by name, so from here on
    // a control that changes value runs its slot unless its signals are blocked.
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/img/simulOn.png")));
    setModal(false);

    openFileDialog = [](QWidget *p, const QString &caption, const QString &dir) {
        return QFileDialog::getOpenFileName(p, caption, dir);
    };
    informationBox = [](QWidget *p, const QString &title, const QString &text) {
        QMessageBox::information(p, title, text);
    };

    // The indicators only show the engine's state.
    for (QRadioButton *b : {ui->sparklesRadioButton, ui->fadingRadioButton, ui->dimmerMixRadioButton}) {
        // Mouse and keyboard are both shut out, so only showIndicators changes these buttons.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        b->setFocusPolicy(Qt::NoFocus);
    }
    ui->sparklesRadioButton->setStyleSheet(
        QStringLiteral("QRadioButton::indicator:checked { background-color: red; border-radius: 6px; }"));

    m_area = ui->graphLabel->size();
    // The picture is 10 pixels smaller than the label each way, and at least 1 × 1 because a
    // QImage with a zero side is null. It must exist before computeGeometry, which fills it.
    m_frame = QImage(std::max(1, m_area.width() - 10), std::max(1, m_area.height() - 10), QImage::Format_RGB32);
    m_frame.fill(Qt::black);
    ui->graphLabel->setPixmap(QPixmap::fromImage(m_frame));

    {
        // Without the blockers each setValue could run computeGeometry through its slot, before
        // params is set.
        const QSignalBlocker points(ui->nbrPointsSpinBox);
        const QSignalBlocker lines(ui->lignesSpinBox);
        ui->nbrPointsSpinBox->setValue(8);
        ui->lignesSpinBox->setValue(8);
    }
    params.nbrPoints = 8;
    params.nbrLignes = 8;
    computeGeometry();   // also runs sequenceurInit(points, lines)
    params.xTrans = -1;
    params.yTrans = -1;

    m_ledServer = new ledServerLink(this);
    m_ledServer->setServer(QStringLiteral("127.0.0.1:7890"));

    m_overlay = new QLabel(QStringLiteral("Overlaid Text"), ui->graphLabel);
    m_overlay->setObjectName(QStringLiteral("overlayLabel"));
    m_overlay->move(30, 30);
    m_overlay->setAlignment(Qt::AlignTop);
    m_overlay->setStyleSheet(QStringLiteral("background-color: rgba(200, 255, 200, 100); color: rgb(255, 255, 255); "
                                            "border: 2px solid green; border-radius: 4px; padding: 4px;"));
    m_overlay->adjustSize();
    m_overlay->setVisible(ui->visuC9CheckBox->isChecked());

    // The timer is only prepared here; showEvent starts it, so a window that was not shown yet
    // runs no engine frames.
    m_frameTimer = new QTimer(this);
    m_frameTimer->setObjectName(QStringLiteral("frameTimer"));
    m_frameTimer->setInterval(kFrameMs);
    connect(m_frameTimer, &QTimer::timeout, this, &simulation::timerfunc);
    m_clock.start();
}

// Defined here rather than in the header because unique_ptr needs the complete Ui::simulation type
// to delete it.
simulation::~simulation() = default;

// ---- Layout ------------------------------------------------------------------------------------------------

void simulation::computeGeometry()
{
    layout::Input in;
    in.points = ui->nbrPointsSpinBox->value();
    in.lines = ui->lignesSpinBox->value();
    in.pointSize = ui->pixelSizeSpinBox->value();
    // Spacing is the one input read from params instead of its control, so a caller must store a
    // new spacing before calling this function. The other values come straight from the widgets.
    in.spacing = params.espaceLigne;
    // An empty combo box reports index -1, which becomes 0.
    in.disposition = std::max(0, ui->dispositionComboBox->currentIndex());
    in.shapes = m_shapes;
    layout::computeGeometry(in, m_geometry);
    // A warning is logged when it differs from the previous one, so dragging a spin box does not
    // repeat it at each step. A layout without a warning clears the memory, and the same text is
    // then logged again if it returns.
    if (m_geometry.warning != m_lastWarning && !m_geometry.warning.isEmpty())
        qWarning().noquote() << m_geometry.warning;
    m_lastWarning = m_geometry.warning;

    if (m_geometry.freeForm) {
        // The spin boxes only display the shape's counts.
        const QSignalBlocker points(ui->nbrPointsSpinBox);
        // Blocking also protects params: the slots would store the shape's counts over the star
        // and matrix values that are put back when the operator leaves the shape.
        const QSignalBlocker lines(ui->lignesSpinBox);
        ui->nbrPointsSpinBox->setValue(m_geometry.shownPoints);
        ui->lignesSpinBox->setValue(m_geometry.shownLines);
    }
    // Comes after the geometry is final, since the engine takes its configuration from it.
    layout::applyToEngine(in, m_geometry);

    m_frame.fill(Qt::black);
    ui->graphLabel->setPixmap(QPixmap::fromImage(m_frame));
    // The real LED count: for a free-form shape it is not points per line × lines.
    ui->totalLineEdit->setText(QString::number(m_geometry.totalLeds));
}

void simulation::updateSpinBoxEnabling(int disposition)
{
    const bool enabled = layout::spinBoxesEnabled(disposition);
    ui->nbrPointsSpinBox->setEnabled(enabled);
    ui->lignesSpinBox->setEnabled(enabled);
}

void simulation::setShapes(const QJsonArray &shapes)
{
    m_shapes = shapes;
    // Removing and adding entries can move the current index, and the slot would then compute a
    // layout from a half-filled list.
    const QSignalBlocker blocker(ui->dispositionComboBox);
    const int current = ui->dispositionComboBox->currentIndex();
    while (ui->dispositionComboBox->count() > layout::kFirstShape)
        ui->dispositionComboBox->removeItem(ui->dispositionComboBox->count() - 1);
    ui->dispositionComboBox->addItems(layout::shapeNames(shapes));
    if (current >= layout::kFirstShape) {
        // The shape on show may have changed or gone.
        if (current >= ui->dispositionComboBox->count()) {
            ui->dispositionComboBox->setCurrentIndex(layout::kStar);
            // The spin boxes still show the vanished shape's counts: the star takes its own values again.
            const QSignalBlocker points(ui->nbrPointsSpinBox);
            const QSignalBlocker lines(ui->lignesSpinBox);
            ui->nbrPointsSpinBox->setValue(params.nbrPoints);
            ui->lignesSpinBox->setValue(params.nbrLignes);
        }
        params.montage = quint16(ui->dispositionComboBox->currentIndex());
        updateSpinBoxEnabling(ui->dispositionComboBox->currentIndex());
        computeGeometry();
    }
}

void simulation::on_dispositionComboBox_currentIndexChanged(int val)
{
    // The index is -1 when the combo box has no current entry; there is no layout to compute then.
    if (val < 0)
        return;
    updateSpinBoxEnabling(val);
    if (layout::spinBoxesEnabled(val)) {
        // Back from a free-form shape: the spin boxes show the star and matrix values again.
        const QSignalBlocker points(ui->nbrPointsSpinBox);
        const QSignalBlocker lines(ui->lignesSpinBox);
        ui->nbrPointsSpinBox->setValue(params.nbrPoints);
        ui->lignesSpinBox->setValue(params.nbrLignes);
    }
    // The order is free here because computeGeometry reads the combo box, not params.montage.
    computeGeometry();
    params.montage = quint16(val);
}

void simulation::on_lignesSpinBox_valueChanged(int val)
{
    computeGeometry();
    params.nbrLignes = quint16(val);
}

void simulation::on_nbrPointsSpinBox_valueChanged(int val)
{
    computeGeometry();
    params.nbrPoints = quint16(val);
}

void simulation::on_pixelSizeSpinBox_valueChanged(int arg1)
{
    computeGeometry();
    params.taillePoint = quint16(arg1);
}

void simulation::on_espaceSpinBox_valueChanged(int arg1)
{
    // Must precede computeGeometry, which reads the spacing from params; the other way round the
    // layout would lag one change behind.
    params.espaceLigne = quint16(arg1);
    computeGeometry();
}

void simulation::on_formeComboBox_currentIndexChanged(int index)
{
    // No new layout is needed: drawFrame reads the shape at each frame, so the change shows at the
    // next one.
    params.formePoint = quint16(std::max(0, index));
}

// ---- Parameters ---------------------------------------------------------------------------------------------

void simulation::applyParameters()
{
    {
        // One layout computation at the end instead of one per control.
        const QSignalBlocker b1(ui->nbrPointsSpinBox), b2(ui->lignesSpinBox), b3(ui->dispositionComboBox),
            b4(ui->formeComboBox), b5(ui->pixelSizeSpinBox), b6(ui->espaceSpinBox);
        ui->nbrPointsSpinBox->setValue(params.nbrPoints);
        ui->lignesSpinBox->setValue(params.nbrLignes);
        // A shape the settings no longer have falls back to the star.
        const int disposition = params.montage < ui->dispositionComboBox->count() ? params.montage : layout::kStar;
        ui->dispositionComboBox->setCurrentIndex(disposition);
        ui->formeComboBox->setCurrentIndex(params.formePoint < ui->formeComboBox->count() ? params.formePoint : 0);
        ui->pixelSizeSpinBox->setValue(params.taillePoint);
        ui->espaceSpinBox->setValue(params.espaceLigne);
    }
    // The sliders need no blocking, as no slot here listens to them; timerfunc polls their values.
    ui->rotationXSlider->setValue(params.xRot);
    ui->rotationYSlider->setValue(params.yRot);
    ui->rotationZSlider->setValue(params.zRot);

    // The block keeps what the controls accepted (spin box ranges, existing items).
    params.nbrPoints = quint16(ui->nbrPointsSpinBox->value());
    params.nbrLignes = quint16(ui->lignesSpinBox->value());
    params.montage = quint16(ui->dispositionComboBox->currentIndex());
    params.formePoint = quint16(ui->formeComboBox->currentIndex());
    params.taillePoint = quint16(ui->pixelSizeSpinBox->value());
    params.espaceLigne = quint16(ui->espaceSpinBox->value());
    params.xRot = ui->rotationXSlider->value();
    params.yRot = ui->rotationYSlider->value();
    params.zRot = ui->rotationZSlider->value();

    updateSpinBoxEnabling(params.montage);
    computeGeometry();

    if (!params.photoPath.isEmpty() && loadBackground(params.photoPath))
        ui->imageFondCheckBox->setChecked(true);
}

bool simulation::loadBackground(const QString &fileName)
{
    // A photo is a regular file whose header declares a sane picture: a device or a header claiming a gigapixel
    // picture would otherwise hold gigabytes (or block) before anything is drawn.
    constexpr qint64 kLargestPixelCount = qint64(8192) * 8192;
    // QImageReader can report the size from the header without decoding the pixels, so the limit
    // is checked before the large allocation. The limit is 8192 × 8192 = 67,108,864 pixels
    // whatever the proportions: 16384 × 4096 still passes, 20000 × 20000 does not.
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize declared = safefile::isReadableRegularFile(fileName) ? reader.size() : QSize();
    // The product is taken in 64 bits, since two large declared sides would overflow an int and
    // could slip under the limit.
    const bool sane = declared.isValid() && qint64(declared.width()) * declared.height() <= kLargestPixelCount;
    const QImage image = sane ? reader.read() : QImage();
    if (image.isNull()) {
        // The previous photo stays.
        informationBox(this, tr("Image Viewer"), tr("Cannot load %1.").arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    m_background = image;
    // drawFrame compares only the size of the scaled copy, so without this reset a new photo would
    // stay hidden behind the old one until the window is resized.
    m_scaledBackground = QImage();
    return true;
}

void simulation::on_photoPushButton_clicked()
{
    const QString fileName = openFileDialog(this, tr("Open File"), QDir::currentPath());
    // A cancelled dialog returns an empty name and leaves everything as it was.
    if (fileName.isEmpty())
        return;
    if (loadBackground(fileName)) {
        ui->imageFondCheckBox->setChecked(true);
        // Stored only after a successful load, so the show file does not pick up a path that was
        // just refused.
        params.photoPath = fileName;
    }
}

void simulation::on_initRotPushButton_clicked()
{
    ui->rotationXSlider->setValue(0);
    ui->rotationYSlider->setValue(0);
    ui->rotationZSlider->setValue(0);
    // The sliders and params are cleared together, because timerfunc copies the sliders into
    // params at each tick.
    params.xRot = params.yRot = params.zRot = 0;
    const QSize area = ui->graphLabel->size();
    // Shifts the origin left by half the width of the columns: with an 800 pixel label, 8 lines
    // and a spacing of 20, xTrans is 400 - 80 = 320.
    params.xTrans = area.width() / 2 - (params.nbrLignes * params.espaceLigne) / 2;
    params.yTrans = area.height() / 2;
}

void simulation::on_visuC9CheckBox_clicked(bool checked)
{
    m_overlay->setVisible(checked);
}

void simulation::setOverlayText(const QString &text)
{
    m_overlay->setText(text);
    // The label is placed by hand, not by a layout, so it has to be resized to its new text here.
    m_overlay->adjustSize();
}

void simulation::retranslate()
{
    const QSignalBlocker blocker(ui->dispositionComboBox);
    ui->retranslateUi(this);
}

void simulation::setLedServer(const QString &hostPort)
{
    m_ledServer->setServer(hostPort);
}

// ---- Hold and slow ------------------------------------------------------------------------------------------

// "Bloquer" and "Slow" exclude each other, and a second click on either returns to normal running.
void simulation::on_holdRadioButton_toggled(bool checked)
{
    // Unchecking "Slow" runs its own toggled slot, which puts the timer back to the normal
    // interval.
    if (checked)
        ui->slowRadioButton->setChecked(false);
}

void simulation::on_slowRadioButton_toggled(bool checked)
{
    if (checked)
        ui->holdRadioButton->setChecked(false);
    // Runs for both directions of the toggle. On a stopped timer this only stores the interval, so
    // it does not start the engine in a hidden window.
    m_frameTimer->setInterval(frameInterval());
}

int simulation::frameInterval() const
{
    return ui->slowRadioButton->isChecked() ? kSlowFrameMs : kFrameMs;
}

// ---- Window events ------------------------------------------------------------------------------------------

void simulation::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_clock keeps counting while the timer is stopped, so the first frame after reopening
    // advances the engine by the whole time spent hidden.
    m_frameTimer->start(frameInterval());
}

void simulation::closeEvent(QCloseEvent *event)
{
    m_frameTimer->stop();
    QDialog::closeEvent(event);
}

void simulation::hideEvent(QHideEvent *event)
{
    // Hidden without being closed (minimised windows stay shown): the engine stops too.
    if (!isMinimized())
        m_frameTimer->stop();
    QDialog::hideEvent(event);
}

void simulation::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragAnchor = event->pos();
    QDialog::mousePressEvent(event);
}

void simulation::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QSize area = ui->graphLabel->size();
    // Both values at -1 mean the drawing was not placed yet. The drag then starts from the centre,
    // where the drawing would be shown, not from the corner.
    if (params.xTrans == -1 && params.yTrans == -1) {
        params.xTrans = area.width() / 2;
        params.yTrans = area.height() / 2;
    }
    const QPoint delta = event->pos() - m_dragAnchor;
    // In 64 bits: a show file may have left a translation anywhere in the 32-bit range.
    params.xTrans = int(std::clamp<qint64>(qint64(params.xTrans) + delta.x(), 0, std::max(0, area.width())));
    // Clamping to 0 or more also keeps a drag from producing the -1 pair, which would recentre the
    // drawing at the next frame.
    params.yTrans = int(std::clamp<qint64>(qint64(params.yTrans) + delta.y(), 0, std::max(0, area.height())));
    // The anchor follows the mouse even when the translation is clamped, so turning back from an
    // edge moves the drawing at once.
    m_dragAnchor = event->pos();
}

// ---- Frame --------------------------------------------------------------------------------------------------

QTransform simulation::viewTransform() const
{
    // QTransform applies the last call to a point first: a point is turned about Y, then X, then
    // Z, and moved last. The rotations therefore turn the drawing about its own origin, wherever
    // it was dragged.
    QTransform t;
    t.translate(params.xTrans, params.yTrans);
    t.rotate(params.zRot, Qt::ZAxis);
    t.rotate(params.xRot, Qt::XAxis);
    t.rotate(params.yRot, Qt::YAxis);
    return t;
}

void simulation::feedEngine()
{
    // Never read past the universe, whatever the start address and the line count.
    const int start = std::clamp(dmxStart, 0, kUniverseSize);
    const unsigned char *from = universe ? universe + start : nullptr;
    const int available = universe ? kUniverseSize - start : 0;
    auto copyChannels = [&](uint8_t *to, int wanted, int capacity) {
        // Takes the smallest of what is wanted, what the universe still holds and what the target
        // can store. The guard below keeps memcpy from being called with the null pointer of a
        // missing universe.
        const int n = std::clamp(std::min(wanted, available), 0, capacity);
        if (n > 0)
            std::memcpy(to, from, size_t(n));
        // Clearing the tail drops values left by an earlier frame that had more lines or a lower
        // start address.
        std::memset(to + n, 0, size_t(capacity - n));
    };
    if (ui->modeSlaveRadioButton->isChecked()) {
        engineMode = kModeSlave;
        // Slave mode takes eight channels per line, so 8 lines read 64 channels; the other two
        // modes ask for a fixed 16.
        copyChannels(slaveChannels, engineConfig.lineCount * 8, int(sizeof slaveChannels));
    } else {
        engineMode = ui->modeProRadioButton->isChecked() ? kModePro : kModeMaster;
        copyChannels(dmxIn, 16, int(sizeof dmxIn));
    }
}

void simulation::showIndicators()
{
    // Only the first line's state is shown, and it is read only when the engine has at least one
    // line.
    const bool anyLine = engineConfig.lineCount > 0;
    ui->sparklesRadioButton->setChecked(anyLine && lineStates[0].sparkles);
    ui->fadingRadioButton->setChecked(anyLine && lineStates[0].fading);
    ui->fadeProgressBar->setValue(std::clamp(int(opacity), 0, 256));
    ui->dimmerMixRadioButton->setChecked(dimmerMix != 0);
    ui->debugLabel->setText(QString::number(shownOpacity));
}

void simulation::drawFrame()
{
    const QSize size(std::max(1, m_area.width() - 10), std::max(1, m_area.height() - 10));
    if (!m_background.isNull() && ui->imageFondCheckBox->isChecked()) {
        // Scaling a photo is costly, so the result is kept until the drawing size or the photo
        // changes. The conversion gives it the same pixel format as the black picture.
        if (m_scaledBackground.size() != size)
            m_scaledBackground = m_background.scaled(size, Qt::IgnoreAspectRatio)
                                     .convertToFormat(QImage::Format_RGB32);
        // A separate copy, so the markers and LEDs of this frame do not end up in the cached
        // photo.
        m_frame = m_scaledBackground.copy();
    } else {
        if (m_frame.size() != size)
            m_frame = QImage(size, QImage::Format_RGB32);
        m_frame.fill(Qt::black);
    }

    const QTransform transform = viewTransform();
    // Bounded by both the engine and the layout, as the loops below index values of the one and
    // positions of the other.
    const int lines = std::min<int>(engineConfig.lineCount, m_geometry.lineCount);
    if (ui->visuC9CheckBox->isChecked()) {
        // The painter lives in this block so that it has released the picture before the renderer
        // writes to it.
        QPainter painter(&m_frame);
        painter.setPen(QPen(Qt::green, 2));
        if (ui->dispositionComboBox->currentIndex() == layout::kStar) {
            // The star has no room for markers: the per-line values are plotted as a curve instead.
            for (int i = 0; i < lines; ++i)
                painter.drawPoint(300 + 4 * i, 260 - lineValue[i] / 4);
        } else {
            painter.setTransform(transform);
            for (int i = 0; i < lines; ++i) {
                const QPoint &m = m_geometry.lineLabelPositions[size_t(i)];
                painter.drawPoint(m.x(), m.y() - 20 - lineValue[i] / 4);
            }
        }
    }

    // Colours come from the engine and positions from the layout; the smallest count keeps the
    // renderer inside both.
    const int count = std::min<int>({int(engineConfig.totalLeds), m_geometry.totalLeds,
                                      int(m_geometry.ledPositions.size())});
    m_renderer.draw(m_frame, transform, m_geometry.ledPositions.data(), pixelBuffer, count, params.taillePoint,
                    params.formePoint);
    ui->graphLabel->setPixmap(QPixmap::fromImage(m_frame));
}

void simulation::timerfunc()
{
    // 1. Engine clock: accumulated, so that entering or leaving slow motion never turns time back.
    const qint64 now = clockSource ? clockSource() : m_clock.elapsed();
    // A clock source that steps back counts as no time passed, so engineClock does not go
    // backwards.
    const qint64 delta = std::max<qint64>(0, now - m_lastClockMs);
    m_lastClockMs = now;
    // The remainder below 100 stays in m_scaledMs and is not lost: ticks of 25 ms add 250 each,
    // giving engineClock 2, 5, 7, 10.
    m_scaledMs += ui->slowRadioButton->isChecked() ? delta : delta * 10;
    engineClock = uint32_t(m_scaledMs / 100);

    // 2. The drawing area follows the window.
    if (ui->graphLabel->size() != m_area) {
        m_area = ui->graphLabel->size();
        // Done before the centring below, which uses the new size. This also resets the engine's
        // effects, as any layout change does.
        computeGeometry();
    }
    // 3. Centre the drawing until the operator moves it.
    if (params.xTrans == -1 && params.yTrans == -1) {
        params.xTrans = m_area.width() / 2;
        params.yTrans = m_area.height() / 2;
    }
    // The sliders are the source for the rotation: a value written to params alone is overwritten
    // here.
    params.xRot = ui->rotationXSlider->value();
    params.yRot = ui->rotationYSlider->value();
    params.zRot = ui->rotationZSlider->value();

    // Held: the engine does not run and the picture stays as it was.
    if (ui->holdRadioButton->isChecked())
        return;

    // Input has to be in place before the engine runs, and the indicators read what that run left
    // behind. The sending and the drawing come after expandPixelGroups and read the same
    // pixelBuffer, so the LED server and the window get the same frame.
    feedEngine();
    sequenceurFrame();
    showIndicators();
    expandPixelGroups();
    m_ledServer->sendFrame(pixelBuffer, engineConfig.totalLeds);
    drawFrame();
}
