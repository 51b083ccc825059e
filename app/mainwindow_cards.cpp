// The card page of the main window: the card table and its scan, identify, the configuration dialogs, and the
// card programming actions (lists, a row's configuration, CSV lines, pictures). The card logic lives in comm/
// (CardScanner, writeToCard, the image builders, the network and serial links); this file only wires it to the
// widgets, the status bar and the prompts.
#include "mainwindow.h"

#include "cardform.h"
#include "cardhistory.h"
#include "cardhistorydialog.h"
#include "cardimages.h"
#include "cardtexts.h"
#include "cardrecord.h"
#include "cardscanner.h"
#include "cardtransfer.h"
#include "configdialog.h"
#include "configwrite.h"
#include "dmxoutput.h"
#include "networktransport.h"
#include "qmlconfig.h"
#include "qtrdm.h"
#include "safefile.h"
#include "usbcomm.h"
#include "waits.h"

#include "ui_mainwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonDocument>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int kCardTab = 2;
constexpr int kResetWaitMs = 1200;
const QString kModeToolTip = QStringLiteral("0:Slave  1:Master   2:Master+Slave");
const QString kIdentifyStyle = QStringLiteral("background-color: rgba(85, 255, 0, 184);");

void debugLine(const QString &line)
{
    qDebug().noquote() << line;
}

// Shows a transfer's progress in the window: status bar texts, the progress bar, and the message boxes.
class WindowTransferProgress : public TransferProgress
{
public:
    // `card`: the card as messages name it ('name' (UID)); the no-answer box names it and says what to check.
    WindowTransferProgress(QStatusBar *statusBar, QProgressBar *progressBar, Prompts &prompts, QWidget *parent,
                           const QString &card = QString())
        : m_statusBar(statusBar), m_progressBar(progressBar), m_prompts(prompts), m_parent(parent), m_card(card)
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
    void noAnswer() override
    {
        m_prompts.message(m_parent, m_card.isEmpty() ? QStringLiteral("No Answer") : cardtexts::noAnswer(m_card));
    }
    void refused(const QString &text) override { m_prompts.message(m_parent, cardtexts::translated(text)); }

private:
    QStatusBar *m_statusBar;
    QProgressBar *m_progressBar;
    Prompts &m_prompts;
    QWidget *m_parent;
    QString m_card;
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

// The editable cells of a row as the operator sees them: name, address, mode, S, C, lines, the eight line cells.
// Kept when the row is filled, so that "Flasher la carte" knows which fields the operator changed since.
QStringList rowTexts(const QTableWidget *table, int row, int nameColumn, int firstLineColumn)
{
    auto text = [table, row](int column) {
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    };
    auto checked = [table, row](int column) {
        const QTableWidgetItem *item = table->item(row, column);
        return QString::number(item && item->checkState() == Qt::Checked ? 1 : 0);
    };
    QStringList out{text(nameColumn), text(nameColumn + 1)};
    const auto *mode = qobject_cast<const QComboBox *>(table->cellWidget(row, nameColumn + 2));
    out << (mode ? QString::number(mode->currentIndex()) : text(nameColumn + 2));
    out << checked(nameColumn + 3) << checked(nameColumn + 4) << text(nameColumn + 5);
    for (int i = 0; i < 8; ++i)
        out << text(firstLineColumn + i);
    return out;
}

constexpr int kSnapshotRole = Qt::UserRole + 1;
constexpr int kSerialRole = Qt::UserRole + 2; // on the UID cell of the serial card's row
const QString kSerialMark = QStringLiteral("USB");
// The serial card's model code and the name its row shows until a configuration written to it names it.
constexpr int kSerialModel = 21;
const QString kSerialName = QStringLiteral("qzrAmbrel");

// The card table's usual column widths: fitting to the contents never makes a column narrower.
constexpr int kCardColumnWidths[MainWindow::CardColumns] = {0,  80, 40, 80, 30, 30, 60, 60, 35, 35,
                                                            35, 35, 35, 35, 35, 35, 60, 60, 50};

// configDialog reads these models' cards itself as soon as it is given the model.
bool dialogReadsOnModel(int model)
{
    return model == 3 || model == 4 || model == 21 || model == 30;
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
    for (int c = NameColumn; c < CardColumns; ++c)
        table->setColumnWidth(c, kCardColumnWidths[c]);
    table->setColumnHidden(UidColumn, true);
    table->horizontalHeader()->setStretchLastSection(true);
    ui->flashListesPushButton->setEnabled(false);
    connect(table, &QTableWidget::itemSelectionChanged, this, &MainWindow::updateIdentifyButton);
    // The card for the lists is chosen by a double click; a single click on a row says so while none is chosen.
    connect(table, &QTableWidget::cellClicked, this, [this] {
        if (listCardRow() < 0)
            ui->statusBar->showMessage(
                tr("Double-cliquer la ligne d'une carte pour la choisir pour « Flasher Listes »"), 5000);
    });
    // Its label follows the row: a new name after a refresh, nothing once the row has left the table.
    connect(table->model(), &QAbstractItemModel::rowsRemoved, this, &MainWindow::updateListCard);
    connect(table->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!m_listCard.isEmpty() && topLeft.column() <= NameColumn && bottomRight.column() >= NameColumn)
                    updateListCard();
            });
    // "Envoi Image" on the card page goes to the card of the selected row (the menu entry, to the current card).
    connect(ui->envoiImagePushButton, &QPushButton::clicked, this, [this] {
        const int row = selectedCardRow();
        if (row >= 0 && row < ui->rdmTableWidget->rowCount()) {
            // Pictures travel over RDM only.
            if (cardLink(row) == CardLink::Network) {
                ui->statusBar->showMessage(tr("Carte réseau : pas d'envoi d'image"), 5000);
                return;
            }
            if (cardLink(row) == CardLink::Serial) {
                ui->statusBar->showMessage(cardtexts::notForSerialCard(tr("Envoi Image")), 5000);
                return;
            }
            m_currentCard = uidOfRow(row);
        }
        ui->actionEnvoi_Image->trigger();
    });
    // Network rows arrive a few at a time: the columns are fitted once the burst has settled.
    m_fitColumnsTimer = new QTimer(this);
    m_fitColumnsTimer->setSingleShot(true);
    m_fitColumnsTimer->setInterval(50);
    connect(m_fitColumnsTimer, &QTimer::timeout, this, &MainWindow::fitCardColumns);
    m_scanner = std::make_unique<CardScanner>(*m_rdm);
    retranslateCardTable();
}

