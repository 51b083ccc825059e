#include "qmlconfig.h"
#include "pagewriter.h"
#include "ui_qmlconfig.h"

#include "cardform.h"
#include "cardhistory.h"
#include "cardrecord.h"
#include "cardtransfer.h"
#include "configrecord.h"
#include "formula.h"
#include "prompts.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "safefile.h"
#include "usbcomm.h"
#include "waits.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QStatusBar>

#include <algorithm>

using namespace configrecord;

namespace {

const QString kChunkGreen = QStringLiteral("QProgressBar::chunk{background-color:green}");
const QString kChunkRed = QStringLiteral("QProgressBar::chunk{background-color:red}");
const QUrl kPanelSource(QStringLiteral("qrc:/qml/qml/QZR8sConf.qml"));

constexpr quint64 kInitialUid = (quint64(0x0702) << 32) | 1;
constexpr int kReadProgressMax = 10;
constexpr int kResetWaitMs = 2000;
constexpr int kSerialWriteWaitMs = 200;
constexpr int kSerialAckCountdown = 50;
constexpr int kSerialModel = modele_AMBREL_DMXIN;
constexpr int kLineTestLines = 8;
// The formula test's machine number and line.
constexpr int kFormulaM = 2;
constexpr int kFormulaL = 3;
// Configuration files: far above any record a card holds, far below what would hurt.
constexpr qint64 kMaxConfigFile = 4 * 1024 * 1024;

void debugLine(const QString &text)
{
    qDebug().noquote() << text;
}

quint16 clamp16(int value)
{
    return quint16(std::clamp(value, 0, 0xFFFF));
}

using pagewriter::setParameter;

// The panel needs a scene graph. Without OpenGL (headless servers, the offscreen platform) Qt Quick would abort
// when the panel is first drawn, so it is drawn in software there. Decided once, before the first Quick window.
void chooseSceneGraphBackend()
{
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !QQuickWindow::sceneGraphBackend().isEmpty())
        return;
    const QString platform = QGuiApplication::platformName();
    bool software = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (!software) {
        QOpenGLContext probe;
        software = !probe.create();
    }
    if (software)
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

} // namespace

QmlConfig::QmlConfig(QWidget *parent)
    : QDialog(parent)
    , m_uid(kInitialUid)
{
    chooseSceneGraphBackend();
    ui = std::make_unique<Ui::QmlConfig>();
    ui->setupUi(this);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    ui->statusLayout->insertWidget(0, m_statusBar, 1);
    connect(m_statusBar, &QStatusBar::messageChanged, this, &QmlConfig::statusBarMessage);
    ui->progressBar->setValue(0);
    // The panel calls back through "rootCpp"; it is known before the panel is built.
    ui->quickWidget->rootContext()->setContextProperty(QStringLiteral("rootCpp"), this);
    // Nothing to write until a read succeeded or a file was loaded.
    ui->writeConfigPushButton->setEnabled(false);
    updateTitle();
}

QmlConfig::~QmlConfig()
{
    // The panel goes first: its bindings reach this dialog through "rootCpp" and must not see it half destroyed.
    if (m_panelLoaded) {
        ui->quickWidget->setSource(QUrl());
        // Drawn in software, Qt Quick frees the textures of the pictures just destroyed (they are not cached) only
        // when it draws again; without that last frame they would outlive the view.
        if (QQuickWindow::sceneGraphBackend() == QLatin1String("software"))
            ui->quickWidget->grabFramebuffer();
    }
    delete ui->quickWidget;
    ui->quickWidget = nullptr;
}

Prompts *QmlConfig::prompts()
{
    if (m_prompts)
        return m_prompts;
    if (!m_ownPrompts)
        m_ownPrompts = std::make_unique<QtPrompts>();
    return m_ownPrompts.get();
}

void QmlConfig::retranslate()
{
    ui->retranslateUi(this);
    updateTitle();
    // The panel's texts are bindings over qsTr(): the engine evaluates them again with the new translator.
    if (ui->quickWidget && ui->quickWidget->engine())
        ui->quickWidget->engine()->retranslate();
}

void QmlConfig::setTitleSuffix(const QString &suffix)
{
    m_titleSuffix = suffix;
    updateTitle();
}

