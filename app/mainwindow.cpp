#include "mainwindow.h"
#include "safefile.h"

#include "tablecells.h"
#include "configdialog.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "graphicdialog.h"
#include "helpdialog.h"
#include "helptool.h"
#include "kaltotablewidget.h"
#include "librairies.h"
#include "qmlconfig.h"
#include "qtrdm.h"
#include "cardscanner.h"
#include "networktransport.h"
#include "usbcomm.h"
#include "showcommands.h"
#include "showdocument.h"
#include "simulation.h"

#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QNetworkDatagram>
#include <QUndoStack>

namespace {

const QString kSettingsFile = QStringLiteral("config");
const QString kCurentFile = QStringLiteral("curentFile");
const QString kUseNetwork = QStringLiteral("useNetwork");
const QString kFormes = QStringLiteral("formes");
// The interface language chosen in the Language menu: "en" or "fr" (absent: English).
const QString kLanguage = QStringLiteral("language");
const QString kDefaultShowFile = QStringLiteral("memoires.qzr");
const QString kShowSuffix = QStringLiteral("qzr");
const QString kZeroValues = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
// Duration of the first memory of a new list when the table had no row to take it from.
const QString kNewMemoryDuration = QStringLiteral("0:30");

void log(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace

MainWindow::MainWindow(Prompts *prompts, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    if (!prompts) {
        m_ownedPrompts = std::make_unique<QtPrompts>();
        prompts = m_ownedPrompts.get();
    }
    m_prompts = prompts;

    // The program starts in English (step 25). The translator is in place before anything is built, so that the
    // messages of the first steps (a show that cannot be opened, a damaged settings file) are English too.
    if (m_translator.load(QStringLiteral(":/text/Dmx2Kalto_en")))
        m_translatorInstalled = QCoreApplication::installTranslator(&m_translator);

    // 1. Form, slots connected by name.
    ui->setupUi(this);
    ui->actionEnvoi_Image->setVisible(false);
    // The Language menu ticks the language in use.
    auto *languages = new QActionGroup(this);
    for (QAction *language : {ui->actionAnglais, ui->actionFran_ais}) {
        language->setCheckable(true);
        languages->addAction(language);
    }

    // 2. Universe.
    m_universe.fill(0);

    // 3. Simulation window, reading the universe from channel 1.
    m_simulation = std::make_unique<simulation>();
    m_simulation->universe = m_universe.data();
    m_simulation->dmxStart = 0;
    // The channel panel's modulation caption is shown over the simulation's drawing.
    connect(this, &MainWindow::modulationCaptionChanged, m_simulation.get(), &simulation::setOverlayText);
    // The simulation's own dialogs go through the window's prompts too, so nothing modal escapes them.
    m_simulation->informationBox = [this](QWidget *p, const QString &title, const QString &text) {
        m_prompts->message(p, text, title, QMessageBox::Information);
    };
    m_simulation->openFileDialog = [this](QWidget *p, const QString &caption, const QString &dir) {
        return m_prompts->openFileName(p, caption, dir, QString());
    };

    // 4. Documentation window and libraries.
    m_helpDialog = std::make_unique<helpDialog>();
    ui->libTableWidget->setColumnWidth(0, 138);
    m_libraries = std::make_unique<Librairies>(ui->libNameComboBox, ui->libTableWidget);

    // 5. Title and logo.
    setWindowTitle(QStringLiteral("Glintrow"));
    setWindowIcon(QIcon(QStringLiteral(":/images/img/glintrow-studio.png")));
    log(QStringLiteral("Glintrow Setup"));

    // 6. Help tool and the dialogs living on top of the main window.
    m_helpTool = std::make_unique<helpTool>();
    m_graphicDialog = new graphicDialog(this);
    connect(m_graphicDialog, &graphicDialog::sendPotar, this, &MainWindow::setPotar);
    m_configDialog = new configDialog(this);
    m_qmlConfig = new QmlConfig(this);
    connect(m_qmlConfig, &QmlConfig::sendPotar, this, &MainWindow::setPotar);

    // 7. Status bar. The progress bar shows only while a transfer has something to show: an idle, empty bar would
    // look like a text field. A bar leaves with the message that went with it (a finished or failed transfer); a
    // transfer still running shows it again at its next step.
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("statusProgressBar"));
    m_progressBar->setMaximumWidth(180);
    ui->statusBar->addPermanentWidget(m_progressBar);
    m_progressBar->hide();
    connect(m_progressBar, &QProgressBar::valueChanged, this,
            [this](int value) { m_progressBar->setVisible(value > m_progressBar->minimum()); });
    connect(ui->statusBar, &QStatusBar::messageChanged, this, [this](const QString &text) {
        if (text.isEmpty() && m_progressBar->value() > m_progressBar->minimum())
            m_progressBar->setValue(m_progressBar->minimum());
    });

    // 8. Channel maps and effect descriptions.
    readConfigResource();

    // 9. Settings.
    readSettings();
    // The language chosen last time: the descriptions built while the show loads are already in it.
    if (m_settings.value(kLanguage).toString() == QLatin1String("fr") && m_translatorInstalled) {
        QCoreApplication::removeTranslator(&m_translator);
        m_translatorInstalled = false;
        m_effectTable = m_configResource.value(QStringLiteral("effets")).toArray();
    }

    // 10. The combo box stays quiet until the show is in the table.
    ui->memoiresComboBox->blockSignals(true);

    // 11. The one RDM transport, handed to both configuration dialogs.
    m_rdm = new qtRdm(this);
    m_configDialog->setRdm(m_rdm);
    m_configDialog->setPrompts(m_prompts);
    m_qmlConfig->setRdm(m_rdm);

    // 12. Channel panel, editing the universe from offset 0.
    m_dmxOffset = 0;
    buildChannelPanel();

    // 13. The show's history, empty: the show is unmodified. The Edit menu undoes and redoes its steps.
    buildEditMenu();

    // 14. Memory table.
    m_memoryTable = new kaltoTableWidget(this);
    m_memoryTable->setAcceptDrops(true);
    m_memoryTable->setDragDropMode(QAbstractItemView::DragDrop);
    ui->memoiresVerticalLayout->addWidget(m_memoryTable);
    m_memoryTable->setContextMenuPolicy(Qt::CustomContextMenu);
    m_memoryTable->setColumnWidth(kaltoTableWidget::TpsColumn, 35);
    m_memoryTable->setColumnWidth(kaltoTableWidget::DmxColumn, 200);
    connect(m_memoryTable, &kaltoTableWidget::refreshTables, this, &MainWindow::refreshCombo);
    connect(m_memoryTable, &kaltoTableWidget::memoriesEdited, this,
            [this](showcmd::Step step, const QVector<showdoc::MemoryRow> &before, int focus) {
                recordMemories(step, before, focus);
            });

    // 15. Card mode names.
    m_modeNames = QStringList{QStringLiteral("Slave"), QStringLiteral("master"), QStringLiteral("Mst+Slave"),
                              QStringLiteral("MstPro")};

    // 16. The current show, memory 0 on the panel.
    QString showFile = m_settings.value(kCurentFile).toString();
    loadShow(showFile);
    fillMemoriesCombo();

    // 17. Memory table clicks choose the memory on the panel; right clicks insert or copy a row.
    connect(m_memoryTable, &QTableWidget::cellClicked, this, &MainWindow::memoiresTableWidgetItem);
    connect(m_memoryTable, &QWidget::customContextMenuRequested, this,
            &MainWindow::memoiresTable_customContextMenuRequested);

    // 18. The card table: columns, header tips, the scanner that fills it.
    setupCardTable();

    // 19. Dock hidden at start.
    ui->dockWidget->hide();
    resize(860, 560);

    // 20. Player.
    m_playerTimer = new QTimer(this);
    m_playerTimer->setObjectName(QStringLiteral("playerTimer"));
    connect(m_playerTimer, &QTimer::timeout, this, &MainWindow::playerTimerfunc);
    m_playerLabel = new QLabel(QStringLiteral("..."), this);
    m_playerLabel->setObjectName(QStringLiteral("playerLabel"));
    ui->playerToolBar->addWidget(m_playerLabel);

    // 21. Network.
    startNetwork();
    startDmxNetwork();

    // 22.
    m_exportFileName.clear();

    // 23. The serial card link, handed to the QML configuration dialog, opened once here (then by the output's
    // retry step when no widget opens).
    m_usb = new usbComm(this);
    m_usb->setPortSelection(usbComm::serialCardSetting(m_settings));
    wireQmlConfig();
    wireSerialCard();
    // The search runs from the event loop (ports listed off the GUI thread, the probe answered by events).
    if (m_usb->portSelection() != QLatin1String("none"))
        m_usb->startOpenLink();

    // 24. DMX output tick.
    m_dmxTimer = new QTimer(this);
    m_dmxTimer->setObjectName(QStringLiteral("dmxTimer"));
    startDmxOutput();
    connect(m_dmxTimer, &QTimer::timeout, this, &MainWindow::timerfunc);
    m_dmxTimer->start(DmxOutput::kStartIntervalMs);

    // 25. The program starts in English, or in the language chosen in the Language menu last time.
    applyLanguage(m_translatorInstalled || m_settings.value(kLanguage).toString() != QLatin1String("fr"));
}

MainWindow::~MainWindow()
{
    // The history empties itself when deleted and tells the Edit menu, which must not be gone by then; a cell
    // editor or the list name losing its focus while the window goes records nothing any more.
    m_memoryTable->disconnect(this);
    delete m_undoStack;
    m_undoStack = nullptr;
}

QString MainWindow::currentFile() const
{
    return m_settings.value(kCurentFile).toString();
}

void MainWindow::readConfigResource()
{
    QFile file(QStringLiteral(":/text/config.json"));
    if (file.open(QIODevice::ReadOnly))
        m_configResource = showdoc::parseRoot(file.readAll());
    m_channelMap = m_configResource.value(QStringLiteral("dmxMap")).toArray().at(0).toObject()
                       .value(QStringLiteral("canaux")).toArray();
    // The table of the language already in place, so that the description built while the show loads matches it.
    m_effectTable = m_configResource.value(m_translatorInstalled ? QStringLiteral("effets_en") : QStringLiteral("effets"))
                        .toArray();
}

void MainWindow::readSettings()
{
    QByteArray content;
    QString error;
    const QFileInfo info(kSettingsFile);
    if (info.exists() && !info.isFile()) {
        // A FIFO or device named "config" would block or never end: it is neither read nor replaced at close.
        log(QStringLiteral("Couldn't open config file."));
        qWarning().noquote() << QStringLiteral("config is not a regular file; settings will not be written");
        m_settingsWritable = false;
        m_settings.insert(kCurentFile, kDefaultShowFile);
        return;
    }
    if (!info.exists() || !safefile::readRegularFile(kSettingsFile, &content, &error)) {
        if (info.exists())
            setSettingsAside(error);
        log(QStringLiteral("Couldn't open config file."));
        m_settings.insert(kCurentFile, kDefaultShowFile);
        return;
    }
    if (!showdoc::parseObject(content, &m_settings)) {
        // One syntax error must not cost the operator every other setting: the file is kept aside before the
        // fresh one is written at close.
        setSettingsAside(QStringLiteral("not a JSON object"));
        m_settings = QJsonObject();
    }
    if (!m_settings.contains(kCurentFile))
        m_settings.insert(kCurentFile, kDefaultShowFile);
    if (!m_settings.contains(kUseNetwork))
        m_settings.insert(kUseNetwork, QStringLiteral("0"));
    if (m_settings.contains(kFormes)) {
        log(QStringLiteral("Formes :"));
        m_simulation->setShapes(m_settings.value(kFormes).toArray());
    }
    // The LED server the simulation streams its frames to ("HOST[:PORT]"); the link keeps reconnecting.
    m_simulation->setLedServer(
        m_settings.value(QStringLiteral("ledServer")).toString(QStringLiteral("127.0.0.1:7890")));
}

void MainWindow::setSettingsAside(const QString &reason)
{
    // "config.damaged", or the first free "config.damaged.N": an older damaged copy is never overwritten.
    QString aside = kSettingsFile + QStringLiteral(".damaged");
    for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = kSettingsFile + QStringLiteral(".damaged.") + QString::number(n);
    if (QFile::rename(kSettingsFile, aside)) {
        const QString text = tr("Fichier config illisible, mis de côté sous %1").arg(aside);
        qWarning().noquote() << QStringLiteral("Damaged config file (%1) kept as %2").arg(reason, aside);
        ui->statusBar->showMessage(text, 10000);
    } else {
        // It could not be moved: better to keep the old file than to write over it.
        qWarning().noquote() << QStringLiteral("Damaged config file (%1) could not be kept aside; it will not be "
                                               "overwritten").arg(reason);
        m_settingsWritable = false;
    }
}

void MainWindow::writeSettings()
{
    QString error;
    if (!m_settingsWritable || !safefile::writeAtomically(kSettingsFile, showdoc::fileBytes(m_settings), &error)) {
        qWarning("Couldn't Write config file.");
        if (!error.isEmpty())
            qWarning().noquote() << error;
    }
}

void MainWindow::startNetwork()
{
    // Only the text "0" (or a value that is not text at all) keeps the network off.
    const QJsonValue flag = m_settings.value(kUseNetwork);
    m_useNetwork = flag.isString() && flag.toString() != QLatin1String("0");
    if (!m_useNetwork)
        return;
    m_network = new NetworkTransport(NetworkSettings::fromSettings(m_settings), this);
    if (!m_network->start())
        qWarning().noquote() << QStringLiteral("UDP bind failed on port %1").arg(m_network->settings().replyPort);
    connect(m_network, &NetworkTransport::scanReplyReceived, this, &MainWindow::addNetworkCard);
    connect(m_network, &NetworkTransport::scanReplyLimitReached, this, &MainWindow::showNetworkCardLimit);
    ui->statusBar->showMessage(QStringLiteral("Network On"));
}

void MainWindow::udpReceiverPendingDatagrams()
{
    if (m_network)
        m_network->udpReceiverPendingDatagrams();
}

QHostAddress MainWindow::groupAddress() const
{
    return m_network ? m_network->groupAddress() : NetworkSettings().groups[0];
}

quint16 MainWindow::groupPort() const
{
    return m_network ? m_network->settings().groupPort : NetworkSettings::kGroupPort;
}

void MainWindow::startDmxOutput()
{
    // The interface named by "dmxWidget": "ftdi" (also when absent), "tcp:HOST:PORT" or "none".
    QString error;
    const QString widget = m_settings.value(QStringLiteral("dmxWidget")).toString(QStringLiteral("ftdi"));
    m_dmxOutput = new DmxOutput(createFtdiPort(widget, &error), m_rdm, this);
    if (!error.isEmpty())
        qWarning().noquote() << error;
    connect(m_dmxOutput, &DmxOutput::statusIconChanged, this,
            [this](const QString &resource) { ui->usbStateLabel->setPixmap(QPixmap(resource)); });
    connect(m_dmxOutput, &DmxOutput::intervalChangeRequested, m_dmxTimer,
            [this](int ms) { m_dmxTimer->setInterval(ms); });

    DmxOutputHooks hooks;
    hooks.cardScanStep = [this] { cardScanStep(); };
    hooks.sendNetwork = [this](const QByteArray &dmxFrame) {
        if (m_network)
            m_network->sendDmxFrame(dmxFrame);
    };
    hooks.serialLinkOpen = [this] { return m_usb->isOpen(); };
    hooks.serialSendDmx = [this](const QByteArray &universe) { m_usb->sendDmx(universe); };
    hooks.openSerialLink = [this] { m_usb->startOpenLink(); };
    m_dmxOutput->setHooks(std::move(hooks));
}

bool MainWindow::openDmxWidget()
{
    return m_dmxOutput->openDmxWidget();
}

void MainWindow::timerfunc()
{
    // The card page (index 2 and above) owns the line: no frame goes out while it shows. The network input and
    // outputs run first: while a source drives the universe, the cards get what it sends.
    m_dmxOutput->tick(dmxNetworkStep(), ui->tabWidget->currentIndex() >= 2);
}

// ---- Show document ------------------------------------------------------------------------------------------

void MainWindow::json2Panel(int index)
{
    m_currentListObject = m_lists.at(index).toObject();
    const QJsonArray memories = m_currentListObject.value(QStringLiteral("Memoires")).toArray();
    const QString name = m_currentListObject.value(QStringLiteral("Liste")).toString();
    log(QStringLiteral("json2Panel ") + name);
    ui->listeNameLineEdit->setText(name);

    const int count = memories.size();
    for (int k = 0; k < count; ++k) {
        const showdoc::MemoryRow row = showdoc::memoryToRow(memories.at(k));
        if (k < m_memoryTable->rowCount()) {
            tablecells::cell(m_memoryTable, k, kaltoTableWidget::NomColumn)->setText(row.nom);
            tablecells::cell(m_memoryTable, k, kaltoTableWidget::TpsColumn)->setText(row.tps);
            QTableWidgetItem *values = tablecells::cell(m_memoryTable, k, kaltoTableWidget::DmxColumn);
            values->setText(row.dmx);
            values->setFlags(values->flags() & ~Qt::ItemIsEditable);
        } else {
            m_memoryTable->insertRow(k);
            m_memoryTable->setItem(k, kaltoTableWidget::NomColumn, new QTableWidgetItem(row.nom));
            m_memoryTable->setItem(k, kaltoTableWidget::TpsColumn, new QTableWidgetItem(row.tps));
            auto *values = new QTableWidgetItem(row.dmx);
            values->setFlags(values->flags() & ~Qt::ItemIsEditable);
            m_memoryTable->setItem(k, kaltoTableWidget::DmxColumn, values);
        }
    }
    while (m_memoryTable->rowCount() > count)
        m_memoryTable->removeRow(m_memoryTable->rowCount() - 1);
}

void MainWindow::storeCurrentList(int index)
{
    if (index < 0)
        return;
    // A list that exists only in the table (a show without lists) gets its place in the array here.
    while (m_lists.size() <= index)
        m_lists.append(QJsonObject{{QStringLiteral("Liste"), QString::number(m_lists.size() + 1)}});

    m_currentListObject = m_lists.at(index).toObject();
    m_currentListObject.insert(QStringLiteral("Liste"), ui->listeNameLineEdit->text());
    QJsonArray memories;
    for (int row = 0; row < m_memoryTable->rowCount(); ++row) {
        memories.append(showdoc::rowToMemory({tablecells::text(m_memoryTable, row, kaltoTableWidget::NomColumn),
                                              tablecells::text(m_memoryTable, row, kaltoTableWidget::TpsColumn),
                                              tablecells::text(m_memoryTable, row, kaltoTableWidget::DmxColumn)}));
    }
    m_currentListObject.insert(QStringLiteral("Memoires"), memories);
    m_lists.replace(index, m_currentListObject);
    m_root.insert(QStringLiteral("listes"), m_lists);
}

void MainWindow::addScreenToJSON()
{
    storeCurrentList(ui->listeSpinBox->value() - 1);
    showdoc::writeViewKeys(m_root, m_simulation->params);
    showdoc::writeWindowSizeAndHelpOffset(m_root, m_simulation->size(), m_helpTool->offset());
}

void MainWindow::loadShow(QString &fileName)
{
    QByteArray content;
    bool useDefault = fileName.isEmpty();
    QJsonObject root;
    if (!useDefault) {
        // Only a regular file of sane size whose content is a JSON object is a show. Anything else (a damaged
        // file, a FIFO, a device) is refused like a file that cannot be opened, so it never becomes the save
        // target and the show on screen is not saved over what is left of it.
        QString error;
        if (!safefile::readRegularFile(fileName, &content, &error) || !showdoc::parseObject(content, &root)) {
            if (!error.isEmpty())
                qWarning().noquote() << error;
            QString text = tr("Erreur à l'ouverture du fichier : ");
            // The established English wording ("Error opening file") ends without a separator before the name.
            if (!text.endsWith(QLatin1Char(' ')))
                text += QStringLiteral(": ");
            m_prompts->message(nullptr, text + fileName);
            useDefault = true;
            fileName.clear();
        }
    }
    if (useDefault) {
        QFile file(showdoc::kDefaultShow);
        if (file.open(QIODevice::ReadOnly))
            root = showdoc::parseRoot(file.readAll());
        refreshEffectDescription();
    }

    m_root = root;
    m_settings.insert(kCurentFile, fileName);

    const QString shown = showdoc::shortenPath(fileName);
    log(QStringLiteral("Title : ") + shown);
    setWindowTitle(showdoc::loadedTitle(fileName));

    if (m_root.contains(showdoc::kVersionKey)) {
        log(QStringLiteral("Fichier sauvegarde Version ") + m_root.value(showdoc::kVersionKey).toString());
        m_lists = m_root.value(QStringLiteral("listes")).toArray();
        log(QStringLiteral("Nombre de Listes ") + QString::number(m_lists.size()));
    }

    {
        // Setting the range must not run the list switch: it would store the old table into the new show.
        const QSignalBlocker blocker(ui->listeSpinBox);
        ui->listeSpinBox->setMaximum(qMax(1, m_lists.size()));
        ui->listeSpinBox->setValue(1);
    }
    m_currentList = 0;
    json2Panel(0);

    if (m_root.value(showdoc::kVersionKey).toString() == showdoc::kVersion) {
        log(QStringLiteral("Version V0.3"));
        showdoc::readViewKeys(m_root, m_simulation->params);
        QSize windowSize;
        if (showdoc::readWindowSize(m_root, windowSize)) {
            // Every simulation frame is as large as the window: never larger than the screens can show.
            if (const QScreen *screen = QGuiApplication::primaryScreen())
                windowSize = windowSize.boundedTo(screen->availableVirtualSize());
            m_simulation->resize(windowSize);
        }
        QPoint offset;
        if (showdoc::readHelpToolOffset(m_root, offset))
            m_helpTool->setOffset(offset);
    }
    m_simulation->applyParameters();
    // Another show: the steps of the previous one mean nothing to it, and it is what its file holds.
    m_undoStack->clear();
}

bool MainWindow::saveShow()
{
    const QString fileName = currentFile();
    QString error;
    if (!fileName.isEmpty() && safefile::writeAtomically(fileName, showdoc::fileBytes(m_root), &error)) {
        m_undoStack->setClean();
        return true;
    }
    qWarning("Couldn't open save file.");
    if (!error.isEmpty())
        qWarning().noquote() << error;
    return false;
}

void MainWindow::on_actionSave_triggered()
{
    commitPendingEdits();
    if (currentFile().isEmpty()) {
        const QString name = showdoc::withDefaultSuffix(
            m_prompts->saveFileName(this, tr("Enregistrer sous"), QDir::currentPath(), showdoc::kFileFilter),
            kShowSuffix);
        if (!name.isEmpty()) {
            m_settings.insert(kCurentFile, name);
            setWindowTitle(showdoc::savedTitle(name));
        }
    }
    addScreenToJSON();
    saveShow();
}

void MainWindow::on_actionSaveAs_triggered()
{
    const QString name = showdoc::withDefaultSuffix(
        m_prompts->saveFileName(this, tr("Enregistrer sous"), QDir::currentPath(), showdoc::kFileFilter),
        kShowSuffix);
    if (name.isEmpty())
        return;
    m_settings.insert(kCurentFile, name);
    on_actionSave_triggered();
    setWindowTitle(showdoc::savedTitle(name));
}

void MainWindow::on_actionNouveau_triggered()
{
    QString none;
    loadShow(none);
    fillMemoriesCombo();
}

void MainWindow::on_actionOuvrir_triggered()
{
    QString name = m_prompts->openFileName(this, tr("Open File"), QDir::currentPath(), showdoc::kFileFilter);
    if (name.isEmpty())
        return;
    loadShow(name);
    fillMemoriesCombo();
}

void MainWindow::fillMemoriesCombo()
{
    ui->memoiresComboBox->blockSignals(true);
    ui->memoiresComboBox->clear();
    for (int row = 0; row < m_memoryTable->rowCount(); ++row)
        ui->memoiresComboBox->addItem(tablecells::text(m_memoryTable, row, kaltoTableWidget::NomColumn));
    ui->memoiresComboBox->blockSignals(false);
    on_memoiresComboBox_currentIndexChanged(0);
}

void MainWindow::refreshCombo(int lineNumber)
{
    fillMemoriesCombo();
    ui->memoiresComboBox->setCurrentIndex(lineNumber);
}

void MainWindow::on_memoiresComboBox_currentIndexChanged(int index)
{
    if (index < 0 || index >= m_memoryTable->rowCount())
        return;
    const QStringList parts = tablecells::text(m_memoryTable, index, kaltoTableWidget::DmxColumn).split(QLatin1Char(','));
    for (int i = 0; i < showdoc::kChannels && i < parts.size(); ++i)
        setPotar(i, showdoc::dmxValue(parts.at(i)));
    m_memoryTable->selectRow(index);
}

void MainWindow::on_newListPushButton_clicked()
{
    if (m_lists.size() >= showdoc::kMaxLists)
        return;
    commitPendingEdits();
    storeCurrentList(m_currentList);
    if (m_lists.size() >= showdoc::kMaxLists)
        return;
    // The new list holds one memory "Init", all zeros, with the duration of the shown list's first memory.
    const QString duration = m_memoryTable->rowCount() > 0
                                 ? tablecells::text(m_memoryTable, 0, kaltoTableWidget::TpsColumn)
                                 : kNewMemoryDuration;
    const int count = m_lists.size() + 1;
    const QJsonObject list{
        {QStringLiteral("Liste"), QString::number(count)},
        {QStringLiteral("Memoires"), QJsonArray{showdoc::rowToMemory({QStringLiteral("Init"), duration, kZeroValues})}}};
    m_undoStack->push(new showcmd::ListCommand(this, showcmd::Step::NewList, false, count - 1, list, m_currentList));
    for (int i = 0; i < showdoc::kChannels; ++i)
        setPotar(i, 0);
    log(QStringLiteral("CurrentListe = ") + QString::number(m_currentList));
}

void MainWindow::on_delListPushButton_clicked()
{
    if (ui->listeSpinBox->maximum() <= 1 || m_lists.size() <= 1)
        return;
    commitPendingEdits();
    storeCurrentList(m_currentList);
    if (m_currentList < 0 || m_currentList >= m_lists.size())
        return;
    // The list now at the same place is shown, or the new last one.
    m_undoStack->push(new showcmd::ListCommand(this, showcmd::Step::DeleteList, true, m_currentList,
                                               m_lists.at(m_currentList).toObject(), m_currentList));
}

void MainWindow::on_listeSpinBox_valueChanged(int value)
{
    commitPendingEdits();
    storeCurrentList(m_currentList);
    m_currentList = value - 1;
    log(QStringLiteral("Load L") + QString::number(m_currentList));
    json2Panel(m_currentList);
    fillMemoriesCombo();
    m_memoryTable->selectRow(0);
}

void MainWindow::on_listeNameLineEdit_editingFinished()
{
    if (!m_undoStack)
        return;
    const QString name = ui->listeNameLineEdit->text();
    const QString stored = m_lists.at(m_currentList).toObject().value(QStringLiteral("Liste")).toString();
    if (name != stored)
        m_undoStack->push(new showcmd::RenameListCommand(this, m_currentList, stored, name));
}

// ---- Show edits and their history ---------------------------------------------------------------------------

int MainWindow::dirtyFlag() const
{
    return m_undoStack->isClean() ? 0 : 1;
}

void MainWindow::setDirtyFlag(int dirty)
{
    if (dirty > 0)
        m_undoStack->resetClean();
    else
        m_undoStack->setClean();
}

QVector<showdoc::MemoryRow> MainWindow::memoryRows() const
{
    return m_memoryTable->memoryRows();
}

void MainWindow::buildEditMenu()
{
    m_undoStack = new QUndoStack(this);
    m_undoStack->setObjectName(QStringLiteral("undoStack"));
    m_undoStack->setUndoLimit(showcmd::kUndoLimit);

    m_editMenu = new QMenu(ui->menuBar);
    m_editMenu->setObjectName(QStringLiteral("menuEdition"));
    ui->menuBar->insertMenu(ui->menuLangue->menuAction(), m_editMenu);
    m_undoAction = m_editMenu->addAction(QIcon(), QString(), this, &MainWindow::undoStep);
    m_undoAction->setObjectName(QStringLiteral("actionAnnuler"));
    m_undoAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Z));
    m_redoAction = m_editMenu->addAction(QIcon(), QString(), this, &MainWindow::redoStep);
    m_redoAction->setObjectName(QStringLiteral("actionRetablir"));
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z), QKeySequence(Qt::CTRL + Qt::Key_Y)});
    m_undoAction->setEnabled(false);
    m_redoAction->setEnabled(false);
    connect(m_undoStack, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(m_undoStack, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
    connect(m_undoStack, &QUndoStack::undoTextChanged, this, &MainWindow::retranslateEditMenu);
    connect(m_undoStack, &QUndoStack::redoTextChanged, this, &MainWindow::retranslateEditMenu);
    retranslateEditMenu();
}

void MainWindow::retranslateEditMenu()
{
    m_editMenu->setTitle(tr("Édition"));
    const QString undo = m_undoStack->undoText();
    const QString redo = m_undoStack->redoText();
    m_undoAction->setText(undo.isEmpty() ? tr("Annuler") : tr("Annuler : %1").arg(undo));
    m_redoAction->setText(redo.isEmpty() ? tr("Rétablir") : tr("Rétablir : %1").arg(redo));
}

void MainWindow::undoStep()
{
    commitPendingEdits();
    m_undoStack->undo();
}

void MainWindow::redoStep()
{
    commitPendingEdits();
    m_undoStack->redo();
}

void MainWindow::recordMemories(showcmd::Step step, const QVector<showdoc::MemoryRow> &before, int focus)
{
    if (auto *command = showcmd::MemoriesCommand::fromRows(this, step, m_currentList, before, memoryRows(), focus, true))
        m_undoStack->push(command);
}

void MainWindow::commitPendingEdits()
{
    m_memoryTable->commitOpenEditor();
    on_listeNameLineEdit_editingFinished();
}

void MainWindow::showList(int list)
{
    if (list < 0 || list == m_currentList)
        return;
    storeCurrentList(m_currentList);
    m_currentList = list;
    {
        const QSignalBlocker blocker(ui->listeSpinBox);
        ui->listeSpinBox->setMaximum(qMax(1, m_lists.size()));
        ui->listeSpinBox->setValue(list + 1);
    }
    log(QStringLiteral("Load L") + QString::number(m_currentList));
    json2Panel(list);
    // As after choosing the list: the combo box lists its memories, the first one on the panel.
    fillMemoriesCombo();
    m_memoryTable->selectRow(0);
}

void MainWindow::replaceMemories(int list, int first, int count, const QVector<showdoc::MemoryRow> &rows)
{
    showList(list);
    const int rowCount = m_memoryTable->rowCount();
    first = qBound(0, first, rowCount);
    count = qBound(0, count, rowCount - first);
    const int kept = qMin(count, rows.size());
    for (int i = 0; i < kept; ++i) {
        const showdoc::MemoryRow &row = rows.at(i);
        tablecells::cell(m_memoryTable, first + i, kaltoTableWidget::NomColumn)->setText(row.nom);
        tablecells::cell(m_memoryTable, first + i, kaltoTableWidget::TpsColumn)->setText(row.tps);
        QTableWidgetItem *values = tablecells::cell(m_memoryTable, first + i, kaltoTableWidget::DmxColumn);
        values->setText(row.dmx);
        values->setFlags(values->flags() & ~Qt::ItemIsEditable);
    }
    for (int i = kept; i < count; ++i)
        m_memoryTable->removeRow(first + kept);
    for (int i = kept; i < rows.size(); ++i)
        m_memoryTable->insertMemory(first + i, rows.at(i).nom, rows.at(i).tps, rows.at(i).dmx);
}

void MainWindow::revealMemory(int list, int row)
{
    showList(list);
    {
        const QSignalBlocker blocker(ui->memoiresComboBox);
        ui->memoiresComboBox->clear();
        for (int r = 0; r < m_memoryTable->rowCount(); ++r)
            ui->memoiresComboBox->addItem(tablecells::text(m_memoryTable, r, kaltoTableWidget::NomColumn));
    }
    if (m_memoryTable->rowCount() == 0)
        return;
    row = qBound(0, row, m_memoryTable->rowCount() - 1);
    {
        const QSignalBlocker blocker(ui->memoiresComboBox);
        ui->memoiresComboBox->setCurrentIndex(row);
    }
    // The panel, the universe and so the simulation show the memory, as after a choice in the combo box.
    on_memoiresComboBox_currentIndexChanged(row);
    m_memoryTable->scrollToItem(m_memoryTable->item(row, kaltoTableWidget::NomColumn));
}

void MainWindow::setListName(int list, const QString &name)
{
    showList(list);
    // A show read without lists gets its first list in the array here, so the name has a place.
    if (list >= m_lists.size())
        storeCurrentList(list);
    ui->listeNameLineEdit->setText(name);
    QJsonObject content = m_lists.at(list).toObject();
    content.insert(QStringLiteral("Liste"), name);
    m_lists.replace(list, content);
    m_root.insert(QStringLiteral("listes"), m_lists);
}

void MainWindow::insertList(int index, const QJsonObject &content)
{
    storeCurrentList(m_currentList);
    index = qBound(0, index, int(m_lists.size()));
    m_lists.insert(index, content);
    m_root.insert(QStringLiteral("listes"), m_lists);
    m_currentList = index;
    {
        const QSignalBlocker blocker(ui->listeSpinBox);
        ui->listeSpinBox->setMaximum(m_lists.size());
        ui->listeSpinBox->setValue(index + 1);
    }
    json2Panel(index);
    fillMemoriesCombo();
}

void MainWindow::removeList(int index, int shown)
{
    storeCurrentList(m_currentList);
    if (index < 0 || index >= m_lists.size() || m_lists.size() <= 1)
        return;
    m_lists.removeAt(index);
    m_root.insert(QStringLiteral("listes"), m_lists);
    m_currentList = qBound(0, shown, int(m_lists.size()) - 1);
    {
        // The spin box only follows; the list already stored must not be stored over another.
        const QSignalBlocker blocker(ui->listeSpinBox);
        ui->listeSpinBox->setMaximum(m_lists.size());
        ui->listeSpinBox->setValue(m_currentList + 1);
    }
    json2Panel(m_currentList);
    fillMemoriesCombo();
}

// ---- Windows, keys, language, close -------------------------------------------------------------------------

void MainWindow::on_actionViewSimulation_triggered()
{
    m_simulation->show();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_G:
        m_graphicDialog->show();
        break;
    case Qt::Key_E:
        m_configDialog->show();
        break;
    case Qt::Key_Q:
        m_qmlConfig->show();
        break;
    case Qt::Key_I:
        ui->actionEnvoi_Image->setVisible(true);
        break;
    case Qt::Key_C:
        clipboardCopyKey();
        break;
    case Qt::Key_V:
        clipboardPasteKey();
        break;
    default:
        break;
    }
}

