// The card page of the main window: the card table and its scan, identify, the configuration dialogs, and the
// card programming actions (lists, a row's configuration, CSV lines, pictures). The card logic lives in comm/
// (CardScanner, writeToCard, the image builders, the network and serial links); this file only wires it to the
// widgets, the status bar and the prompts.
#include "mainwindow.h"

#include "cardimages.h"
#include "cardtexts.h"
#include "cardrecord.h"
#include "cardscanner.h"
#include "cardtransfer.h"
#include "configdialog.h"
#include "dmxoutput.h"
#include "networktransport.h"
#include "qmlconfig.h"
#include "qtrdm.h"
#include "safefile.h"
#include "usbcomm.h"
#include "waits.h"

#include "ui_mainwindow.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QHeaderView>
#include <QImageReader>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace {

constexpr int kCardTab = 2;
constexpr int kResetWaitMs = 1200;
const QString kModeToolTip = QStringLiteral("0:Slave  1:Master   2:Master+Slave");
const QString kIdentifyStyle = QStringLiteral("background-color: rgba(85, 255, 0, 184);");
// The card's picture area (pixels) and the largest picture header worth reading at all.
constexpr qint64 kLargestPictureHeader = qint64(8192) * 8192;

void debugLine(const QString &line)
{
    qDebug().noquote() << line;
}

// Shows a transfer's progress in the window: status bar texts, the progress bar, and the message boxes.
class WindowTransferProgress : public TransferProgress
{
public:
    WindowTransferProgress(QStatusBar *statusBar, QProgressBar *progressBar, Prompts &prompts, QWidget *parent)
        : m_statusBar(statusBar), m_progressBar(progressBar), m_prompts(prompts), m_parent(parent)
    {
    }
    void statusMessage(const QString &text, int timeoutMs) override
    {
        m_statusBar->showMessage(cardtexts::translated(text), timeoutMs);
    }
    void pageProgress(int pagesDone, int pagesTotal) override
    {
        m_progressBar->setMaximum(qMax(1, pagesTotal));
        m_progressBar->setValue(pagesDone);
    }
    void noAnswer() override { m_prompts.message(m_parent, QStringLiteral("No Answer")); }
    void refused(const QString &text) override { m_prompts.message(m_parent, cardtexts::translated(text)); }

private:
    QStatusBar *m_statusBar;
    QProgressBar *m_progressBar;
    Prompts &m_prompts;
    QWidget *m_parent;
};

// Filling the table must neither reach the cell slot nor let sorting move rows under the fill.
class TableFill
{
public:
    explicit TableFill(QTableWidget *table)
        : m_table(table), m_signals(table->blockSignals(true)), m_sorting(table->isSortingEnabled())
    {
        table->setSortingEnabled(false);
    }
    ~TableFill()
    {
        m_table->setSortingEnabled(m_sorting);
        m_table->blockSignals(m_signals);
    }

private:
    QTableWidget *m_table;
    bool m_signals;
    bool m_sorting;
};

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

void MainWindow::setupCardTable()
{
    QTableWidget *table = ui->rdmTableWidget;
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Sorting by header stays available, but nothing is sorted until the operator clicks a header.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    const int widths[CardColumns] = {0, 80, 40, 80, 30, 30, 60, 60, 35, 35, 35, 35, 35, 35, 35, 35, 60, 60, 50};
    for (int c = NameColumn; c < CardColumns; ++c)
        table->setColumnWidth(c, widths[c]);
    table->setColumnHidden(UidColumn, true);
    ui->flashListesPushButton->setEnabled(false);
    m_scanner = std::make_unique<CardScanner>(*m_rdm);
    retranslateCardTable();
}