int MainWindow::listCardRow() const
{
    if (m_listCard.isEmpty())
        return -1;
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r) {
        if (cardAddressText(r) == m_listCard)
            return r;
    }
    return -1;
}

void MainWindow::chooseListCard(int row)
{
    m_listCard = row >= 0 ? cardAddressText(row) : QString();
    updateListCard();
}

void MainWindow::updateListCard()
{
    const int row = listCardRow();
    if (row < 0)
        m_listCard.clear();
    ui->flashListesPushButton->setEnabled(row >= 0);
    if (row < 0) {
        ui->listCardLabel->setText(tr("Carte pour « Flasher Listes » : aucune (double-cliquer la ligne d'une carte)"));
        return;
    }
    const QTableWidgetItem *name = ui->rdmTableWidget->item(row, NameColumn);
    ui->listCardLabel->setText(tr("Carte pour « Flasher Listes » : %1 (%2)")
                                   .arg(name && !name->text().isEmpty() ? name->text() : tr("sans nom"), m_listCard));
}

void MainWindow::fitCardColumns()
{
    QTableWidget *table = ui->rdmTableWidget;
    for (int c = 0; c < CardColumns; ++c) {
        if (table->isColumnHidden(c))
            continue;
        table->resizeColumnToContents(c);
        if (table->columnWidth(c) < kCardColumnWidths[c])
            table->setColumnWidth(c, kCardColumnWidths[c]);
    }
}

void MainWindow::retranslateCardTable()
{
    QTableWidget *table = ui->rdmTableWidget;
    static const char *const headers[CardColumns] = {
        QT_TR_NOOP("config"), QT_TR_NOOP("Nom"),       QT_TR_NOOP("Adr."),    QT_TR_NOOP("Mode"),
        QT_TR_NOOP("S"),      QT_TR_NOOP("C"),         QT_TR_NOOP("N. Lignes"), QT_TR_NOOP("N. Leds"),
        QT_TR_NOOP("L 1"),    QT_TR_NOOP("L 2"),       QT_TR_NOOP("L 3"),     QT_TR_NOOP("L 4"),
        QT_TR_NOOP("L 5"),    QT_TR_NOOP("L 6"),       QT_TR_NOOP("L 7"),     QT_TR_NOOP("L 8"),
        QT_TR_NOOP("Version"), QT_TR_NOOP("UID"),      QT_TR_NOOP("Modèle")};
    for (int c = 0; c < CardColumns; ++c) {
        QTableWidgetItem *header = table->horizontalHeaderItem(c);
        if (!header) {
            header = new QTableWidgetItem;
            table->setHorizontalHeaderItem(c, header);
        }
        header->setText(tr(headers[c]));
    }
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
    updateListCard();
    fitCardColumns();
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
    // What the row shows now is what the card holds: edits are counted from here.
    cardCell(row, UidColumn)->setData(kSnapshotRole, rowTexts(table, row, NameColumn, FirstLineColumn));
}

void MainWindow::updateRowTotals(int row)
{
    QTableWidget *table = ui->rdmTableWidget;
    const auto *mode = qobject_cast<const QComboBox *>(table->cellWidget(row, ModeColumn));
    const QTableWidgetItem *modeText = table->item(row, ModeColumn);
    if ((mode && mode->currentIndex() == 1) || (!mode && modeText && cardModeIndex(modeText->text()) == 1))
        return; // a master shows 0 there and its line count is the lines it drives
    qint64 total = 0;
    int used = 0;
    for (int i = 0; i < 8; ++i) {
        const QTableWidgetItem *item = table->item(row, FirstLineColumn + i);
        int leds = 0, offset = 0;
        if (item)
            parseLineCellText(item->text(), &leds, &offset);
        total += leds;
        used += leds > 0 ? 1 : 0;
    }
    const TableFill fill(table);
    QTableWidgetItem *totalItem = cardCell(row, LedsColumn);
    totalItem->setText(QString::number(total));
    totalItem->setFlags(totalItem->flags() & ~Qt::ItemIsEditable);
    cardCell(row, LinesColumn)->setText(QString::number(used));
}