bool MainWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Move:
    case QEvent::Hide:
        forwardToHelpTool(event);
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void MainWindow::retranslateAll()
{
    const QString title = windowTitle();
    ui->retranslateUi(this);
    retranslateCardTable();
    retranslateChannelPanel();
    m_memoryTable->retranslate();
    showcmd::retranslateSteps(m_undoStack);
    retranslateEditMenu();
    retranslateDmxNetwork();
    m_helpDialog->setEnglish(m_translatorInstalled);
    m_simulation->retranslate();
    m_configDialog->retranslate();
    m_qmlConfig->retranslate();
    // The modulation dialog follows language changes by itself; told now, it does not wait for the event loop.
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(m_graphicDialog, &languageChange);
    setWindowTitle(title);
}

void MainWindow::applyLanguage(bool english)
{
    if (english) {
        if (!m_translatorInstalled && m_translator.load(QStringLiteral(":/text/Dmx2Kalto_en")))
            m_translatorInstalled = QCoreApplication::installTranslator(&m_translator);
    } else if (m_translatorInstalled) {
        QCoreApplication::removeTranslator(&m_translator);
        m_translatorInstalled = false;
    }
    ui->actionAnglais->setChecked(m_translatorInstalled);
    ui->actionFran_ais->setChecked(!m_translatorInstalled);
    retranslateAll();
    m_effectTable = m_configResource.value(m_translatorInstalled ? QStringLiteral("effets_en") : QStringLiteral("effets"))
                        .toArray();
}

void MainWindow::on_actionAnglais_triggered()
{
    applyLanguage(true);
    m_settings.insert(kLanguage, QStringLiteral("en"));
}

void MainWindow::on_actionFran_ais_triggered()
{
    applyLanguage(false);
    m_settings.insert(kLanguage, QStringLiteral("fr"));
}

void MainWindow::closeSecondaryWindows()
{
    m_helpTool->close();
    m_simulation->close();
    m_helpDialog->close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A name still being typed or a cell still being edited is part of what closing would lose.
    commitPendingEdits();
    if (dirtyFlag() > 0) {
        const QMessageBox::StandardButton answer =
            m_prompts->ask(this, tr("Données modifiées."), tr("Voulez vous enregistrer les modifications?"),
                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Save) {
            on_actionSave_triggered();
            // A show that could not be written stays on screen rather than being lost.
            if (dirtyFlag() > 0) {
                event->ignore();
            } else {
                closeSecondaryWindows();
                event->accept();
            }
        } else if (answer == QMessageBox::Discard) {
            closeSecondaryWindows();
            event->accept();
        } else {
            event->ignore();
        }
    } else {
        log(QStringLiteral("remind = 0"));
        closeSecondaryWindows();
        event->accept();
    }
    writeSettings();
}