void MainWindow::retranslateCardTable()
{
    QTableWidget *table = ui->rdmTableWidget;
    auto tip = [table](int column, const QString &text) {
        if (QTableWidgetItem *header = table->horizontalHeaderItem(column))
            header->setToolTip(text);
    };
    tip(SColumn, tr("Montage en S"));
    tip(CColumn, tr("Toutes les lignes regroupées sur sortie 1"));
    tip(LinesColumn, tr("Nombre total de lignes programmées"));
    tip(LedsColumn, tr("Nombre total de leds programmées"));
    for (int i = 0; i < 8; ++i)
        tip(FirstLineColumn + i, tr("Nombre de leds sur la sortie %1").arg(i + 1));
}

int MainWindow::scanState() const
{
    return m_scanner ? m_scanner->scanState() : 0;
}

QTableWidgetItem *MainWindow::cardCell(int row, int column)
{
    QTableWidgetItem *item = ui->rdmTableWidget->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        ui->rdmTableWidget->setItem(row, column, item);
    }
    return item;
}

quint64 MainWindow::uidOfRow(int row) const
{
    const QTableWidgetItem *item = ui->rdmTableWidget->item(row, UidColumn);
    if (!item)
        return 0;
    QString text = item->text();
    text.remove(QLatin1Char(' '));
    bool ok = false;
    const quint64 uid = text.toULongLong(&ok, 16);
    return ok ? uid : 0;
}

QString MainWindow::cardAddressText(int row) const
{
    const QTableWidgetItem *item = ui->rdmTableWidget->item(row, UidColumn);
    return item ? item->text() : QString();
}

int MainWindow::selectedCardRow() const
{
    const QList<QTableWidgetItem *> selected = ui->rdmTableWidget->selectedItems();
    if (!selected.isEmpty())
        return selected.first()->row();
    return ui->rdmTableWidget->currentRow();
}

void MainWindow::insertCardRow(int row, quint64 uid, bool withConfigButton)
{
    QTableWidget *table = ui->rdmTableWidget;
    table->insertRow(row);
    if (uid) {
        auto *uidItem = readOnlyItem(uidText(uid));
        uidItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setItem(row, UidColumn, uidItem);
    }
    if (!withConfigButton)
        return;
    auto *button = new QPushButton(QStringLiteral("Config"), table);
    if (uid)
        button->setToolTip(QString::number(uid, 16));
    // Rows move (network cards go on top, silent cards leave): the button asks the table for its row when clicked.
    connect(button, &QPushButton::clicked, this, [this, button] {
        for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r) {
            if (ui->rdmTableWidget->cellWidget(r, ConfigColumn) == button) {
                buttonConfigClicked(r);
                return;
            }
        }
    });
    table->setCellWidget(row, ConfigColumn, button);
}