void MainWindow::refreshRowAfterWrite(quint64 uid, bool json, const QByteArray &data)
{
    QTableWidget *table = ui->rdmTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (uidOfRow(row) != uid || cardLink(row) == CardLink::Network)
            continue;
        const QTableWidgetItem *version = table->item(row, VersionColumn);
        CardRow content;
        // A row without a version cell says nothing of the firmware: its model is taken as the record gives it.
        const quint32 firmware = version ? cardform::versionOf(version->text()) : 0xFFFFFFFFu;
        if (!rowFromWrittenConfig(json, data, firmware, &content))
            return;
        {
            const TableFill fill(table);
            fillCardRow(row, content);
        }
        if (cardLink(row) == CardLink::Serial)
            showSerialCardRow(); // its "USB" mark and read-only cells stay
        showWriteComplete(cardtexts::configWritten(cardLabel(row)));
        return;
    }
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
    if (!m_dmxOutput->widgetOpen()) {
        // A scan over a line that is down would find nothing and could only empty the table.
        ui->statusBar->showMessage(cardtexts::translated(CardScanner::noLineMessage()));
        ui->statusBar->setStyleSheet(CardScanner::statusStyle());
        return;
    }
    // Only the line's cards are looked for on the line. The serial card is reached over its own link; the network
    // cards' rows are dropped and come back with the answers to the network scan sent above (a network card chosen
    // for "Flasher Listes" is chosen again when it answers).
    const int listRow = listCardRow();
    const QString awaited = listRow >= 0 && cardLink(listRow) == CardLink::Network ? m_listCard : QString();
    for (int r = ui->rdmTableWidget->rowCount() - 1; r >= 0; --r) {
        if (cardLink(r) == CardLink::Network)
            ui->rdmTableWidget->removeRow(r);
    }
    m_listCardAwaited = awaited;
    QList<CardScanner::TableRow> rows;
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r) {
        if (cardLink(r) == CardLink::Rdm) {
            const QTableWidgetItem *version = ui->rdmTableWidget->item(r, VersionColumn);
            rows.append({uidOfRow(r), cardRowContent(r).model, cardform::versionOf(version ? version->text() : QString())});
        }
    }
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
    // The scanner counts the line's rows it was given; the table also holds the serial card and network cards
    // that answer while the scan runs, so a step finds its row by the card's UID, never by its index.
    switch (step.action) {
    case CardScanStep::AddRow: {
        // Before the line's card that follows it in the scanner's order, or at the end.
        const int next = step.beforeUid ? rdmRowOfUid(step.beforeUid) : -1;
        const int row = next >= 0 ? next : table->rowCount();
        insertCardRow(row, step.content.uid, true);
        fillCardRow(row, step.content);
        break;
    }
    case CardScanStep::RefreshRow: {
        const int row = rdmRowOfUid(step.content.uid);
        if (row >= 0)
            fillCardRow(row, step.content);
        break;
    }
    case CardScanStep::RemoveRow: {
        const int row = rdmRowOfUid(step.content.uid);
        if (row >= 0)
            table->removeRow(row);
        break;
    }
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
        fitCardColumns();
    }
}

void MainWindow::addNetworkCard(const NetworkScanReply &reply)
{
    QStringList addresses;
    int networkRows = 0;
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r) {
        addresses.append(cardAddressText(r));
        const QTableWidgetItem *model = ui->rdmTableWidget->item(r, ModelColumn);
        if (model && model->text().toInt() == NetworkTransport::kNetworkCardModel)
            ++networkRows;
    }
    if (findNetworkCardRow(addresses, reply.sender) >= 0) {
        debugLine(QStringLiteral("trouvé ") + reply.sender);
        return;
    }
    if (networkRows >= NetworkTransport::kMaxScanReplies) {
        showNetworkCardLimit(NetworkTransport::kMaxScanReplies);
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
    if (!m_fitColumnsTimer->isActive())
        m_fitColumnsTimer->start();
    if (!m_listCardAwaited.isEmpty() && reply.sender == m_listCardAwaited) {
        m_listCardAwaited.clear();
        chooseListCard(0);
    }
}

bool MainWindow::rdmLineReady()
{
    if (m_dmxOutput->widgetOpen())
        return true;
    // Over a line that is down a transfer could only fail with "no answer": say what is wrong instead.
    ui->statusBar->showMessage(cardtexts::translated(CardScanner::noLineMessage()), 5000);
    return false;
}

void MainWindow::showNetworkCardLimit(int limit)
{
    ui->statusBar->showMessage(tr("Plus de %1 cartes réseau ont répondu : les autres ne sont pas listées").arg(limit));
}

// ---- Table actions ------------------------------------------------------------------------------------------

void MainWindow::on_rdmIdentifierPushButton_clicked()
{
    QTableWidget *table = ui->rdmTableWidget;
    if (table->rowCount() == 0)
        return;
    const int row = qMax(0, selectedCardRow());
    // Each card has its own state: identifying B never switches A off. Each card is told over its own link.
    const QString card = cardAddressText(row);
    const bool on = !m_identifying.contains(card);
    switch (cardLink(row)) {
    case CardLink::Serial:
        ui->statusBar->showMessage(cardtexts::notForSerialCard(tr("Identifier")), 5000);
        return;
    case CardLink::Network:
        if (!m_network) {
            ui->statusBar->showMessage(cardtexts::networkOff(cardLabel(row)), 5000);
            return;
        }
        m_network->sendIdentify(card, on);
        break;
    case CardLink::Rdm:
        if (!rdmLineReady())
            return;
        m_currentCard = uidOfRow(row);
        m_rdm->Identify(m_currentCard, on);
        break;
    }
    if (on)
        m_identifying.insert(card);
    else
        m_identifying.remove(card);
    updateIdentifyButton();
}

void MainWindow::updateIdentifyButton()
{
    const int row = selectedCardRow();
    m_identifyOn = row >= 0 && row < ui->rdmTableWidget->rowCount() && m_identifying.contains(cardAddressText(row));
    ui->rdmIdentifierPushButton->setStyleSheet(m_identifyOn ? kIdentifyStyle : QString());
}

void MainWindow::on_rdmTableWidget_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_currentCard = uidOfRow(index.row());
    chooseListCard(index.row());
}