// "Configuration : from Card — 7a7000000042 Tessa": the card the dialog acts on is always named.
void QmlConfig::updateTitle()
{
    QString card;
    if (m_uidGiven)
        card = QStringLiteral(" — ") + uidText(m_uid);
    if (m_uidGiven && !m_cardLabel.isEmpty())
        card += QLatin1Char(' ') + m_cardLabel;
    setWindowTitle(tr("Configuration") + m_titleSuffix + card);
}

void QmlConfig::setCardLabel(const QString &label)
{
    m_cardLabel = label;
    updateTitle();
}

void QmlConfig::clearRecord()
{
    m_source = Source::None;
    m_cardText.clear();
    m_loadAfterRead.clear();
    m_fileName.clear();
    ui->writeConfigPushButton->setEnabled(false);
    QQuickItem *root = m_panelLoaded ? rootItem() : nullptr; // a panel not built yet is empty anyway
    if (root)
        QMetaObject::invokeMethod(root, "clearConfig");
    m_titleSuffix.clear();
    updateTitle();
}

// The panel is built the first time it is needed, so a program that never opens this dialog pays nothing for it.
void QmlConfig::loadPanel()
{
    if (m_panelLoaded)
        return;
    m_panelLoaded = true;
    ui->quickWidget->setSource(kPanelSource);
    if (ui->quickWidget->status() != QQuickWidget::Ready) {
        for (const QQmlError &error : ui->quickWidget->errors())
            qWarning().noquote() << error.toString();
    }
}

QQuickItem *QmlConfig::rootItem()
{
    loadPanel();
    return ui->quickWidget->rootObject();
}

QQuickWidget *QmlConfig::quickWidget() const
{
    return ui->quickWidget;
}

void QmlConfig::showEvent(QShowEvent *event)
{
    loadPanel();
    QDialog::showEvent(event);
}

void QmlConfig::setUid(quint64 uid)
{
    if (uid != m_uid) {
        // Another card: what the panel shows belongs to the previous one and must never be sent to this one.
        m_uid = uid;
        m_cardLabel.clear();
        clearRecord();
    }
    m_uid = uid;
    m_uidGiven = true;
    debugLine(QStringLiteral("UID = %1").arg(uidText(uid)));
    updateTitle();
}

void QmlConfig::setModele(int code)
{
    debugLine(QStringLiteral("set Modele : %1").arg(code));
    modelCode = code & 0xFF;
}

void QmlConfig::setVersion(const QString &text)
{
    // The serial card answers "qzrAmbrel 1.0.0": the narrow field shows the version, the tooltip the whole text.
    const QString trimmed = text.trimmed();
    const int space = trimmed.lastIndexOf(QLatin1Char(' '));
    ui->versionLineEdit->setText(space >= 0 ? trimmed.mid(space + 1) : trimmed);
    ui->versionLineEdit->setToolTip(trimmed);
}

bool QmlConfig::serialOpen() const
{
    return m_serialCard && m_link && m_link->isOpen();
}

void QmlConfig::setSerialCard(bool serial)
{
    m_serialCard = serial;
    // What the serial card sends never reaches a panel opened for another card.
    if (!serial && m_link)
        disconnect(m_link, nullptr, this, nullptr);
}

bool QmlConfig::serialCardAbsent()
{
    if (!m_serialCard || serialOpen())
        return false;
    showFailure(tr("Carte USB absente : vérifier son câble USB"), 2);
    return true;
}

void QmlConfig::connectSerial()
{
    if (!m_link || !m_serialCard)
        return;
    connect(m_link, &usbComm::configReceived, this, &QmlConfig::configReceived, Qt::UniqueConnection);
    connect(m_link, &usbComm::ackWriteConfig, this, &QmlConfig::writeConfigAck, Qt::UniqueConnection);
    connect(m_link, &usbComm::readFailed, this, &QmlConfig::serialReadFailed, Qt::UniqueConnection);
}

void QmlConfig::serialReadFailed()
{
    // A broken frame from the serial card: the panel keeps what it shows and says the read failed.
    showFailure(tr("Trame série incomplète : relire la configuration"), kReadProgressMax);
}