void MainWindow::fillCardRow(int row, const CardRow &content)
{
    QTableWidget *table = ui->rdmTableWidget;
    if (row < 0 || row >= table->rowCount())
        return;
    if (content.has(CardRow::Name))
        cardCell(row, NameColumn)->setText(content.name);
    if (content.has(CardRow::Address))
        cardCell(row, AddressColumn)->setText(content.addressText);
    if (content.has(CardRow::ModeIndex)) {
        auto *mode = qobject_cast<QComboBox *>(table->cellWidget(row, ModeColumn));
        if (!mode) {
            mode = new QComboBox(table);
            mode->addItems(m_modeNames);
            mode->setToolTip(kModeToolTip);
            table->setCellWidget(row, ModeColumn, mode);
        }
        mode->setCurrentIndex(qBound(0, content.modeIndex, mode->count() - 1));
    } else if (content.has(CardRow::ModeText)) {
        table->removeCellWidget(row, ModeColumn);
        cardCell(row, ModeColumn)->setText(content.modeText);
    }
    if (content.has(CardRow::Options)) {
        const bool checkable = content.optionsUserCheckable;
        for (const auto &[column, on] : {std::pair<int, bool>{SColumn, content.optionS}, {CColumn, content.optionC}}) {
            QTableWidgetItem *cell = cardCell(row, column);
            Qt::ItemFlags flags = cell->flags() & ~Qt::ItemIsEditable;
            flags = checkable ? (flags | Qt::ItemIsUserCheckable) : (flags & ~Qt::ItemIsUserCheckable);
            cell->setFlags(flags);
            cell->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
    if (content.has(CardRow::Lines))
        cardCell(row, LinesColumn)->setText(content.linesText);
    if (content.has(CardRow::TotalLeds)) {
        QTableWidgetItem *total = cardCell(row, LedsColumn);
        total->setText(content.totalLedsText);
        total->setFlags(total->flags() & ~Qt::ItemIsEditable);
    }
    if (content.has(CardRow::LineLeds)) {
        for (int i = 0; i < 8; ++i)
            cardCell(row, FirstLineColumn + i)->setText(content.lineTexts.value(i));
    }
    if (content.has(CardRow::Version)) {
        QTableWidgetItem *version = cardCell(row, VersionColumn);
        version->setText(content.versionText);
        version->setFlags(version->flags() & ~Qt::ItemIsEditable);
    }
    if (content.has(CardRow::Model))
        cardCell(row, ModelColumn)->setText(content.modelText);
    // The record the card last reported: what "Flasher la carte" writes back where the row has no cell for it.
    if (content.hasRecord)
        cardCell(row, UidColumn)->setData(Qt::UserRole, content.record.build());
}

CardRow MainWindow::cardRowContent(int row) const
{
    const QTableWidget *table = ui->rdmTableWidget;
    auto text = [table, row](int column) {
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    };
    auto checked = [table, row](int column) {
        const QTableWidgetItem *item = table->item(row, column);
        return item && item->checkState() == Qt::Checked;
    };
    CardRow content;
    content.fields = CardRow::Name | CardRow::Address | CardRow::Options | CardRow::Lines | CardRow::TotalLeds
                     | CardRow::LineLeds | CardRow::Model;
    content.uid = uidOfRow(row);
    content.name = text(NameColumn);
    content.addressText = text(AddressColumn);
    if (const auto *mode = qobject_cast<const QComboBox *>(table->cellWidget(row, ModeColumn))) {
        content.fields |= CardRow::ModeIndex;
        content.modeIndex = mode->currentIndex();
    } else {
        content.fields |= CardRow::ModeText;
        content.modeText = text(ModeColumn);
    }
    content.optionS = checked(SColumn);
    content.optionC = checked(CColumn);
    content.linesText = text(LinesColumn);
    content.totalLedsText = text(LedsColumn);
    for (int i = 0; i < 8; ++i)
        content.lineTexts.append(text(FirstLineColumn + i));
    content.modelText = text(ModelColumn);
    content.model = content.modelText.toInt();
    if (const QTableWidgetItem *uid = table->item(row, UidColumn))
        content.hasRecord = CardRecord::parse(uid->data(Qt::UserRole).toByteArray(), &content.record);
    return content;
}

// ---- Scan ---------------------------------------------------------------------------------------------------

void MainWindow::on_RdmScanPushButton_clicked()
{
    if (m_network) {
        m_network->selectUniverse(ui->rdmUniversSpinBox->value());
        m_network->sendScan();
    }
    if (!m_dmxOutput->widgetOpen())
        return;
    QList<CardScanner::TableRow> rows;
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r)
        rows.append({uidOfRow(r), cardRowContent(r).model});
    if (rows.isEmpty())
        debugLine(QStringLiteral("Table vide"));
    // The scan fills cells one step at a time: neither the cell slot nor sorting may see a half-filled row.
    ui->rdmTableWidget->blockSignals(true);
    ui->rdmTableWidget->setSortingEnabled(false);
    m_scanner->start(rows);
}

void MainWindow::cardScanStep()
{
    if (!m_scanner->running())
        return;
    applyScanStep(m_scanner->step());
}

void MainWindow::applyScanStep(const CardScanStep &step)
{
    if (!step.active)
        return;
    QTableWidget *table = ui->rdmTableWidget;
    if (!step.statusText.isEmpty() || step.end == CardScanStep::Finished) {
        ui->statusBar->showMessage(cardtexts::translated(step.statusText));
        ui->statusBar->setStyleSheet(step.statusStyle);
    }
    switch (step.action) {
    case CardScanStep::AddRow:
        insertCardRow(step.row, step.content.uid, true);
        fillCardRow(step.row, step.content);
        break;
    case CardScanStep::RefreshRow:
        fillCardRow(step.row, step.content);
        break;
    case CardScanStep::RemoveRow:
        if (step.row >= 0 && step.row < table->rowCount())
            table->removeRow(step.row);
        break;
    case CardScanStep::NoAction:
        break;
    }
    if (step.setCurrentCard)
        m_currentCard = step.currentCard;
    if (step.end != CardScanStep::Running) {
        table->blockSignals(false);
        table->setSortingEnabled(true);
        if (step.selectFirstRow && table->rowCount() > 0)
            table->selectRow(0);
    }
}

void MainWindow::addNetworkCard(const NetworkScanReply &reply)
{
    QStringList addresses;
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r)
        addresses.append(cardAddressText(r));
    if (findNetworkCardRow(addresses, reply.sender) >= 0) {
        debugLine(QStringLiteral("trouvé ") + reply.sender);
        return;
    }
    debugLine(QStringLiteral("s1 = ") + QString::number(reply.record.lineSizes[0]));
    const TableFill fill(ui->rdmTableWidget);
    insertCardRow(0, 0, true);
    auto *sender = readOnlyItem(reply.sender);
    sender->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->rdmTableWidget->setItem(0, UidColumn, sender);
    debugLine(QStringLiteral("Sender ") + reply.sender);
    debugLine(QStringLiteral("nrbLignes"));
    CardRow content = fillRowFromRecord(reply.record);
    content.fields |= CardRow::Name;
    content.name = reply.record.nameText();
    content.addressText = reply.universeAddress;
    content.hasRecord = true;
    content.record = reply.record;
    fillCardRow(0, content);
}

