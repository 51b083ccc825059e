// The main window's channel panel (sixteen sliders driving the DMX universe, effect and modulation descriptions,
// black-out, address, recopy), the editing of the memory table and the list player.
#include "tablecells.h"
#include "mainwindow.h"

#include "channelpanel.h"
#include "clicklabel.h"
#include "dmxnetwork.h"
#include "helptool.h"
#include "kaltotablewidget.h"
#include "showdocument.h"
#include "simulation.h"

#include "ui_mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QSlider>
#include <QTimer>

namespace {

// Texts for a row added from the table's context menu; a memory made with the "new" button takes
// its name from the user and its values from the panel instead.
const QString kInsertedName = QStringLiteral("...");
const QString kInsertedDuration = QStringLiteral("0:10");
const QString kNewMemoryDuration = QStringLiteral("0:30");
// Sixteen zeros, one for each panel channel, so an inserted row holds a complete dark panel.
const QString kZeroValues = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
const QString kBlackOutOnStyle = QStringLiteral("background-color: rgb(255, 0, 0);");
const QString kBlackOutOffStyle = QStringLiteral("background-color: rgb(240, 240, 240);");
// The French tooltip a slider got from its channel map, kept so a language switch can translate it again.
const char *const kSourceToolTip = "channelMapToolTip";

// The channel maps' tooltips are French texts of the configuration resource; they are translated in the main
// window's context like its own texts, and listed here so they get their entries.
[[maybe_unused]] const char *const kChannelMapTips[] = {
    QT_TRANSLATE_NOOP("MainWindow", "Choix de l'effet"),
    QT_TRANSLATE_NOOP("MainWindow", "Couleur 1"),
    QT_TRANSLATE_NOOP("MainWindow", "Dimmer"),
    QT_TRANSLATE_NOOP("MainWindow", "Vitesse"),
    QT_TRANSLATE_NOOP("MainWindow", "Taille"),
    QT_TRANSLATE_NOOP("MainWindow", "Espacement"),
    QT_TRANSLATE_NOOP("MainWindow", "Couleur (2) de Fond"),
    QT_TRANSLATE_NOOP("MainWindow", "Dimmer Couleur de Fond"),
    QT_TRANSLATE_NOOP("MainWindow", "Val max"),
    QT_TRANSLATE_NOOP("MainWindow", "Roll"),
    QT_TRANSLATE_NOOP("MainWindow", "Ouverture"),
    QT_TRANSLATE_NOOP("MainWindow", "Rouge"),
    QT_TRANSLATE_NOOP("MainWindow", "Vert"),
    QT_TRANSLATE_NOOP("MainWindow", "Bleu"),
    QT_TRANSLATE_NOOP("MainWindow", "Validation"),
    QT_TRANSLATE_NOOP("MainWindow", "Activer/Désactiver"),
    QT_TRANSLATE_NOOP("MainWindow", "couleur 1"),
    QT_TRANSLATE_NOOP("MainWindow", "couleur 2"),
    QT_TRANSLATE_NOOP("MainWindow", "couleur 3"),
};

// The French text itself is the lookup key in the "MainWindow" context. A tooltip with no
// translation comes back unchanged, so a text missing from the list above is still shown, in
// French.
QString translatedToolTip(const QString &french)
{
    return french.isEmpty() ? french : QCoreApplication::translate("MainWindow", french.toUtf8().constData());
}
// In milliseconds. playerTimerfunc takes one off m_playerRemaining at each tick, so this period is
// what makes the row durations count in seconds.
constexpr int kPlayerTick = 1000;

// Clears only the editable flag: the cell can still be selected and read, but its text changes
// only through code.
void makeReadOnly(QTableWidgetItem *item)
{
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

} // namespace

// ---- Channel panel ------------------------------------------------------------------------------------------

void MainWindow::buildChannelPanel()
{
    // Carries the channel index from the sliders to potarsAction. Blocking this one object's
    // signals moves the sliders without writing the universe, which is how the network side shows
    // incoming values.
    m_potarMapper = new QSignalMapper(this);
    for (int i = 0; i < panel::kChannels; ++i) {
        // Channels 0 to 7 fill the first grid and 8 to 15 the second. For example i = 10 lands in
        // dmx2GridLayout, column 2, and is labelled 11.
        QGridLayout *grid = i < 8 ? ui->dmx1GridLayout : ui->dmx2GridLayout;
        const int column = i % 8;
        const QString number = QString::number(i + 1);

        auto *top = new QLabel(this);
        top->setMinimumWidth(50);
        auto *value = new clickLabel(QStringLiteral("0"), this);
        value->setObjectName(QStringLiteral("dmxValueLabel") + number);
        value->setAlignment(Qt::AlignCenter);
        auto *slider = new QSlider(Qt::Vertical, this);
        slider->setObjectName(QStringLiteral("dmxSlider") + number);
        slider->setRange(0, 255);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setValue(0);
        auto *channel = new QLabel(number, this);
        channel->setObjectName(QStringLiteral("dmxChannelLabel") + number);
        // m_dmxOffset counts from 0 while the addresses shown count from 1: offset 0 gives 1 to
        // 16.
        auto *dmx = new QLabel(QString::number(m_dmxOffset + i + 1), this);
        dmx->setObjectName(QStringLiteral("dmxNumberLabel") + number);
        dmx->setAlignment(Qt::AlignCenter);

        grid->addWidget(top, 0, column);
        grid->addWidget(value, 1, column);
        grid->addWidget(slider, 2, column, Qt::AlignHCenter);
        grid->addWidget(channel, 3, column, Qt::AlignHCenter);
        grid->addWidget(dmx, 4, column);

        // Connected directly and not through the mapper, so the number under the user's eyes
        // follows the slider even while the mapper is blocked.
        connect(slider, &QSlider::valueChanged, value, qOverload<int>(&QLabel::setNum));
        connect(slider, &QSlider::valueChanged, m_potarMapper, qOverload<>(&QSignalMapper::map));
        m_potarMapper->setMapping(slider, i);

        m_valueLabels[size_t(i)] = value;
        m_potars[size_t(i)] = slider;
        m_dmxNumberLabels[size_t(i)] = dmx;
    }
    connect(m_potarMapper, &QSignalMapper::mappedInt, this, &MainWindow::potarsAction);
    // Only the fourth channel's value label reacts to a double click; it mirrors that channel's
    // value.
    connect(m_valueLabels[3], &clickLabel::doubleClicked, this, &MainWindow::labelSensClicked);

    // The index is set together with the map it stands for, because refreshEffectDescription
    // applies a map only when the index changes.
    m_channelMapIndex = 0;
    applyChannelMap(0);
}

// Returns null for an index outside the panel. setPotar, channelValue and applyChannelMap rely on
// that instead of checking the range themselves.
QSlider *MainWindow::potar(int index) const
{
    return index >= 0 && index < panel::kChannels ? m_potars[size_t(index)] : nullptr;
}

// An unknown channel reads as 0, the same as a slider at the bottom, so callers cannot tell the
// two apart.
int MainWindow::channelValue(int num) const
{
    const QSlider *slider = potar(num);
    return slider ? slider->value() : 0;
}

// A snapshot in channel order, index 0 being channel 1. The modulation description and the
// recorded memories are both built from it.
std::array<int, 16> MainWindow::panelValues() const
{
    std::array<int, 16> values{};
    for (int i = 0; i < panel::kChannels; ++i)
        values[size_t(i)] = channelValue(i);
    return values;
}

void MainWindow::setPotar(int num, int val)
{
    // The slider's own valueChanged path writes the universe and refreshes the descriptions.
    if (QSlider *slider = potar(num))
        slider->setValue(qBound(0, val, 255));
}

// Runs for each slider change that passes the mapper, and is called directly when the network
// gives the panel back. Three cases are tried in order: a driving network input leaves the
// universe alone, black-out writes 0, and otherwise the value is written. The descriptions are
// refreshed in all three.
void MainWindow::potarsAction(int index)
{
    if (index < 0 || index >= panel::kChannels)
        return;
    const int value = channelValue(index);
    // With offset 32, channel index 3 writes byte 35, which is DMX address 36.
    const int byte = m_dmxOffset + index;
    if (m_dmxNetwork && m_dmxNetwork->inputDriving()) {
        // The universe is the network input's: a value set meanwhile (player, memories) only moves the slider.
    } else if (ui->BlackOutCheckBox->isChecked()) {
        // The slider keeps its position while its byte stays dark; that position is what comes
        // back when black-out is cleared.
        if (byte >= 0 && byte < kUniverseSize)
            m_universe[size_t(byte)] = 0;
    } else {
        if (byte >= 0 && byte < kUniverseSize)
            m_universe[size_t(byte)] = static_cast<unsigned char>(value);
        if (ui->recopieCheckBox->isChecked()) {
            // Channel index 3 is repeated at bytes 19, 35, 51 and so on to the end of the
            // universe. Counting from index and not from byte relies on the panel being at address
            // 1, which on_recopieCheckBox_toggled demands.
            for (int copy = index + 16; copy < kUniverseSize; copy += 16)
                m_universe[size_t(copy)] = static_cast<unsigned char>(value);
        }
    }

    // The ninth channel's value goes along because it selects the channel the modulation acts on,
    // and so decides whether a move of this slider concerns the modulation text.
    switch (panel::refreshFor(index, channelValue(8))) {
    case panel::Refresh::Effect:
        refreshEffectDescription();
        break;
    case panel::Refresh::Modulation:
        refreshModulationDescription();
        break;
    case panel::Refresh::None:
        break;
    }
}

// Derives the effect's name, its half of the help text and the sliders' channel map from the first
// channel alone. Where both descriptions are refreshed, this one runs first: a new map can restyle
// the sliders, and refreshModulationDescription then sets channel 10's style over it.
void MainWindow::refreshEffectDescription()
{
    const int effect = channelValue(0);
    const panel::EffectDescription d = panel::effectDescription(effect, m_effectTable);
    if (!d.keepsComment)
        ui->effectCommentLabel->setText(d.familyName);
    // The help text has two halves, refreshed independently. Each is stored so that showHelpText
    // can join a new one with the latest other one.
    m_effectHelp = d.half;
    showHelpText();

    const int map = panel::channelMapIndex(effect);
    // Most moves stay within one map. Comparing first avoids resetting tooltips and style sheets
    // at each step of the slider, and leaves channel 10's modulation style in place.
    if (map != m_channelMapIndex) {
        m_channelMapIndex = map;
        applyChannelMap(map);
    }
}

void MainWindow::refreshModulationDescription()
{
    const std::array<int, 16> values = panelValues();
    const panel::ModulationDescription d = panel::modulationDescription(values);
    if (!d.described) {
        // Only the label changes here: the help half and the caption keep their last described
        // values, and modulationCaptionChanged is not emitted.
        ui->MasterCommentLabel->setText(QStringLiteral("..."));
    } else {
        m_modulationHelp = d.half;
        m_modulationCaption = d.caption;
        ui->MasterCommentLabel->setText(d.caption);
        emit modulationCaptionChanged(d.caption);
        showHelpText();
    }
    // Channel 10's slider shows the scale of the channel the modulation acts on.
    if (values[8] >= 10) {
        // The scale is looked up in the first channel map, whichever map is applied at the moment.
        // Below 10 the slider keeps the style it already has.
        m_potars[9]->setStyleSheet(panel::channel10StyleSheet(
            values[8], m_configResource.value(QStringLiteral("dmxMap")).toArray().at(0).toObject()
                           .value(QStringLiteral("canaux")).toArray()));
    }
}

QString MainWindow::helpToolText() const
{
    return panel::helpText(m_effectHelp, m_modulationHelp);
}

void MainWindow::showHelpText()
{
    if (m_helpTool)
        m_helpTool->setHelpText(helpToolText());
}

// Gives the sliders the tooltips and style sheets of one map from the configuration resource. An
// index without a map changes nothing, and a slider the map does not mention keeps what the
// previous map gave it.
void MainWindow::applyChannelMap(int mapIndex)
{
    const QJsonArray maps = m_configResource.value(QStringLiteral("dmxMap")).toArray();
    if (mapIndex < 0 || mapIndex >= maps.size())
        return;
    const QJsonArray entries = maps.at(mapIndex).toObject().value(QStringLiteral("canaux")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject e = entry.toObject();
        bool ok = false;
        // The channel is stored as text and counts from 0, so "3" means the fourth slider. A
        // missing, non-numeric or out-of-range value, or a JSON number in place of the text, makes
        // the entry be skipped.
        const int n = e.value(QStringLiteral("n")).toString().toInt(&ok);
        QSlider *slider = ok ? potar(n) : nullptr;
        if (!slider)
            continue;
        const QString tip = e.value(QStringLiteral("tt")).toString();
        // The source text is kept beside the translated one because a translation cannot serve as
        // the key for the next language.
        slider->setProperty(kSourceToolTip, tip);
        slider->setToolTip(translatedToolTip(tip));
        slider->setStyleSheet(e.value(QStringLiteral("ss")).toString());
    }
}

// Translates again from the stored French texts without applying the map anew, so the style
// sheets, including channel 10's, are left as they are.
void MainWindow::retranslateChannelPanel()
{
    for (QSlider *slider : m_potars) {
        if (slider && slider->property(kSourceToolTip).isValid())
            slider->setToolTip(translatedToolTip(slider->property(kSourceToolTip).toString()));
    }
}

void MainWindow::labelSensClicked()
{
    // Mirrors the value within 0 to 255: 100 becomes 155, and a second double click brings 100
    // back. Going through setPotar also sends it to the universe.
    setPotar(3, 255 - channelValue(3));
}

void MainWindow::on_dmxClearPushButton_clicked()
{
    // A slider already at 0 emits no valueChanged, so only those that really move reach
    // potarsAction. With recopy on, their copies are cleared too.
    for (int i = 0; i < panel::kChannels; ++i)
        setPotar(i, 0);
}

void MainWindow::on_BlackOutCheckBox_stateChanged(int state)
{
    networkBlackoutChanged(state == Qt::Checked);
    if (state == Qt::Checked) {
        ui->BlackOutCheckBox->setStyleSheet(kBlackOutOnStyle);
        // Darkens the whole universe, recopied bytes included, but leaves the sliders alone: they
        // are the record from which the other branch restores the panel.
        m_universe.fill(0);
    } else {
        ui->BlackOutCheckBox->setStyleSheet(kBlackOutOffStyle);
        // Only the panel's own bytes come back; recopied bytes wait for the next slider move.
        for (int i = 0; i < panel::kChannels; ++i) {
            const int byte = m_dmxOffset + i;
            if (byte >= 0 && byte < kUniverseSize)
                m_universe[size_t(byte)] = static_cast<unsigned char>(channelValue(i));
        }
    }
}

void MainWindow::on_dmxAddrSpinBox_valueChanged(int value)
{
    if (ui->dmxAddRadioButton->isChecked())
        m_dmxOffset = value - 1;
    else if (ui->kaltoLineRadioButton->isChecked() && value < 64)
        m_dmxOffset = (value - 1) * 8;
    // The spin box range keeps the sixteen channels inside the universe; a value set by program might not.
    m_dmxOffset = qBound(0, m_dmxOffset, kUniverseSize - panel::kChannels);

    // The offset must be final before the sliders move, since potarsAction writes to the new
    // address. Each slider then takes the value already held there, and the bytes at the old
    // address keep theirs.
    for (int i = 0; i < panel::kChannels; ++i)
        m_dmxNumberLabels[size_t(i)]->setNum(m_dmxOffset + i + 1);
    // The panel shows what the new address holds.
    for (int i = 0; i < panel::kChannels; ++i)
        setPotar(i, m_universe[size_t(m_dmxOffset + i)]);
    // The simulation receives the offset counted from 0, not the address shown on the labels.
    m_simulation->dmxStart = m_dmxOffset;
}

void MainWindow::on_recopieCheckBox_toggled(bool checked)
{
    if (!checked) {
        // Ending the recopy only frees the address again; the bytes already copied keep their
        // values.
        ui->dmxAddrSpinBox->setEnabled(true);
        return;
    }
    // Copies are laid out in blocks of sixteen from the start of the universe, so the panel has to
    // be the first block.
    if (m_dmxOffset != 0) {
        qDebug().noquote() << "Recopie Impossible";
        m_prompts->message(nullptr, tr("L'adresse DMX doit être à 1"));
        // Calls this slot again with false, which leaves the address box enabled before the
        // return.
        ui->recopieCheckBox->setChecked(false);
        return;
    }
    qDebug().noquote().nospace() << "Recopie : " << checked;
    // Under black-out the universe stays dark; the copies are made as the sliders move afterwards.
    if (!ui->BlackOutCheckBox->isChecked()) {
        for (int i = 0; i < panel::kChannels; ++i) {
            for (int copy = i + 16; copy < kUniverseSize; copy += 16)
                m_universe[size_t(copy)] = static_cast<unsigned char>(channelValue(i));
        }
    }
    // The address stays locked while recopy is on, because moving the panel would break the layout
    // the copies in potarsAction assume.
    ui->dmxAddrSpinBox->setEnabled(false);
}

// ---- Memory editing -----------------------------------------------------------------------------------------

void MainWindow::insertMemoryRow(int row, const QString &name, const QString &duration, const QString &values)
{
    // The row may equal the row count, which appends. The table takes ownership of the three
    // items. The combo box is not touched here: callers refill it afterwards, as its entries must
    // match the table rows index for index.
    m_memoryTable->insertRow(row);
    m_memoryTable->setItem(row, kaltoTableWidget::NomColumn, new QTableWidgetItem(name));
    m_memoryTable->setItem(row, kaltoTableWidget::TpsColumn, new QTableWidgetItem(duration));
    auto *valuesItem = new QTableWidgetItem(values);
    // Name and duration can be edited in the table; the channel values change only by recording
    // the panel.
    makeReadOnly(valuesItem);
    m_memoryTable->setItem(row, kaltoTableWidget::DmxColumn, valuesItem);
}

void MainWindow::on_nouvellePushButton_clicked()
{
    bool ok = false;
    const QString name = m_prompts->textInput(this, tr("Nouvelle Mémoire"), tr("entrer un nom:"),
                                              QDir::home().dirName(), &ok);
    // A cancelled prompt and an empty name both leave the table untouched and record nothing.
    if (!ok || name.isEmpty())
        return;
    // The new memory goes just below the current row, or to the top when there is none: current
    // row 2 gives row 3, and -1 gives row 0.
    const int current = m_memoryTable->currentRow();
    const int row = current < 0 ? 0 : current + 1;
    // The rows must be copied before the table changes, since recordMemories is given the earlier
    // state. The other editing slots keep the same order.
    const QVector<showdoc::MemoryRow> before = memoryRows();
    insertMemoryRow(row, name, kNewMemoryDuration, panel::valuesText(panelValues()));
    fillMemoriesCombo();
    ui->memoiresComboBox->setCurrentIndex(row);
    recordMemories(showcmd::Step::NewMemory, before, row);
}

void MainWindow::on_modifierPushButton_clicked()
{
    const int row = m_memoryTable->currentRow();
    if (row < 0 || row >= m_memoryTable->rowCount())
        return;
    const QVector<showdoc::MemoryRow> before = memoryRows();
    QTableWidgetItem *values = tablecells::cell(m_memoryTable, row, kaltoTableWidget::DmxColumn);
    // Only the values are replaced; the memory keeps its name, duration and place.
    values->setText(panel::valuesText(panelValues()));
    makeReadOnly(values);
    // The panel's channels recorded into the memory.
    recordMemories(showcmd::Step::RecordMemory, before, row);
}

void MainWindow::removeCurrentMemory()
{
    const int row = m_memoryTable->currentRow();
    if (row < 0 || row >= m_memoryTable->rowCount())
        return;
    const QVector<showdoc::MemoryRow> before = memoryRows();
    {
        // The panel keeps its values: removing the combo entry must not recall another memory. The entry of the
        // removed row goes (normally the combo box's current one), so the combo box keeps listing the table.
        const QSignalBlocker blocker(ui->memoiresComboBox);
        // The table row serves directly as the combo index, which holds only while both list the
        // same memories in the same order.
        ui->memoiresComboBox->removeItem(row);
        m_memoryTable->removeRow(row);
    }
    recordMemories(showcmd::Step::DeleteMemory, before, row);
}

void MainWindow::on_effacerPushButton_clicked()
{
    // Can remove the last remaining memory, unlike on_memDelPushButton_clicked, which stops at
    // one.
    removeCurrentMemory();
}

void MainWindow::on_memDelPushButton_clicked()
{
    if (m_memoryTable->rowCount() < 2)
        return;
    removeCurrentMemory();
}

void MainWindow::on_memOrderAZPushButton_clicked()
{
    const QVector<showdoc::MemoryRow> before = memoryRows();
    m_memoryTable->sortItems(kaltoTableWidget::NomColumn, Qt::AscendingOrder);
    // Sorting moves the rows without the combo box knowing, so it is filled again to keep index
    // and row equal.
    fillMemoriesCombo();
    recordMemories(showcmd::Step::SortAscending, before, 0);
}

void MainWindow::on_memOrderZAPushButton_clicked()
{
    const QVector<showdoc::MemoryRow> before = memoryRows();
    m_memoryTable->sortItems(kaltoTableWidget::NomColumn, Qt::DescendingOrder);
    fillMemoriesCombo();
    recordMemories(showcmd::Step::SortDescending, before, 0);
}

// Swaps the texts of two rows and leaves the items where they are, so cell flags such as read-only
// stay put. The current row does not follow the swap; the callers select the new place through the
// combo box.
void MainWindow::exchangeRows(int row, int other)
{
    for (int column : {int(kaltoTableWidget::NomColumn), int(kaltoTableWidget::DmxColumn),
                       int(kaltoTableWidget::TpsColumn)}) {
        QTableWidgetItem *a = tablecells::cell(m_memoryTable, row, column);
        QTableWidgetItem *b = tablecells::cell(m_memoryTable, other, column);
        const QString text = a->text();
        a->setText(b->text());
        b->setText(text);
    }
}

void MainWindow::on_memUpPushButton_clicked()
{
    const int row = m_memoryTable->currentRow();
    // The top row has nothing above it, and -1, meaning no current row, is refused by the same
    // test.
    if (row < 1 || row >= m_memoryTable->rowCount())
        return;
    const QVector<showdoc::MemoryRow> before = memoryRows();
    exchangeRows(row, row - 1);
    fillMemoriesCombo();
    // Selects the row the moved memory now occupies, so pressing the button again moves the same
    // memory further.
    ui->memoiresComboBox->setCurrentIndex(row - 1);
    recordMemories(showcmd::Step::MoveUp, before, row - 1);
}

void MainWindow::on_memDownPushButton_clicked()
{
    const int row = m_memoryTable->currentRow();
    // Stops at the last but one row, since the swap needs a row below.
    if (row < 0 || row >= m_memoryTable->rowCount() - 1)
        return;
    const QVector<showdoc::MemoryRow> before = memoryRows();
    exchangeRows(row, row + 1);
    fillMemoriesCombo();
    ui->memoiresComboBox->setCurrentIndex(row + 1);
    recordMemories(showcmd::Step::MoveDown, before, row + 1);
}

void MainWindow::memoiresTable_customContextMenuRequested(const QPoint &pos)
{
    qDebug().noquote() << "Context";
    const QModelIndex under = m_memoryTable->indexAt(pos);
    if (!under.isValid())
        return;
    int row = m_memoryTable->currentRow();
    // A right click normally makes its row current; without a current row the row under the pointer is meant.
    if (row < 0 || row >= m_memoryTable->rowCount())
        row = under.row();

    // The position is relative to the viewport, as indexAt expects, so it is the viewport that
    // maps it to the screen. The answer is the entry's index: 0 inserts, 1 copies, and other
    // results do nothing.
    const int choice = m_prompts->menuChoice(m_memoryTable, m_memoryTable->viewport()->mapToGlobal(pos),
                                             {tr("Inserer une ligne"), tr("Copier la ligne")});
    if (choice == 0) {
        const QVector<showdoc::MemoryRow> before = memoryRows();
        // The blank row takes the place of the chosen one and pushes it down, whereas a new memory
        // goes below the current row.
        insertMemoryRow(row, kInsertedName, kInsertedDuration, kZeroValues);
        fillMemoriesCombo();
        ui->memoiresComboBox->setCurrentIndex(row);
        // A new row is part of the show: closing must offer to save it.
        recordMemories(showcmd::Step::InsertRow, before, row);
    } else if (choice == 1) {
        // Name, duration and values are separated by tabs, so the line pastes as three columns
        // into a spreadsheet.
        QGuiApplication::clipboard()->setText(tablecells::text(m_memoryTable, row, kaltoTableWidget::NomColumn)
                                              + QLatin1Char('\t')
                                              + tablecells::text(m_memoryTable, row, kaltoTableWidget::TpsColumn)
                                              + QLatin1Char('\t')
                                              + tablecells::text(m_memoryTable, row, kaltoTableWidget::DmxColumn));
    }
}

void MainWindow::memoiresTableWidgetItem(int row, int column)
{
    Q_UNUSED(column)
    if (row < 0 || row >= ui->memoiresComboBox->count())
        return;
    // Recalling goes through the combo box, whose index equals the row. Clicking the row that is
    // already its current entry emits no change signal.
    ui->memoiresComboBox->setCurrentIndex(row);
}

// ---- List player --------------------------------------------------------------------------------------------

int MainWindow::rowDuration(int row) const
{
    // Returns 0 for no row, so the player can pass currentRow() directly even when it is -1.
    if (row < 0 || row >= m_memoryTable->rowCount())
        return 0;
    return panel::durationSeconds(tablecells::text(m_memoryTable, row, kaltoTableWidget::TpsColumn));
}

bool MainWindow::playerPlaying() const
{
    return m_playerTimer && m_playerTimer->isActive();
}

void MainWindow::on_actionPlayerPlay_triggered()
{
    if (playerPlaying()) {
        // The current row is left as it is, so the next start counts that row's full duration
        // again instead of resuming the rest.
        m_playerTimer->stop();
        ui->actionPlayerPlay->setIcon(QIcon(QStringLiteral(":/images/img/playerPlay.png")));
        m_playerLabel->setText(QStringLiteral("  ..."));
        return;
    }
    // An empty list has nothing to play.
    if (m_memoryTable->rowCount() == 0)
        return;
    // Starting recalls nothing: the panel stays as it is while the current row's duration runs,
    // and the first recall comes when it ends.
    m_playerTimer->start(kPlayerTick);
    ui->actionPlayerPlay->setIcon(QIcon(QStringLiteral(":/images/img/playerStop.png")));
    // Without a current row the countdown is already over: the first tick recalls row 0.
    m_playerRemaining = rowDuration(m_memoryTable->currentRow());
    m_playerLabel->setText(panel::playerLabel(m_playerRemaining));
}

void MainWindow::playerTimerfunc()
{
    // A row of 3 seconds goes 2, 1, 0 and hands over on the third tick. A duration of 0 is not
    // decremented and hands over on the next tick, so such a row lasts one second, like a row of
    // 1.
    if (m_playerRemaining > 0)
        --m_playerRemaining;
    if (m_playerRemaining == 0 && m_memoryTable->rowCount() > 0) {
        // After the last row the list starts again at 0. Without a current row, -1 + 1 gives row 0
        // too.
        int next = m_memoryTable->currentRow() + 1;
        if (next >= m_memoryTable->rowCount() || next < 0)
            next = 0;
        // setCurrentIndex signals only a real change. In a list of one memory, or when the combo
        // box already stands on the next entry, the slot has to be called directly or nothing
        // would be recalled.
        if (next < ui->memoiresComboBox->count() && next != ui->memoiresComboBox->currentIndex())
            ui->memoiresComboBox->setCurrentIndex(next);
        else
            on_memoiresComboBox_currentIndexChanged(next);  // same entry: recall it and make its row current
        // Loaded in the same tick as the recall, so the label below goes straight to the new row's
        // full duration and does not show 0.
        m_playerRemaining = rowDuration(next);
    }
    m_playerLabel->setText(panel::playerLabel(m_playerRemaining));
}