QString QmlConfig::jsonConfig()
{
    QQuickItem *root = rootItem();
    return root ? root->property("jsonConfig").toString() : QString();
}

bool QmlConfig::loadConfig(const QByteArray &json)
{
    // Only a JSON object is a record: anything else leaves the panel and its record as they are.
    bool notObject = false;
    if (!parseRecordText(json, nullptr, &notObject)) {
        debugLine(notObject ? QStringLiteral("Document is not an object") : QStringLiteral("Invalid JSON...\n"));
        return false;
    }
    QQuickItem *root = rootItem();
    if (!root)
        return false;
    root->setProperty("jsonConfig", QString::fromUtf8(json));
    QMetaObject::invokeMethod(root, "setConfig");
    m_source = Source::Loaded;
    ui->writeConfigPushButton->setEnabled(true);
    return true;
}

void QmlConfig::recordArrived(const QByteArray &text)
{
    if (!loadConfig(text)) {
        m_loadAfterRead.clear();
        showFailure(tr("Configuration illisible"), kReadProgressMax);
        return;
    }
    m_source = Source::Card;
    m_recordUid = m_uid;
    m_cardText = text;
    if (!m_loadAfterRead.isEmpty()) {
        const QByteArray json = m_loadAfterRead;
        m_loadAfterRead.clear();
        if (loadConfig(json))
            emit loadedAfterRead();
    }
}

void QmlConfig::loadAfterRead(const QByteArray &json)
{
    m_loadAfterRead = json;
    readConfig();
}

// ---------------------------------------------------------------- reading

void QmlConfig::on_readConfigPushButton_clicked()
{
    readConfig();
}

void QmlConfig::readConfig()
{
    if (serialCardAbsent())
        return;
    if (serialOpen()) {
        connectSerial();
        m_link->requestConfig();
        debugLine(QStringLiteral("qmlConfig : read Config from USB"));
    } else {
        readOverRdm();
    }
    setTitleSuffix(QStringLiteral(" : from Card"));
}

void QmlConfig::readOverRdm()
{
    m_statusBar->showMessage(tr("Lecture Config"), 100);
    QProgressBar *bar = ui->progressBar;
    bar->setStyleSheet(kChunkGreen);
    bar->setMaximum(kReadProgressMax);
    bar->setValue(1);

    ImageRead read;
    if (m_rdm) {
        read = readCardImage(*m_rdm, m_uid, kPanelReadArea, [bar](int page, int length) {
            bar->setValue(std::min((length + kImageHeaderSize) / cardtransfer::kPageData + page + 2, bar->maximum()));
        });
    }
    if (read.area.isEmpty()) {
        bar->setStyleSheet(kChunkRed);
        bar->setValue(kReadProgressMax);
        m_statusBar->showMessage(tr("Init Carte : Pas de réponse"), 3000);
    }
    debugLine(QStringLiteral("qmlConfig : fileSize = %1").arg(read.length));
    const QString text = QString::fromLocal8Bit(read.text);
    debugLine(QStringLiteral("recu JSON config : %1").arg(text));
    if (read.area.isEmpty()) {
        m_loadAfterRead.clear();
        return; // no answer, shown above; a dialog opened for this card stays empty
    }
    // A record cut short (the card stopped answering) does not parse, or would be a lie if it did.
    if (read.length > 0 && read.area.size() < read.length + kImageHeaderSize) {
        m_loadAfterRead.clear();
        showFailure(tr("Configuration incomplète"), kReadProgressMax);
        return;
    }
    recordArrived(text.toUtf8());
}

void QmlConfig::configReceived(const QByteArray &data)
{
    recordArrived(data);
}

// ---------------------------------------------------------------- writing

void QmlConfig::showFailure(const QString &text, int maximum)
{
    ui->progressBar->setStyleSheet(kChunkRed);
    ui->progressBar->setMaximum(maximum);
    ui->progressBar->setValue(maximum);
    m_statusBar->showMessage(text, 3000);
}