// ---- Table actions ------------------------------------------------------------------------------------------

void MainWindow::on_rdmIdentifierPushButton_clicked()
{
    QTableWidget *table = ui->rdmTableWidget;
    if (table->rowCount() == 0)
        return;
    const int row = qMax(0, selectedCardRow());
    if (m_network) {
        m_identifyOn = !m_identifyOn;
        m_network->sendIdentify(cardAddressText(row), m_identifyOn);
        return;
    }
    m_currentCard = uidOfRow(row);
    m_identifyOn = !m_identifyOn;
    m_rdm->Identify(m_currentCard, m_identifyOn);
    ui->rdmIdentifierPushButton->setStyleSheet(m_identifyOn ? kIdentifyStyle : QString());
}

void MainWindow::on_rdmTableWidget_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_currentCard = uidOfRow(index.row());
    ui->flashListesPushButton->setEnabled(true);
}

void MainWindow::on_rdmTableWidget_cellChanged(int row, int column)
{
    qDebug().noquote().nospace() << "cliqué ligne:" << row << "  Col:" << column;
}

void MainWindow::on_clearListPushButton_clicked()
{
    const TableFill fill(ui->rdmTableWidget);
    ui->rdmTableWidget->clearContents();
    ui->rdmTableWidget->setRowCount(0);
}

void MainWindow::on_rdmUniversSpinBox_valueChanged(int value)
{
    if (m_network)
        m_network->selectUniverse(value);
}

void MainWindow::showConfigDialog(quint64 uid, int model, bool readRecord)
{
    m_configDialog->setUid(uid);
    m_configDialog->setModele(model);
    if (readRecord) {
        unsigned char record[rdm::kMaxPdl];
        const int size = m_rdm->GetParameter(uid, rdm::PidCardRecord, record);
        m_configDialog->setBinaryConfig(QByteArray(reinterpret_cast<const char *>(record), qMax(0, size)));
    }
    m_configDialog->show();
}