void MainWindow::on_rdmTableWidget_cellChanged(int row, int column)
{
    qDebug().noquote().nospace() << "cliqué ligne:" << row << "  Col:" << column;
    // The totals always follow the line sizes.
    if (column >= FirstLineColumn && column < FirstLineColumn + 8)
        updateRowTotals(row);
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
    const int row = [this, uid] {
        for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r)
            if (uidOfRow(r) == uid)
                return r;
        return -1;
    }();
    auto text = [this, row](int column) {
        const QTableWidgetItem *item = row >= 0 ? ui->rdmTableWidget->item(row, column) : nullptr;
        return item ? item->text() : QString();
    };
    m_configDialog->setCard(uid, model, text(VersionColumn), text(NameColumn));
    m_configDialog->show();
    if (readRecord) {
        unsigned char record[rdm::kMaxPdl];
        const int size = m_rdm->GetParameter(uid, rdm::PidCardRecord, record);
        m_configDialog->setBinaryConfig(QByteArray(reinterpret_cast<const char *>(record), qMax(0, size)));
    } else if (!dialogReadsOnModel(model)) {
        m_configDialog->readConfig();
    }
}

// Config of a row: the editor the one rule of cardform names for the card's model and version, with that card's
// data, or a status-bar message saying why there is none.
void MainWindow::buttonConfigClicked(int line)
{
    if (line < 0)
        line = 0;
    const QTableWidget *table = ui->rdmTableWidget;
    if (line >= table->rowCount())
        return;
    const int model = table->item(line, ModelColumn) ? table->item(line, ModelColumn)->text().toInt() : 0;
    const QString version = table->item(line, VersionColumn) ? table->item(line, VersionColumn)->text() : QString();
    const QString name = table->item(line, NameColumn) ? table->item(line, NameColumn)->text() : QString();
    if (cardLink(line) == CardLink::Serial) {
        // The serial card: the QML dialog, over its link.
        m_qmlConfig->setSerialCard(true);
        showQmlConfig(uidOfRow(line), kSerialModel, m_usb->version(), true, name);
        return;
    }
    const bool networkRow = cardLink(line) == CardLink::Network;
    const cardform::EditorChoice choice = cardform::editorFor(model, cardform::versionOf(version), networkRow);
    if (choice.editor == cardform::Editor::None) {
        // The only card without an editor: a network card takes its configuration from its row.
        ui->statusBar->showMessage(tr("Carte réseau : modifier la ligne du tableau puis « Flasher la carte »"), 5000);
        return;
    }
    // Both editors read the card over RDM as they open: not over a line that is down.
    if (!rdmLineReady())
        return;
    m_currentCard = uidOfRow(line);
    m_qmlConfig->setSerialCard(false);
    if (choice.editor == cardform::Editor::QmlDialog)
        showQmlConfig(m_currentCard, model, version, true, name);
    else
        showConfigDialog(m_currentCard, model, choice.form == cardform::Form::Binary);
}

void MainWindow::on_rdmTableWidget_customContextMenuRequested(const QPoint &pos)
{
    QTableWidget *table = ui->rdmTableWidget;
    const QModelIndex index = table->indexAt(pos);
    if (!index.isValid())
        return;
    const int row = index.row();
    m_currentCard = uidOfRow(row);
    QStringList entries{tr("Config"), tr("Flasher la carte"), tr("Recopier config"), tr("Historique…")};
    if (m_useNetwork)
        entries << tr("MAJ") << QStringLiteral("getProg");
    switch (m_prompts->menuChoice(table, table->viewport()->mapToGlobal(pos), entries)) {
    case 0:
        buttonConfigClicked(row);
        break;
    case 1:
        flashConfig(row);
        break;
    case 2: {
        // The serial card's configuration lives in the QML dialog: it gives no line cells and takes none.
        if (cardLink(row) == CardLink::Serial) {
            ui->statusBar->showMessage(cardtexts::notForSerialCard(tr("Recopier config")), 5000);
            break;
        }
        const TableFill fill(table);
        for (int other = 0; other < table->rowCount(); ++other) {
            if (other == row || cardLink(other) == CardLink::Serial)
                continue;
            for (int c = FirstLineColumn; c < FirstLineColumn + 8; ++c)
                cardCell(other, c)->setText(table->item(row, c) ? table->item(row, c)->text() : QString());
            updateRowTotals(other);
        }
        break;
    }
    case 3:
        showCardHistory(row);
        break;
    case 4:
        debugLine(QStringLiteral("Ask MAJ"));
        // Each card over its own link: the serial card has an update request of its own, RDM cards none.
        if (cardLink(row) == CardLink::Serial) {
            if (m_usb->requestUpdate())
                ui->statusBar->showMessage(tr("MAJ demandée à %1").arg(cardLabel(row)), 5000);
            else
                ui->statusBar->showMessage(cardtexts::serialSendFailed(cardLabel(row)), 5000);
        } else if (cardLink(row) == CardLink::Rdm) {
            ui->statusBar->showMessage(cardtexts::notForRdmCard(tr("MAJ")), 5000);
        } else if (m_network) {
            m_network->sendUpdateRequest(cardAddressText(row));
            ui->statusBar->showMessage(tr("MAJ demandée à %1").arg(cardLabel(row)), 5000);
        }
        break;
    case 5:
        debugLine(QStringLiteral("Ask getProg"));
        if (cardLink(row) == CardLink::Serial) {
            ui->statusBar->showMessage(cardtexts::notForSerialCard(QStringLiteral("getProg")), 5000);
        } else if (cardLink(row) == CardLink::Rdm) {
            ui->statusBar->showMessage(cardtexts::notForRdmCard(QStringLiteral("getProg")), 5000);
        } else if (m_network) {
            m_network->sendProgramRequest(cardAddressText(row));
            ui->statusBar->showMessage(tr("getProg demandé à %1").arg(cardLabel(row)), 5000);
        }
        break;
    default:
        break;
    }
}