void QmlConfig::on_writeConfigPushButton_clicked()
{
    QQuickItem *root = rootItem();
    const int m = root ? root->property("modeleValue").toInt() : 0;
    if (serialCardAbsent())
        return;
    const bool serial = serialOpen();
    if (serial)
        modelCode = kSerialModel;
    qDebug() << "Modele qml :" << m << "  RDM/USB :" << modelCode;
    if (m != modelCode) {
        showFailure(tr("Configuration non destinée à cette carte"), 2);
        return;
    }
    const QByteArray bytes = jsonConfig().toUtf8();
    if (bytes.isEmpty() || !hasRecord()) {
        showFailure(tr("no current config"), 2);
        return;
    }
    if (!confirmWrite(bytes))
        return;
    m_lastSentSize = bytes.size();
    m_lastSentList = false;
    m_lastSent = bytes;
    qDebug() << "Send size :" << m_lastSentSize;
    debugLine(QStringLiteral("Send : ") + QString::fromUtf8(bytes));

    if (serial) {
        if (!keepSerialCardHistory())
            return;
        // The card stops reading DMX while it writes its flash; the countdown also bounds the wait for its ack.
        m_link->setDmxPause(kSerialAckCountdown);
        connectSerial();
        ui->progressBar->setMaximum(2);
        ui->progressBar->setStyleSheet(kChunkGreen);
        ui->progressBar->setValue(1);
        m_statusBar->showMessage(tr("Write Config %1 bytes").arg(bytes.size()), 3000);
        glintrowSleepMs(kSerialWriteWaitMs);
        if (!m_link->writeConfig(bytes))
            showFailure(tr("Write Config %1 bytes").arg(bytes.size()), 2);
        debugLine(QStringLiteral("qmlConfig : write Config to USB"));
        return;
    }
    if (!keepCardHistory())
        return;
    const pagewriter::Texts texts{tr("Init Carte"), tr("Init Carte : Err"), tr("page: %1"), tr("Flash"), tr("Err")};
    bool complete = false;
    pagewriter::writePages({m_rdm, m_uid, ui->progressBar, m_statusBar, true}, bytes, bytes.size(),
                           cardtransfer::kTypeConfig, 0, texts, &complete);
    sendReset();
    if (complete) {
        // What the card holds now is what the panel shows.
        m_source = Source::Card;
        m_recordUid = m_uid;
        m_cardText = bytes;
        emit configWritten(m_uid, bytes);
    }
}

bool QmlConfig::keepCardHistory()
{
    if (!m_rdm)
        return true;
    cardform::CardConfig now;
    QString error;
    const bool kept = cardform::keepCurrentConfig(*m_rdm, m_uid, cardform::Form::Json, &now, &error, m_historyRoot);
    if (now.status != cardform::CardConfig::Ok)
        debugLine(QStringLiteral("history : ") + now.error()); // nothing whole to keep
    if (!kept) {
        prompts()->message(this, tr("La configuration actuelle de la carte ne peut pas être conservée (%1) : rien "
                                    "n'est envoyé.")
                                     .arg(error));
        return false;
    }
    return true;
}

bool QmlConfig::keepSerialCardHistory()
{
    // The text the card gave when this dialog last read it (the card page reads it as it opens the dialog); without
    // one the card's configuration is not known and there is nothing whole to keep.
    if (m_cardText.isEmpty()) {
        debugLine(QStringLiteral("history : serial card configuration not read"));
        return true;
    }
    QString error;
    if (cardhistory::keep(m_uid, cardform::fileFromJsonText(m_cardText), nullptr, &error, m_historyRoot))
        return true;
    prompts()->message(this, tr("La configuration actuelle de la carte ne peut pas être conservée (%1) : rien "
                                "n'est envoyé.")
                                 .arg(error));
    return false;
}