void MainWindow::buttonConfigClicked(int line)
{
    if (line < 0)
        line = 0;
    const QTableWidget *table = ui->rdmTableWidget;
    if (line >= table->rowCount())
        return;
    const int model = table->item(line, ModelColumn) ? table->item(line, ModelColumn)->text().toInt() : 0;
    const QString version = table->item(line, VersionColumn) ? table->item(line, VersionColumn)->text() : QString();
    if ((model >= 0 && model <= 9) || model == 30)
        m_currentCard = uidOfRow(line);
    switch (model) {
    case 3:
    case 4:
        if (version >= QStringLiteral("0.3.2.2"))
            showQmlConfig(m_currentCard, model, version, true);
        else
            showConfigDialog(m_currentCard, model, false);
        break;
    case 1:
    case 2:
        showConfigDialog(m_currentCard, model, true);
        break;
    case 0:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        m_configDialog->show();
        break;
    case 10:
        m_configDialog->setModele(10);
        m_configDialog->show();
        break;
    case 21:
        showQmlConfig(m_currentCard, 21, version, true);
        break;
    case 30:
        showQmlConfig(uidOfRow(line), 30, version, false);
        break;
    default:
        break;
    }
}

void MainWindow::on_rdmTableWidget_customContextMenuRequested(const QPoint &pos)
{
    QTableWidget *table = ui->rdmTableWidget;
    const QModelIndex index = table->indexAt(pos);
    if (!index.isValid())
        return;
    const int row = index.row();
    m_currentCard = uidOfRow(row);
    QStringList entries{tr("Config"), tr("Flasher la carte"), tr("Recopier config")};
    if (m_useNetwork)
        entries << tr("MAJ") << QStringLiteral("getProg");
    switch (m_prompts->menuChoice(table, table->viewport()->mapToGlobal(pos), entries)) {
    case 0: {
        const int model = table->item(row, ModelColumn) ? table->item(row, ModelColumn)->text().toInt() : 0;
        showConfigDialog(m_currentCard, model, true);
        break;
    }
    case 1:
        flashConfig(row);
        break;
    case 2: {
        const TableFill fill(table);
        for (int other = 0; other < table->rowCount(); ++other) {
            if (other == row)
                continue;
            for (int c = FirstLineColumn; c < FirstLineColumn + 8; ++c)
                cardCell(other, c)->setText(table->item(row, c) ? table->item(row, c)->text() : QString());
        }
        break;
    }
    case 3:
        debugLine(QStringLiteral("Ask MAJ"));
        if (m_network)
            m_network->sendUpdateRequest(cardAddressText(row));
        break;
    case 4:
        debugLine(QStringLiteral("Ask getProg"));
        if (m_network)
            m_network->sendProgramRequest(cardAddressText(row));
        break;
    default:
        break;
    }
}

void MainWindow::on_tabWidget_currentChanged(int index)
{
    if (index != kCardTab || !m_usb || !m_usb->isOpen())
        return;
    // A card on the serial link is configured through the QML dialog; the card page has nothing to scan.
    ui->tabWidget->setCurrentIndex(0);
    showQmlConfig(0, 21, m_usb->version(), true);
}

// ---- Card programming ---------------------------------------------------------------------------------------

void MainWindow::resetCurrentCard()
{
    m_rdm->SetParameter(m_currentCard, rdm::PidResetDevice, 0, nullptr);
}

QByteArray MainWindow::listImageForCard(int *lineCount)
{
    on_actionSave_triggered();
    const cardimages::BuildResult image = cardimages::buildListImage(m_lists);
    if (!image.ok()) {
        m_prompts->message(this, cardtexts::translated(image.error));
        return QByteArray();
    }
    debugLine(QStringLiteral("Total lignes: ") + QString::number(image.lines) + QStringLiteral("  Size: ")
              + QString::number(image.data.size()));
    if (lineCount)
        *lineCount = image.lines;
    return image.data;
}