void MainWindow::on_tabWidget_currentChanged(int index)
{
    // The serial card is one more row of the card page, beside the cards of the line and of the network.
    if (index == kCardTab)
        showSerialCardRow();
}

// ---- Configuration history ----------------------------------------------------------------------------------

// "Historique…": the versions kept for the card of a row (time, name, address), and a button that writes the chosen
// one back after a question naming the card. The dialog is rebuilt for each card and stays until closed.
void MainWindow::showCardHistory(int row)
{
    QTableWidget *table = ui->rdmTableWidget;
    if (row < 0 || row >= table->rowCount())
        return;
    if (cardLink(row) == CardLink::Network) {
        ui->statusBar->showMessage(tr("Carte réseau : pas d'historique"), 5000);
        return;
    }
    const quint64 uid = uidOfRow(row);
    const QString label = table->item(row, NameColumn) ? table->item(row, NameColumn)->text() : QString();
    const bool serial = cardLink(row) == CardLink::Serial;
    delete findChild<QDialog *>(QStringLiteral("cardHistoryDialog"));
    auto *dialog = new CardHistoryDialog(uid, label, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CardHistoryDialog::writeRequested, this,
            [this, uid, label, serial](const QString &path, const QString &time, const QString &name) {
                const QString question = tr("Écrire la configuration du %1 (%2) dans la carte %3 %4 ?")
                                             .arg(time, name, uidText(uid), label)
                                             .trimmed();
                if (m_prompts->ask(this, question, QString(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                    != QMessageBox::Yes)
                    return;
                if (serial)
                    loadSerialCardVersion(path, label);
                else
                    writeConfigurationFile(uid, path);
            });
    dialog->show();
}

// A configuration write the card took only in part: the progress has shown "No Answer" or a refusal already, this
// says what the card may now hold.
void MainWindow::reportIncompleteWrite(quint64 uid, const TransferReport &report)
{
    if (report.result == TransferResult::Ok || report.result == TransferResult::NoAnswer
        || report.result == TransferResult::TooLarge)
        return;
    const int row = rowOfCard(uid);
    const QString card = row >= 0 ? cardLabel(row) : cardtexts::cardName(QString(), uidText(uid));
    m_prompts->message(this, cardtexts::incompleteWrite(card, report.pagesAcked, report.pagesTotal));
}

// Writes a configuration file (a kept version) into a card over RDM, keeping what it holds first; the row follows.
bool MainWindow::writeConfigurationFile(quint64 uid, const QString &path)
{
    QByteArray content;
    cardform::ConfigFile file;
    if (!safefile::readRegularFile(path, &content) || !cardform::parseFile(content, &file, nullptr)) {
        m_prompts->message(this, tr("Impossible de lire la configuration %1.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this);
    configwrite::Options options;
    options.resetWaitMs = kResetWaitMs;
    const configwrite::Result result = configwrite::writeConfiguration(*m_rdm, uid, file, options, &progress);
    if (result.status == configwrite::Result::ReadFailed) {
        m_prompts->message(this, tr("La configuration actuelle de la carte %1 ne se lit pas entière et ce fichier "
                                    "n'en change que certains champs : rien n'est envoyé.")
                                     .arg(uidText(uid)));
        return false;
    }
    if (!reportConfigWrite(uid, result))
        return false;
    refreshRowAfterWrite(uid, result.identity.form == cardform::Form::Json, result.payload);
    return true;
}

// What a configuration write that did not end well tells the operator; true when it ended well. ReadFailed is worded
// by each caller (what was missing differs).
bool MainWindow::reportConfigWrite(quint64 uid, const configwrite::Result &result)
{
    switch (result.status) {
    case configwrite::Result::Ok:
        return true;
    case configwrite::Result::NoAnswer:
        ui->statusBar->showMessage(tr("*** La carte ne répond pas ***"), 5000);
        return false;
    case configwrite::Result::FormMismatch:
        m_prompts->message(this, tr("Configuration non destinée à cette carte"));
        return false;
    case configwrite::Result::NotKept:
        m_prompts->message(this, tr("La configuration actuelle de la carte ne peut pas être conservée (%1) : rien "
                                    "n'est envoyé.")
                                     .arg(result.why));
        return false;
    case configwrite::Result::WriteIncomplete:
    case configwrite::Result::ReadBackDiffers: // not asked for by the window
        reportIncompleteWrite(uid, result.transfer);
        return false;
    case configwrite::Result::ReadFailed: // worded by the caller
        return false;
    }
    return false;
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
    // The lists go to the double-clicked card, whatever card other actions talked to since.
    const int listRow = listCardRow();
    if (listRow < 0) {
        ui->statusBar->showMessage(tr("Double-cliquer la ligne d'une carte pour la choisir pour « Flasher Listes »"),
                                   5000);
        return;
    }
    // Over the chosen card's own link only, and only once that link is there.
    const CardLink link = cardLink(listRow);
    const QString card = cardLabel(listRow);
    if (link == CardLink::Rdm && !rdmLineReady())
        return;
    if (link == CardLink::Network && !m_network) {
        ui->statusBar->showMessage(cardtexts::networkOff(card), 5000);
        return;
    }
    if (link == CardLink::Serial && !m_usb->isOpen()) {
        ui->statusBar->showMessage(cardtexts::serialSendFailed(card), 5000);
        return;
    }
    const int listCount = ui->listeSpinBox->maximum();
    int totalLines = 0;
    const QByteArray image = listImageForCard(&totalLines);
    if (image.isEmpty())
        return;
    if (link == CardLink::Serial) {
        // The card acknowledges once it stored the lists (serialCardAcknowledged).
        m_usb->setDmxPause(50);
        if (!m_usb->writeList(image)) {
            ui->statusBar->showMessage(cardtexts::serialSendFailed(card), 5000);
            return;
        }
        m_serialListCard = card;
        m_serialListLines = totalLines;
        m_progressBar->setMaximum(2);
        m_progressBar->setValue(1);
        ui->statusBar->showMessage(cardtexts::listsSentSerial(card, image.size()), 5000);
        return;
    }
    const QString cardAddress = cardAddressText(listRow);
    bool stored = true;
    if (link == CardLink::Rdm) {
        m_currentCard = uidOfRow(listRow);
        ui->statusBar->showMessage(tr("Init Carte"), 100);
        WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this, card);
        TransferReport report;
        writeLists(*m_rdm, m_currentCard, image, &progress, &report);
        stored = report.result == TransferResult::Ok;
        if (!stored && report.result != TransferResult::NoAnswer && report.result != TransferResult::TooLarge)
            m_prompts->message(this, cardtexts::incompleteWrite(card, report.pagesAcked, report.pagesTotal));
    } else {
        NetworkTransport::ListSteps steps;
        steps.listStarts = [this](int list, int lines) {
            ui->statusBar->showMessage(tr("Liste: %1").arg(list + 1), 3000);
            debugLine(QStringLiteral(" lu ") + QString::number(lines) + QStringLiteral("lignes"));
        };
        steps.lineSent = [this](int line, int lines) {
            debugLine(QStringLiteral("ligne ") + QString::number(line));
            m_progressBar->setMaximum(100);
            m_progressBar->setValue((line + 1) * 100 / lines);
        };
        m_network->sendLists(cardAddress, cardimages::kListLineSize, cardimages::listsLines(m_lists, listCount), steps);
    }
    ui->statusBar->showMessage(tr("Nombre de lignes: %1").arg(totalLines), 3000);
    glintrowSleepMs(kResetWaitMs);
    if (stored)
        showWriteComplete(link == CardLink::Network ? cardtexts::listsSent(card, totalLines)
                                                    : cardtexts::listsWritten(card, totalLines));
    else
        m_progressBar->setValue(0);
}

// "Flasher la carte": only the fields the operator changed in the row since it was last filled go into the card,
// on top of the record the card holds now (read just before, and kept in its history), so that a write made
// elsewhere (a dialog, glintrow-card) is never undone by a stale row.
void MainWindow::flashConfig(int row)
{
    debugLine(QStringLiteral("Envoi ligne ") + QString::number(row));
    QTableWidget *table = ui->rdmTableWidget;
    if (row < 0 || row >= table->rowCount())
        return;
    const CardRow content = cardRowContent(row);
    // A row filled from a JSON configuration is no 92-byte record: writing one would replace the card's whole
    // configuration. Such cards are configured through "Config".
    if (!content.has(CardRow::ModeIndex)) {
        ui->statusBar->showMessage(tr("Carte JSON : utiliser Config"), 3000);
        return;
    }
    // Each card over its own link: a network card by a datagram to its address, a card of the line by RDM only.
    const CardLink link = cardLink(row);
    const bool networkRow = link == CardLink::Network;
    if (networkRow && !m_network) {
        ui->statusBar->showMessage(cardtexts::networkOff(cardLabel(row)), 5000);
        return;
    }
    if (!networkRow && !rdmLineReady())
        return;
    const quint64 uid = networkRow ? (content.hasRecord ? content.record.uid : 0) : uidOfRow(row);
    CardRecord wanted;
    int universe = 1;
    QString error;
    if (!recordFromRow(content, uid, content.hasRecord ? &content.record : nullptr, &wanted, &universe, &error)) {
        m_prompts->message(this, cardtexts::translated(error));
        return;
    }
    if (content.addressText.contains(QLatin1Char(':')))
        debugLine(QStringLiteral("Univers ") + QString::number(universe) + QStringLiteral("\tadresse ")
                  + QString::number(wanted.address));

    const QStringList filledTexts = cardCell(row, UidColumn)->data(kSnapshotRole).toStringList();
    const QStringList nowTexts = rowTexts(table, row, NameColumn, FirstLineColumn);
    const QString card = cardLabel(row);
    const configwrite::RowEdits edits{wanted, content.hasRecord ? &content.record : nullptr, filledTexts, nowTexts};
    QByteArray written;
    if (networkRow) {
        // A network card answers no read: the edits go over the record it last reported.
        CardRecord record;
        if (!configwrite::recordFromRowEdits(nullptr, edits, &record)) {
            ui->statusBar->showMessage(tr("Configuration de la carte inconnue : rien n'est envoyé"), 5000);
            return;
        }
        debugLine(QStringLiteral("Options : ") + QString::number(record.options));
        ui->statusBar->showMessage(tr("Envoi de la configuration"), 1000);
        debugLine(QStringLiteral("SendNetwork : "));
        m_network->sendConfiguration(cardAddressText(row), record, universe);
        written = record.build();
    } else {
        ui->statusBar->showMessage(tr("Envoi de la configuration"), 1000);
        WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this, card);
        configwrite::Options options;
        options.resetWaitMs = kResetWaitMs;
        const configwrite::Result result = configwrite::writeRowEdits(*m_rdm, uid, edits, options, &progress);
        if (result.reset)
            m_currentCard = uid;
        if (result.status == configwrite::Result::ReadFailed) {
            ui->statusBar->showMessage(tr("Configuration de la carte inconnue : rien n'est envoyé"), 5000);
            return;
        }
        if (!reportConfigWrite(uid, result))
            return;
        written = result.payload;
        CardRecord record;
        CardRecord::parse(written, &record);
        debugLine(QStringLiteral("Options : ") + QString::number(record.options));
    }
    // The row shows what the card holds now; its model and address cells stay as they are (the address keeps its
    // universe form).
    CardRow filled;
    rowFromWrittenConfig(false, written, cardform::kModelByteMinVersion, &filled);
    filled.fields &= ~(CardRow::Model | CardRow::Address);
    filled.addressText = content.addressText;
    {
        const TableFill fill(table);
        fillCardRow(row, filled);
    }
    showWriteComplete(networkRow ? cardtexts::configSent(card) : cardtexts::configWritten(card));
}

void MainWindow::on_actionEnvoi_Liste_triggered()
{
    const QString fileName =
        m_prompts->openFileName(this, tr("Ouvrir un fichier"), QDir::currentPath(), QStringLiteral("*.csv"));
    debugLine(QStringLiteral("fichier : ") + fileName);
    if (fileName.isEmpty())
        return;
    // A file larger than any card could hold is refused before it is read or parsed.
    const QString tooLarge = cardimages::csvFileSizeError(QFileInfo(fileName).size());
    if (!tooLarge.isEmpty()) {
        m_prompts->message(this, cardtexts::translated(tooLarge));
        return;
    }
    QByteArray content;
    if (!safefile::readRegularFile(fileName, &content, nullptr, cardimages::kMaxCsvFileBytes + 1)) {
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
    const CardLink link = cardLink(row);
    const QString card = cardLabel(row);
    if (link == CardLink::Serial) {
        ui->statusBar->showMessage(cardtexts::notForSerialCard(tr("Envoi Liste")), 5000);
        return;
    }
    if (link == CardLink::Rdm && model >= 10) {
        ui->statusBar->showMessage(cardtexts::notForModel(tr("Envoi Liste"), model), 5000);
        return;
    }
    if (link == CardLink::Rdm) {
        if (!rdmLineReady())
            return;
        // The lines go to the card of the selected row.
        m_currentCard = uidOfRow(row);
        WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this, card);
        TransferReport report;
        writeToCard(*m_rdm, m_currentCard, image.data, cardtransfer::kTypeLists, 0, &progress, &report);
        glintrowSleepMs(kResetWaitMs);
        ui->statusBar->showMessage(tr("Reset"), 3000);
        resetCurrentCard();
        if (report.result == TransferResult::Ok)
            showWriteComplete(cardtexts::csvWritten(card, image.lines));
        else if (report.result != TransferResult::NoAnswer && report.result != TransferResult::TooLarge)
            m_prompts->message(this, cardtexts::incompleteWrite(card, report.pagesAcked, report.pagesTotal));
    } else {
        debugLine(QStringLiteral("Envoi sur Wifi"));
        ui->statusBar->showMessage(tr("Init Carte"), 100);
        if (!m_network) {
            // Without the network option there is no socket to reach a network card with.
            ui->statusBar->showMessage(cardtexts::networkOff(card), 5000);
            return;
        }
        QList<QByteArray> lines;
        const QByteArray body = image.data.mid(4);
        for (int k = 0; k < image.lines; ++k)
            lines.append(body.mid(k * image.fields, image.fields));
        m_network->sendListPaced(cardAddressText(row), image.fields, lines, [this](int k) {
            ui->statusBar->showMessage(tr("Envoi ligne %1").arg(k), 1000);
        });
        debugLine(QStringLiteral("Nombre de lignes: ") + QString::number(image.lines));
        showWriteComplete(cardtexts::listsSent(card, image.lines));
    }
}

void MainWindow::on_actionEnvoi_Image_triggered()
{
    const QString fileName = m_prompts->openFileName(this, tr("Open File"), QDir::currentPath(), QString());
    if (fileName.isEmpty())
        return;
    // Only a regular file whose header declares a picture that fits the card is decoded, before anything is asked.
    QImage picture;
    QString pictureError;
    if (!safefile::isReadableRegularFile(fileName) || !cardimages::loadCardPicture(fileName, &picture, &pictureError)) {
        if (!pictureError.isEmpty())
            m_prompts->message(this, cardtexts::translated(pictureError));
        else
            m_prompts->message(this, tr("Cannot load %1.").arg(QDir::toNativeSeparators(fileName)), tr("Image Viewer"));
        return;
    }
    const cardimages::BuildResult image = cardimages::buildCardImage(picture);
    if (!image.ok()) {
        m_prompts->message(this, cardtexts::translated(image.error));
        return;
    }
    // Pictures go over RDM only, to the current card.
    const int row = rowOfCard(m_currentCard);
    if (row >= 0 && cardLink(row) == CardLink::Serial) {
        ui->statusBar->showMessage(cardtexts::notForSerialCard(tr("Envoi Image")), 5000);
        return;
    }
    if (!rdmLineReady())
        return;
    bool ok = false;
    const int number = m_prompts->intInput(this, tr(" Numéro d'image :"), tr("Numéro d'image"), 1, 1, 10, 1, &ok);
    if (!ok)
        return;
    debugLine(QStringLiteral("Send size :") + QString::number(image.data.size()));
    const QString card = row >= 0 ? cardLabel(row) : cardtexts::cardName(QString(), uidText(m_currentCard));
    WindowTransferProgress progress(ui->statusBar, m_progressBar, *m_prompts, this, card);
    TransferReport report;
    writeToCard(*m_rdm, m_currentCard, image.data, cardtransfer::kTypeLists, number, &progress, &report);
    glintrowSleepMs(kResetWaitMs);
    ui->statusBar->showMessage(tr("Reset"), 3000);
    resetCurrentCard();
    if (report.result == TransferResult::Ok)
        showWriteComplete(cardtexts::pictureWritten(card, number));
    else if (report.result != TransferResult::NoAnswer && report.result != TransferResult::TooLarge)
        m_prompts->message(this, cardtexts::incompleteWrite(card, report.pagesAcked, report.pagesTotal));
}

// ---- Links of the rows: RDM, network, the serial card -------------------------------------------------------

// A kept version of the serial card goes back through the QML dialog, which writes over the serial link: the dialog
// reads the card first (so that what it holds is kept before the write) and loads the version once that read has
// arrived; "Envoi Config" writes it.
void MainWindow::loadSerialCardVersion(const QString &path, const QString &label)
{
    if (!m_usb->isOpen()) {
        ui->statusBar->showMessage(cardtexts::serialSendFailed(cardtexts::cardName(label, kSerialMark)), 5000);
        return;
    }
    QByteArray content;
    cardform::ConfigFile file;
    if (!safefile::readRegularFile(path, &content) || !cardform::parseFile(content, &file, nullptr)
        || file.form != cardform::Form::Json) {
        m_prompts->message(this, tr("Impossible de lire la configuration %1.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    m_qmlConfig->setSerialCard(true);
    showQmlConfig(m_usb->cardKey(), kSerialModel, m_usb->version(), false, label);
    m_qmlConfig->loadAfterRead(file.jsonText);
}

MainWindow::CardLink MainWindow::cardLink(int row) const
{
    const QTableWidgetItem *item = ui->rdmTableWidget->item(row, UidColumn);
    if (item && item->data(kSerialRole).toBool())
        return CardLink::Serial;
    if (item && item->text().contains(QLatin1Char('.')))
        return CardLink::Network;
    return CardLink::Rdm;
}

int MainWindow::serialCardRow() const
{
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r) {
        const QTableWidgetItem *item = ui->rdmTableWidget->item(r, UidColumn);
        if (item && item->data(kSerialRole).toBool())
            return r;
    }
    return -1;
}

int MainWindow::rowOfCard(quint64 uid) const
{
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r) {
        if (cardLink(r) != CardLink::Network && uidOfRow(r) == uid)
            return r;
    }
    return -1;
}

QString MainWindow::cardLabel(int row) const
{
    const QTableWidget *table = ui->rdmTableWidget;
    if (row < 0 || row >= table->rowCount())
        return cardtexts::cardName(QString(), QString());
    const QTableWidgetItem *name = table->item(row, NameColumn);
    return cardtexts::cardName(name ? name->text() : QString(),
                               cardLink(row) == CardLink::Serial ? kSerialMark : cardAddressText(row));
}

int MainWindow::rdmRowOfUid(quint64 uid) const
{
    for (int r = 0; r < ui->rdmTableWidget->rowCount(); ++r) {
        if (cardLink(r) == CardLink::Rdm && uidOfRow(r) == uid)
            return r;
    }
    return -1;
}

void MainWindow::showWriteComplete(const QString &message)
{
    m_progressBar->setMaximum(qMax(1, m_progressBar->maximum()));
    m_progressBar->setValue(m_progressBar->maximum());
    ui->statusBar->showMessage(message, 10000);
}

void MainWindow::wireSerialCard()
{
    connect(m_usb, &usbComm::linkOpened, this, &MainWindow::showSerialCardRow);
    connect(m_usb, &usbComm::versionReceived, this, &MainWindow::showSerialCardRow);
    connect(m_usb, &usbComm::linkClosed, this, &MainWindow::removeSerialCardRow);
    connect(m_usb, &usbComm::ackWriteConfig, this, &MainWindow::serialCardAcknowledged);
    connect(m_qmlConfig, &QmlConfig::loadedAfterRead, this, [this] {
        const int row = serialCardRow();
        if (row >= 0 && m_qmlConfig->serialCard())
            ui->statusBar->showMessage(
                tr("Version chargée pour %1 : « Envoi Config » l'écrit dans la carte").arg(cardLabel(row)), 10000);
    });
}

// The serial card's row: its name, "USB" where the line's cards show their address, model 21 and its version. Its
// configuration is edited in the QML dialog (Config), so none of its cells is edited in the table.
void MainWindow::showSerialCardRow()
{
    if (!m_usb || !m_usb->isOpen())
        return;
    QTableWidget *table = ui->rdmTableWidget;
    const TableFill fill(table);
    int row = serialCardRow();
    if (row < 0) {
        row = 0;
        insertCardRow(row, m_usb->cardKey(), true);
        cardCell(row, UidColumn)->setData(kSerialRole, true);
        cardCell(row, NameColumn)->setText(kSerialName);
        cardCell(row, ModelColumn)->setText(QString::number(kSerialModel));
    }
    const QString version = m_usb->version().trimmed();
    QTableWidgetItem *versionCell = cardCell(row, VersionColumn);
    versionCell->setText(version.mid(version.lastIndexOf(QLatin1Char(' ')) + 1));
    versionCell->setToolTip(version);
    cardCell(row, AddressColumn)->setText(kSerialMark);
    cardCell(row, AddressColumn)->setToolTip(tr("Carte reliée par USB (%1)").arg(m_usb->portName()));
    for (int c = NameColumn; c < CardColumns; ++c) {
        QTableWidgetItem *item = cardCell(row, c);
        item->setFlags(item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
    }
}

void MainWindow::removeSerialCardRow()
{
    const int row = serialCardRow();
    if (row < 0)
        return;
    const TableFill fill(ui->rdmTableWidget);
    ui->rdmTableWidget->removeRow(row);
    m_serialListCard.clear();
}

// The serial card acknowledges a list as it acknowledges a configuration (the QML dialog answers for the ones it
// sent itself).
void MainWindow::serialCardAcknowledged()
{
    if (m_serialListCard.isEmpty())
        return;
    showWriteComplete(cardtexts::listsWritten(m_serialListCard, m_serialListLines));
    m_serialListCard.clear();
}