bool QmlConfig::confirmWrite(const QByteArray &bytes)
{
    const bool otherCard = m_source == Source::Card && m_recordUid != m_uid;
    if (m_source != Source::File && !otherCard)
        return true;
    const QString target = uidText(m_uid) + (m_cardLabel.isEmpty() ? QString() : QLatin1Char(' ') + m_cardLabel);
    const QString origin = m_source == Source::File ? tr("du fichier %1").arg(QFileInfo(m_fileName).fileName())
                                                    : tr("de la carte %1").arg(uidText(m_recordUid));
    QString details;
    if (m_cardText.isEmpty()) {
        details = tr("La configuration actuelle de la carte n'a pas été lue.");
    } else {
        const QStringList diff = cardform::differences(cardform::fileFromJsonText(m_cardText),
                                                       cardform::fileFromJsonText(bytes));
        details = diff.isEmpty() ? tr("Aucune différence de nom, d'adresse ni de tailles de lignes.")
                                 : tr("Différences :\n%1").arg(diff.join(QLatin1Char('\n')));
    }
    return prompts()->ask(this, tr("Écrire la configuration %1 dans la carte %2 ?").arg(origin, target), details,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void QmlConfig::writeConfigAck()
{
    m_statusBar->showMessage(m_lastSentList ? tr("Write List %1 bytes : OK").arg(m_lastSentSize)
                                            : tr("Write Config %1 bytes : OK").arg(m_lastSentSize),
                             3000);
    ui->progressBar->setValue(2);
    if (!m_lastSentList && !m_lastSent.isEmpty()) {
        m_source = Source::Card;
        m_recordUid = m_uid;
        m_cardText = m_lastSent;
        emit configWritten(m_uid, m_lastSent);
        m_lastSent.clear(); // one acknowledgement per write: a later one (a list sent elsewhere) is not this one's
    }
}

void QmlConfig::sendReset()
{
    glintrowSleepMs(kResetWaitMs);
    m_statusBar->showMessage(tr("... RESET ..."), 1000);
    setParameter(m_rdm, m_uid, rdm::PidResetDevice, QByteArray());
}

void QmlConfig::writePages(const QByteArray &data, int length, int type, int index)
{
    const pagewriter::Texts texts{tr("Init Carte"), tr("Init Carte : Err"), tr("page: %1"), tr("Flash"), tr("Err")};
    pagewriter::writePages({m_rdm, m_uid, ui->progressBar, m_statusBar, true}, data, length, type, index, texts);
}

// ---------------------------------------------------------------- lists

void QmlConfig::on_sendListPushButton_clicked()
{
    emit getList();
}

void QmlConfig::sendList(const QByteArray &image)
{
    if (serialCardAbsent())
        return;
    if (serialOpen()) {
        m_lastSentSize = image.size();
        m_lastSentList = true;
        m_link->setDmxPause(kSerialAckCountdown);
        connectSerial();
        ui->progressBar->setMaximum(2);
        ui->progressBar->setStyleSheet(kChunkGreen);
        ui->progressBar->setValue(1);
        m_statusBar->showMessage(tr("Write List %1 bytes").arg(image.size()), 3000);
        glintrowSleepMs(kSerialWriteWaitMs);
        if (!m_link->writeList(image))
            showFailure(tr("Write List %1 bytes").arg(image.size()), 2);
        debugLine(QStringLiteral("qmlConfig : write List to USB"));
        return;
    }
    writePages(image, image.size(), cardtransfer::kTypeLists, 0);
    sendReset();
}

// ---------------------------------------------------------------- line test

void QmlConfig::lineTest(int line, int size, const QVariantList &sizes)
{
    QList<int> list;
    for (const QVariant &v : sizes)
        list << v.toInt();
    qDebug() << " Ligne : " << line << " / " << size << " tbl : " << list;

    if (serialCardAbsent())
        return;
    if (serialOpen()) {
        QList<int> clamped;
        for (int s : list)
            clamped << clamp16(s);
        m_link->lineTest(line & 0xFF, clamp16(size), clamped);
        return;
    }
    QByteArray data(4 + 2 * kLineTestLines, '\0');
    data[0] = char(line & 0xFF);
    const quint16 n = clamp16(size);
    data[2] = char(n & 0xFF);
    data[3] = char(n >> 8);
    for (int i = 0; i < std::min<int>(kLineTestLines, list.size()); ++i) {
        const quint16 s = clamp16(list.at(i));
        data[4 + 2 * i] = char(s & 0xFF);
        data[5 + 2 * i] = char(s >> 8);
    }
    setParameter(m_rdm, m_uid, rdm::PidLineTest, data); // the card lights the line; its reply tells nothing
}

// ---------------------------------------------------------------- files

QString QmlConfig::shortenedPath(const QString &path)
{
    QVector<int> slashes;
    for (int i = 0; i < path.size(); ++i) {
        if (path.at(i) == QLatin1Char('/'))
            slashes << i;
    }
    if (slashes.size() <= 5)
        return path;
    const int from = slashes.at(1);
    const int to = slashes.at(slashes.size() - 2);
    return path.left(from) + QStringLiteral(" ... ") + path.mid(to);
}

void QmlConfig::on_openFilePushButton_clicked()
{
    const QString name =
        prompts()->openFileName(this, tr("Open File"), QDir::currentPath(), tr("JSON Files (*.json)"));
    if (name.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    if (!safefile::readRegularFile(name, &bytes, &error, kMaxConfigFile))
        qWarning().noquote() << error;
    if (!loadConfig(bytes)) {
        prompts()->message(this, tr("Invalid JSON..."));
        return;
    }
    lastFileName = name;
    m_source = Source::File;
    m_fileName = name;
    setTitleSuffix(QStringLiteral(" : file: ") + shortenedPath(name));
    debugLine(QStringLiteral("Title : ") + windowTitle());
}

void QmlConfig::on_writeFilePushButton_clicked()
{
    // Nothing loaded: there is nothing to save, and an existing file must never become an empty one.
    const QByteArray content = jsonConfig().toUtf8();
    if (!hasRecord() || content.isEmpty()) {
        prompts()->message(this, tr("Aucune configuration à enregistrer : lire la carte ou ouvrir un fichier."));
        return;
    }
    const QString name =
        prompts()->saveFileName(this, tr("Enregistrer sous"),
                                lastFileName.isEmpty() ? QDir::currentPath() : lastFileName,
                                tr("JSON Files (*.json)"));
    if (name.isEmpty())
        return; // cancelled: the last file stays the one proposed next time
    lastFileName = name;
    QString error;
    if (!safefile::writeAtomically(name, content, &error)) {
        qWarning().noquote() << "Couldn't open save file.";
        qWarning().noquote() << error;
    }
}

// ---------------------------------------------------------------- status, keys

void QmlConfig::statusBarMessage(const QString &text)
{
    if (text.isEmpty())
        ui->progressBar->setValue(0);
}

void QmlConfig::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_U && (event->modifiers() & Qt::ControlModifier)) {
        debugLine(QStringLiteral("update"));
        if (serialOpen())
            m_link->requestUpdate();
        event->accept();
        return;
    }
    event->ignore();
}

// ---------------------------------------------------------------- rules for the panel

QVariantMap QmlConfig::panelRules() const
{
    return {
        {QStringLiteral("maxAddress"), kPanelMaxAddress},
        {QStringLiteral("maxLine"), kMaxLine},
        {QStringLiteral("minLines"), kMinLines},
        {QStringLiteral("maxLines"), kMaxLines},
        {QStringLiteral("ambrelMaxLines"), kAmbrelMaxLines},
        {QStringLiteral("minPeriod"), kPanelMinPeriod},
        {QStringLiteral("maxPeriod"), kPanelMaxPeriod},
    };
}

QString QmlConfig::lineText(int address) const
{
    return configrecord::lineText(address);
}

int QmlConfig::addressOfLine(int line) const
{
    return configrecord::addressOfLine(line);
}

QVariantMap QmlConfig::panelLimits(int code) const
{
    QVariantMap limits;
    const ModelInfo *info = modelInfo(code);
    if (!info || !info->panelHandled)
        return limits;
    limits.insert(QStringLiteral("ledMax"), info->panelLedMax);
    limits.insert(QStringLiteral("lines"), info->panelLines);
    if (info->panelDmxChannels > 0)
        limits.insert(QStringLiteral("dmxChannels"), info->panelDmxChannels);
    return limits;
}

QStringList QmlConfig::ledTypeLabels() const
{
    QStringList labels;
    for (int t = 0; t < kLedTypeCount; ++t)
        labels << ledTypeLabel(t);
    return labels;
}

QVariantMap QmlConfig::evalFormula(const QString &text) const
{
    const formula::Result r = formula::evaluate(text, kFormulaM, kFormulaL);
    QVariantMap result;
    result.insert(QStringLiteral("ok"), r.ok);
    result.insert(QStringLiteral("value"), r.ok ? QVariant(int(r.value)) : QVariant());
    result.insert(QStringLiteral("error"), formula::errorText(r.error));
    return result;
}