void MainWindow::on_flashListesPushButton_clicked()
{
    const int listCount = ui->listeSpinBox->maximum();
    int totalLines = 0;
    const QByteArray image = listImageForCard(&totalLines);
    if (image.isEmpty())
        return;
    const unsigned char powerState = 2;
    m_rdm->SetParameter(m_currentCard, rdm::PidPowerState, 1, &powerState);
    ui->statusBar->showMessage(tr("Init Carte"), 100);
    const QString cardAddress = cardAddressText(qMax(0, selectedCardRow()));
    if (m_network)
        m_network->sendListBegin(cardAddress, cardimages::kListLineSize);

    WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this);
    writeToCard(*m_rdm, m_currentCard, image, cardtransfer::kTypeLists, 0, &progress);

    for (int i = 1; i <= listCount && i <= m_lists.size(); ++i) {
        ui->statusBar->showMessage(tr("Liste: %1").arg(i), 3000);
        const QList<QByteArray> lines = cardimages::listLines(i - 1, m_lists.at(i - 1).toObject());
        debugLine(QStringLiteral(" lu ") + QString::number(lines.size()) + QStringLiteral("lignes"));
        for (int k = 0; k < lines.size(); ++k) {
            if (m_network)
                m_network->sendListLine(cardAddress, lines.at(k));
            debugLine(QStringLiteral("ligne ") + QString::number(k));
            m_progressBar->setMaximum(100);
            m_progressBar->setValue((k + 1) * 100 / lines.size());
        }
    }
    if (m_network)
        m_network->sendListEnd(cardAddress);
    ui->statusBar->showMessage(tr("Nombre de lignes: %1").arg(totalLines), 3000);
    glintrowSleepMs(kResetWaitMs);
    m_progressBar->setValue(0);
}

void MainWindow::flashConfig(int row)
{
    debugLine(QStringLiteral("Envoi ligne ") + QString::number(row));
    if (row < 0 || row >= ui->rdmTableWidget->rowCount())
        return;
    const CardRow content = cardRowContent(row);
    // A row filled from a JSON configuration is no 92-byte record: writing one would replace the card's whole
    // configuration. Such cards are configured through "Config".
    if (!content.has(CardRow::ModeIndex)) {
        ui->statusBar->showMessage(tr("Carte JSON : utiliser Config"), 3000);
        return;
    }
    CardRecord record;
    int universe = 1;
    QString error;
    if (!recordFromRow(content, m_currentCard, content.hasRecord ? &content.record : nullptr, &record, &universe,
                       &error)) {
        m_prompts->message(this, cardtexts::translated(error));
        return;
    }
    if (content.addressText.contains(QLatin1Char(':')))
        debugLine(QStringLiteral("Univers ") + QString::number(universe) + QStringLiteral("\tadresse ")
                  + QString::number(record.address));
    debugLine(QStringLiteral("Options : ") + QString::number(record.options));
    ui->statusBar->showMessage(tr("Envoi de la configuration"), 1000);
    if (m_dmxOutput->handle()) {
        WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this);
        writeToCard(*m_rdm, m_currentCard, record.build(), cardtransfer::kTypeConfig, 0, &progress);
        glintrowSleepMs(kResetWaitMs);
        ui->statusBar->showMessage(QStringLiteral("... RESET ..."), 1000);
        resetCurrentCard();
    }
    if (m_network) {
        debugLine(QStringLiteral("SendNetwork : "));
        m_network->sendConfiguration(cardAddressText(row), record, universe);
    }
}

void MainWindow::on_actionEnvoi_Liste_triggered()
{
    const QString fileName =
        m_prompts->openFileName(this, tr("Ouvrir un fichier"), QStringLiteral("/home/"), QStringLiteral("*.csv"));
    debugLine(QStringLiteral("fichier : ") + fileName);
    if (fileName.isEmpty())
        return;
    QByteArray content;
    if (!safefile::readRegularFile(fileName, &content)) {
        ui->statusBar->showMessage(tr("Err Ouverture de fichier"), 1000);
        return;
    }
    const cardimages::BuildResult image = cardimages::buildCsvListImage(content);
    if (!image.ok()) {
        // Nothing is sent for a file with a bad line: the card keeps what it had.
        m_prompts->message(this, cardtexts::translated(image.error));
        return;
    }
    debugLine(QStringLiteral("nbr Obj = ") + QString::number(image.fields));
    debugLine(QStringLiteral("Total lignes ") + QString::number(image.lines));
    debugLine(QStringLiteral("Taille Datas = ") + QString::number(image.data.size()));
    ui->statusBar->showMessage(tr("Nombre de lignes: %1").arg(image.lines), 3000);

    const int row = selectedCardRow();
    if (row < 0 || ui->rdmTableWidget->selectedItems().isEmpty()) {
        m_prompts->message(this, tr("Selectionner une ligne dans le tableau"));
        return;
    }
    const int model = ui->rdmTableWidget->item(row, ModelColumn)
                          ? ui->rdmTableWidget->item(row, ModelColumn)->text().toInt()
                          : 0;
    if (model < 10) {
        // The lines go to the card of the selected row.
        m_currentCard = uidOfRow(row);
        WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this);
        writeToCard(*m_rdm, m_currentCard, image.data, cardtransfer::kTypeLists, 0, &progress);
        glintrowSleepMs(kResetWaitMs);
        ui->statusBar->showMessage(tr("Reset"), 3000);
        resetCurrentCard();
    } else if (model == NetworkTransport::kNetworkCardModel) {
        debugLine(QStringLiteral("Envoi sur Wifi"));
        ui->statusBar->showMessage(tr("Init Carte"), 100);
        if (!m_network) {
            // Without the network option there is no socket to reach a network card with.
            ui->statusBar->showMessage(tr("Réseau inactif"), 3000);
            return;
        }
        QList<QByteArray> lines;
        const QByteArray body = image.data.mid(4);
        for (int k = 0; k < image.lines; ++k)
            lines.append(body.mid(k * image.fields, image.fields));
        m_network->sendListPaced(cardAddressText(row), image.fields, lines, [this](int k) {
            ui->statusBar->showMessage(tr("Envoi ligne %1").arg(k), 1000);
        });
        ui->statusBar->showMessage(tr("Nombre de lignes: %1").arg(image.lines), 3000);
        debugLine(QStringLiteral("Nombre de lignes: ") + QString::number(image.lines));
    }
}

void MainWindow::on_actionEnvoi_Image_triggered()
{
    const QString fileName = m_prompts->openFileName(this, tr("Open File"), QDir::currentPath(), QString());
    if (fileName.isEmpty())
        return;
    // Only a regular file whose header declares a sane picture is loaded at all.
    QImageReader reader(fileName);
    const QSize declared = safefile::isReadableRegularFile(fileName) ? reader.size() : QSize();
    QImage picture;
    if (declared.isValid() && qint64(declared.width()) * declared.height() <= kLargestPictureHeader)
        picture = reader.read();
    if (picture.isNull()) {
        m_prompts->message(this, tr("Cannot load %1.").arg(QDir::toNativeSeparators(fileName)), tr("Image Viewer"));
        return;
    }
    bool ok = false;
    const int number = m_prompts->intInput(this, tr(" Numéro d'image :"), tr("Numéro d'image"), 1, 1, 10, 1, &ok);
    if (!ok)
        return;
    const cardimages::BuildResult image = cardimages::buildCardImage(picture);
    if (!image.ok()) {
        m_prompts->message(this, cardtexts::translated(image.error));
        return;
    }
    debugLine(QStringLiteral("Send size :") + QString::number(image.data.size()));
    WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this);
    writeToCard(*m_rdm, m_currentCard, image.data, cardtransfer::kTypeLists, number, &progress);
    glintrowSleepMs(kResetWaitMs);
    ui->statusBar->showMessage(tr("Reset"), 3000);
    resetCurrentCard();
}
