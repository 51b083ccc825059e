/*
 * Shows the configuration of one card in a form, lets it be edited and writes it back over RDM,
 * followed by a reset. Binary cards keep their state in m_record, shown by showBinaryConfig and
 * updated by the field handlers; JSON cards keep theirs in m_json, shown by applyJson and
 * refreshed by dialogToJson. jsonModel chooses between the two paths. For a new card setCard sets
 * version and model first, since limits, visible fields and record kind depend on them. m_source
 * records whether the values came from the card or from a file, which decides if a write must be
 * confirmed.
 */
#include "configdialog.h"
#include "pagewriter.h"
#include "ui_configdialog.h"

#include "cardform.h"
#include "cardtransfer.h"
#include "configrecord.h"
#include "prompts.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "safefile.h"
#include "waits.h"

#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonParseError>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>

#include <algorithm>

using namespace configrecord;

namespace {

// Marks whichever of the address and line fields is read-only at the moment.
const QString kGrey = QStringLiteral("background-color: rgb(180, 180, 180);");

// Pause between showing a record just read and asking the card for its version.
constexpr int kVersionWaitMs = 800;
// Pause between a configuration write and the reset request.
constexpr int kResetWaitMs = 1500;
constexpr int kRecordSize = CardRecord::kSize;
// Loaded configuration files: far above any record a card can hold, far below what would hurt.
constexpr qint64 kMaxConfigFile = 4 * 1024 * 1024;

void debugLine(const QString &text)
{
    qDebug().noquote() << text;
}

using pagewriter::setParameter;

// Keeps a number within what a 16-bit record field can hold: 70000 becomes 65535 and -5 becomes 0,
// where a plain cast would wrap around.
quint16 clamp16(int value)
{
    return quint16(std::clamp(value, 0, 0xFFFF));
}

// Reads a field as a number, with 0 for empty or unreadable text: " 12 " gives 12 and "12a" gives
// 0. Callers that must refuse bad input therefore check the range and reject 0.
int intOf(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// setupUi also connects the on_<object>_<signal> slots by name, so from that call on a change in a
// field runs its handler. The status bar is made later and needs its own connect.
configDialog::configDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::configDialog>())
{
    ui->setupUi(this);

    QTableWidget *table = ui->confLignesTableWidget;
    {
        // With the table silent, filling the cells does not start the budget handler and selecting
        // row 0 does not send a line test to the card.
        const QSignalBlocker block(table);
        table->setRowCount(0);
        for (int row = 0; row < configLines; ++row) {
            table->insertRow(row);
            setCellText(row, 0, QStringLiteral("0"));
            setCellText(row, 1, QStringLiteral("0"));
        }
        table->horizontalHeader()->resizeSection(1, 80);
        fitLineColumns();
        table->selectRow(0);
    }

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    ui->statusLayout->addWidget(m_statusBar);
    connect(m_statusBar, &QStatusBar::messageChanged, this, &configDialog::statusBarMessage);

    setAddressEditable(ui->S8AddrRadioButton->isChecked());
    showModelTexts();
    // Stays off until setSource gives the form an origin.
    ui->FlasherConfigPushButton->setEnabled(false);
    fitPropertiesWidth();
}

// The properties scroll down, never sideways: their area is as wide as their widest row wants, in the language
// shown, so that no field or label hides behind the group's edge.
// The line table's columns are 80 pixels wide; the sizes' column grows only when its header needs more in the
// language shown.
void configDialog::fitLineColumns()
{
    QHeaderView *header = ui->confLignesTableWidget->horizontalHeader();
    header->resizeSection(0, std::max(80, header->sectionSizeHint(0)));
}

void configDialog::fitPropertiesWidth()
{
    QScrollArea *area = ui->configScrollArea;
    // Room for the vertical bar is counted even while the bar is hidden, so that its appearance
    // covers no field. Contents of 300, a bar of 16 and a frame of 1 give 300 + 16 + 2 = 318.
    area->setMinimumWidth(ui->configScrollAreaContents->sizeHint().width()
                          + area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth());
}

// Defined here because the unique_ptr can delete Ui::configDialog only where its full type is
// known.
configDialog::~configDialog() = default;

Prompts *configDialog::prompts()
{
    // Prompts set from outside win and are not deleted here; otherwise one QtPrompts is made at
    // the first question and kept for the dialog's life.
    if (m_prompts)
        return m_prompts;
    if (!m_ownPrompts)
        m_ownPrompts = std::make_unique<QtPrompts>();
    return m_ownPrompts.get();
}

// retranslateUi puts back the texts of the form file, so the texts set by code have to follow it,
// and the widths come last because they depend on the new texts.
void configDialog::retranslate()
{
    // Values shown from a card are not part of the translated texts, so they stay.
    ui->retranslateUi(this);
    showModelTexts();
    fitLineColumns();
    fitPropertiesWidth();
}

void configDialog::showModelTexts()
{
    // The label is kept untranslated and goes through tr at each showing, which lets a change of
    // language reach it.
    if (m_modelLabel)
        ui->modelNameLabel->setText(tr(m_modelLabel));
    ui->S8TotalLedsLineEdit->setToolTip(tr("%1 Leds Max").arg(ledMax));
}

void configDialog::setUid(quint64 uid)
{
    m_uid = uid;
    ui->uidLineEdit->setText(uidText(uid));
}

// Keeps both the text for the field and the parsed version, which setModele needs to choose the
// record kind of a model without an entry of its own.
void configDialog::setVersion(const QString &version)
{
    ui->versionLineEdit->setText(version);
    m_version = cardform::versionOf(version);
}

// Opens the form on a card. The version has to be set before setModele, which may use it to choose
// between JSON and binary and, for some models, reads the card at once through m_uid.
void configDialog::setCard(quint64 uid, int model, const QString &version, const QString &label)
{
    // Another card or model must not inherit values, while reopening the same one keeps what the
    // form shows. The model is compared by its low byte, the way setModele stores it.
    if (uid != m_uid || (model & 0xFF) != modelCode)
        clearForm();
    setUid(uid);
    m_cardLabel = label;
    setVersion(version);
    updateTitle();
    setModele(model);
}

void configDialog::updateTitle()
{
    QString title = tr("Configuration") + QStringLiteral(" — ") + uidText(m_uid);
    if (!m_cardLabel.isEmpty())
        title += QLatin1Char(' ') + m_cardLabel;
    setWindowTitle(title);
}

// The write button follows the source, so a form emptied by clearForm cannot be written until a
// record is read or loaded.
void configDialog::setSource(Source source)
{
    m_source = source;
    ui->FlasherConfigPushButton->setEnabled(source != Source::None);
}

// Empties the form, the record, the JSON object and the remembered file together; a leftover in
// one of them could otherwise reach the next card.
void configDialog::clearForm()
{
    setSource(Source::None);
    m_cardFile.clear();
    m_fileName.clear();
    m_json = QJsonObject();
    m_record = CardRecord();
    freshFromCard = false;
    ui->nomLineEdit->clear();
    ui->S8DmxAddrLineEdit->clear();
    ui->versionLineEdit->clear();
    ui->S8TotalLedsLineEdit->clear();
    ui->nbrLinesLineEdit->clear();
    ui->IPaddrLineEdit->clear();
    ui->pointCoupureLineEdit->clear();
    ui->ligneCoupureLineEdit->clear();
    for (QLineEdit *e : {ui->c253RLineEdit, ui->c253GLineEdit, ui->c253BLineEdit, ui->c253WLineEdit, ui->c254RLineEdit,
                         ui->c254GLineEdit, ui->c254BLineEdit, ui->c254WLineEdit})
        e->clear();
    ui->S8DmxAddrEndLabel->setText(QStringLiteral("->"));
    ui->S8LigneEndLabel->setText(QStringLiteral("->"));
    {
        // The form's own starting values, without running the handlers that would edit the (empty) record.
        const QSignalBlocker b1(ui->S8MontageSCheckBox), b2(ui->S8RegroupeesCheckBox), b3(ui->S8DonneesComboBox),
            b4(ui->S8RafraichissementSpinBox), b5(ui->S8numeroLigneSpinBox), b6(ui->S8TestLengthHorizontalSlider),
            b7(ui->S8ModeComboBox);
        ui->S8MontageSCheckBox->setChecked(false);
        ui->S8RegroupeesCheckBox->setChecked(false);
        ui->S8DonneesComboBox->setCurrentIndex(0);
        ui->S8RafraichissementSpinBox->setValue(kDefaultPeriod);
        ui->S8numeroLigneSpinBox->setValue(1);
        ui->S8TestLengthHorizontalSlider->setValue(0);
        ui->S8ModeComboBox->setCurrentIndex(CONFIG_MMODE_SLAVE);
        ui->dmxDefaultContinueRadioButton->setChecked(true);
        ui->invertSensCheckBox->setChecked(false);
    }
    // The list was silent while its index changed, so its handler did not run and the rules of
    // slave mode have to be applied by hand.
    applyModeRules(CONFIG_MMODE_SLAVE);
    ui->S8LengthTestLabel->setText(QStringLiteral("0"));
    ui->S8MaxValLabel->setText(QStringLiteral("0"));
    QTableWidget *table = ui->confLignesTableWidget;
    // A zero written with signals on would run the cell handler, which recomputes the budget and,
    // on a binary card, shows the record again.
    const QSignalBlocker block(table);
    for (int r = 0; r < table->rowCount(); ++r) {
        setCellText(r, 0, QStringLiteral("0"));
        setCellText(r, 1, QStringLiteral("0"));
    }
}

// Values typed but not written yet go into the record before it is shown again (a line size or line number edit
// re-shows the whole record).
void configDialog::keepTypedValues()
{
    // The form shows the record: whatever differs from it was typed.
    if (ui->nomLineEdit->text() != m_record.nameText())
        m_record.setName(ui->nomLineEdit->text());
    // Text that is not a number leaves the record's address as it was, and a number too large for
    // 16 bits is stored as 65535.
    bool ok = false;
    const int address = ui->S8DmxAddrLineEdit->text().trimmed().toInt(&ok);
    if (ok && address != m_record.address)
        m_record.address = clamp16(address);
}

// Takes limits and record kind from the model table, arranges the fields and, for the JSON models,
// reads the card. The binary models are not read here: their record arrives through
// setBinaryConfig or readConfig.
void configDialog::setModele(int code)
{
    // The low byte alone identifies the model: 0x0134 is handled as 0x34.
    code &= 0xFF;
    debugLine(QStringLiteral("set Modele : %1").arg(code));
    modelCode = code;
    const ModelInfo *info = modelInfo(code);
    if (!info) {
        // No limits of its own; the form still follows the card's model and version, never the previous card.
        jsonModel = cardform::recordForm(code, m_version) == cardform::Form::Json;
        // No label or limit of its own: never the previous card's.
        m_modelLabel = nullptr;
        ui->modelNameLabel->setText(tr("Carte 8 sorties"));
        // The result is used without a null check, so the binary LED model must keep its entry in
        // the model table.
        ledMax = modelInfo(modele_8S_LED_BIN)->dialogLedMax;
        showModelTexts();
        showRecordFields();
        fitPropertiesWidth();
        return;
    }
    // These limits come before updateForModel, which sizes the table from configLines, and before
    // any edit, which is checked against ledMax.
    ledMax = info->dialogLedMax;
    configLines = info->dialogLines;
    jsonModel = info->json;
    m_modelLabel = info->dialogLabel;
    showModelTexts();

    switch (code) {
    case modele_8S_LED_BIN:
    case modele_8S_DMX_BIN:
        updateForModel();
        break;
    case modele_8S_LED_JSON:
    case modele_8S_DMX_JSON:
        // The rows have to exist before the record is read, because applyJson copies no more sizes
        // than the table has rows.
        updateForModel();
        readJsonConfig();
        readVersion();
        break;
    case modele_AMBREL_DMXIN:
        // The form depends on the output mode the card reports, so the record comes first.
        readJsonConfig();
        updateForModel();
        readVersion();
        break;
    case modele_CALC_ETH:
        updateForModel();
        readJsonConfig();
        break;
    default:
        break;
    }
}

// Takes a record the caller already holds. The size must match exactly here, whereas
// readBinaryConfig accepts a longer reply and uses its first kRecordSize bytes.
void configDialog::setBinaryConfig(const QByteArray &record)
{
    CardRecord parsed;
    if (record.size() != kRecordSize || !CardRecord::parse(record, &parsed)) {
        // Fewer than 92 bytes: nothing usable, and the form stays as it is (empty for a card just opened).
        m_statusBar->showMessage(tr("*** La carte ne répond pas ***"), 5000);
        return;
    }
    m_record = parsed;
    // Built from the parsed copy, before showing: the handlers that run during showBinaryConfig
    // can change m_record, and this text has to stay what the card reported for the later
    // comparison.
    m_cardFile = cardform::fileFromRecord(parsed);
    setSource(Source::Card);
    freshFromCard = true;
    showBinaryConfig();
}

// The 92-byte record keeps the address, the name, the mode, the period, the wiring bits, the LED type and the line
// sizes and offsets, nothing else: a record card shows no field that would never reach it. A JSON card starts
// from every field, then its model's and its mode's rules hide some.
void configDialog::showRecordFields()
{
    // On a JSON card this shows the whole set again, which undoes what an earlier model had
    // hidden. It therefore runs before the rules of the model in updateForModel.
    QWidget *const jsonOnly[] = {
        ui->dmxDefaultLabel,  ui->dmxDefaultContinueRadioButton, ui->dmxDefaultPlayListRadioButton,
        ui->pointCoupureLabel, ui->pointCoupureLineEdit,          ui->ligneCoupureLabel,
        ui->ligneCoupureLineEdit, ui->c253Label, ui->c253RLineEdit, ui->c253GLineEdit, ui->c253BLineEdit,
        ui->c253WLineEdit,    ui->c254Label,  ui->c254RLineEdit,  ui->c254GLineEdit,  ui->c254BLineEdit,
        ui->c254WLineEdit,    ui->invertSensLabel, ui->invertSensCheckBox, ui->outmodeLabel,
        ui->outLedRadioButton, ui->outDmxRadioButton};
    for (QWidget *w : jsonOnly)
        w->setVisible(jsonModel);
}

// Fits the fields and the line table to modelCode, configLines and jsonModel. For
// modele_AMBREL_DMXIN it also looks at m_json, so the record has to be there first.
void configDialog::updateForModel()
{
    showRecordFields();
    QTableWidget *table = ui->confLignesTableWidget;
    {
        const QSignalBlocker block(table);
        // Rows go and come at the end, so the lines that remain keep their sizes and offsets.
        // Going from 4 rows to 8 adds rows 4 to 7 with zeros.
        while (table->rowCount() > configLines)
            table->removeRow(table->rowCount() - 1);
        while (table->rowCount() < configLines) {
            const int row = table->rowCount();
            table->insertRow(row);
            setCellText(row, 0, QStringLiteral("0"));
            setCellText(row, 1, QStringLiteral("0"));
        }
    }

    // The output choice has no meaning without its label: both radio buttons go with it.
    auto showOutMode = [this](bool visible) {
        ui->outmodeLabel->setVisible(visible);
        ui->outLedRadioButton->setVisible(visible);
        ui->outDmxRadioButton->setVisible(visible);
    };
    if (modelCode == modele_8S_DMX_JSON) {
        ui->pointCoupureLabel->show();
        ui->pointCoupureLineEdit->show();
        showOutMode(false);
        setMasterEntryEnabled(true);
    } else if (modelCode == modele_8S_LED_JSON) {
        ui->pointCoupureLabel->hide();
        ui->pointCoupureLineEdit->hide();
        showOutMode(false);
        setMasterEntryEnabled(false);
    }

    if (modelCode == modele_AMBREL_DMXIN) {
        ui->S8RegroupeesCheckBox->setEnabled(false);
        showOutMode(true);
        // A missing outMode key counts as 0, the LED output, for which master mode cannot be
        // chosen.
        const bool dmxOut = m_json.value(QStringLiteral("outMode")).toInt() != 0;
        setMasterEntryEnabled(dmxOut);
        if (!dmxOut)
            debugLine(QStringLiteral("Enable False"));
    } else {
        ui->S8RegroupeesCheckBox->setEnabled(true);
    }

    // Relies on the numeric order of the model codes: a new model numbered at or above
    // modele_CALC_ETH gets the IP address field.
    const bool network = modelCode >= modele_CALC_ETH;
    ui->IPaddrLabel->setVisible(network);
    ui->IPaddrLineEdit->setVisible(network);
    fitPropertiesWidth();
}

// Greys one entry of the mode list. This stops the operator from choosing it, but setCurrentIndex
// can still show it for a record that holds that mode.
void configDialog::setMasterEntryEnabled(bool enabled)
{
    auto *model = qobject_cast<QStandardItemModel *>(ui->S8ModeComboBox->model());
    if (model && model->item(CONFIG_MMODE_MASTER))
        model->item(CONFIG_MMODE_MASTER)->setEnabled(enabled);
}

// A cell without an item, or a row beyond the table, counts as 0, so callers may ask for more rows
// than are shown.
int configDialog::cellNumber(int row, int column) const
{
    const QTableWidgetItem *item = ui->confLignesTableWidget->item(row, column);
    return item ? intOf(item->text()) : 0;
}

void configDialog::setCellText(int row, int column, const QString &text)
{
    QTableWidget *table = ui->confLignesTableWidget;
    // Positions outside the table are ignored.
    if (row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount())
        return;
    // Changing the text of the existing item only signals a real change, which is what the budget relies on.
    if (QTableWidgetItem *item = table->item(row, column)) {
        item->setText(text);
        return;
    }
    // The table takes ownership in setItem. That call also signals a cell change, which is why
    // code that adds rows silences the table first.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, column, item);
}

int configDialog::currentRow() const
{
    return ui->confLignesTableWidget->currentRow();
}

// Runs for typed sizes and offsets and for cells set by code. It stores the value in the record,
// shows the record again on a binary card, then checks the LED budget and brings the slider into
// line.
void configDialog::on_confLignesTableWidget_cellChanged(int row, int column)
{
    debugLine(QStringLiteral("cell changed %1").arg(row));
    QTableWidget *table = ui->confLignesTableWidget;
    if (row < 0 || row >= table->rowCount())
        return;

    // The record has room for kLines lines; sizes in rows beyond that live in the table alone.
    if (row < CardRecord::kLines) {
        if (column == 0) {
            m_record.lineSizes[size_t(row)] = clamp16(cellNumber(row, 0));
            if (!jsonModel) {
                // Must come before the record is shown again, which overwrites the name and
                // address fields with the record's values.
                keepTypedValues();
                showBinaryConfig();
            }
        } else if (column == 1) {
            // Kept with the sizes, so that re-showing the record after a size edit does not undo it.
            m_record.lineOffsets[size_t(row)] = clamp16(cellNumber(row, 1));
        }
    }

    // The budget is taken from the table and not from the record, since the table can have more
    // rows.
    QVector<int> sizes;
    for (int r = 0; r < table->rowCount(); ++r)
        sizes << cellNumber(r, 0);
    const LineBudget budget = lineBudget(sizes, row, ledMax);
    ui->S8TotalLedsLineEdit->setText(QString::number(budget.total));
    debugLine(QStringLiteral("MAX %1   Total:%2").arg(budget.remaining).arg(budget.total));

    if (budget.exceeded)
        setCellText(row, 0, QString::number(budget.clampedSize)); // comes back here with the clamped size

    QSlider *slider = ui->S8TestLengthHorizontalSlider;
    // Without this the slider's own handler would write the cell again and send a line test for
    // each size typed.
    const QSignalBlocker block(slider);
    // The maximum goes before the value, because a slider cuts a value above its range: 200 would
    // end as 150 if the old maximum were 150.
    slider->setMaximum(budget.sliderMaximum);
    debugLine(QStringLiteral("Set Slider"));
    ui->S8MaxValLabel->setText(QString::number(budget.sliderMaximum));
    slider->setValue(cellNumber(row, 0));
    ui->S8LengthTestLabel->setText(QString::number(slider->value())); // the label always shows the slider
}

// Brings the slider to the selected line and has the card light it.
void configDialog::on_confLignesTableWidget_itemSelectionChanged()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const int size = cellNumber(row, 0);
    {
        // The slider's range follows the row now shown, so that showing a row never clamps its size.
        QVector<int> sizes;
        for (int r = 0; r < ui->confLignesTableWidget->rowCount(); ++r)
            sizes << cellNumber(r, 0);
        // With a budget limit of 150 and a stored size of 200 the range becomes 200, so the stored
        // size stays reachable.
        const int maximum = std::max(lineBudget(sizes, row, ledMax).sliderMaximum, size);
        const QSignalBlocker block(ui->S8TestLengthHorizontalSlider);
        ui->S8TestLengthHorizontalSlider->setMaximum(maximum);
        ui->S8MaxValLabel->setText(QString::number(maximum));
    }
    // Signals are on again here, so a real change goes through the slider's handler, label
    // included.
    ui->S8TestLengthHorizontalSlider->setValue(size);
    // Sent here as well, because a slider that already stands at this size emits nothing and the
    // newly selected line would stay unlit.
    sendLineTest(row, size);
}

void configDialog::on_S8TestLengthHorizontalSlider_valueChanged(int value)
{
    ui->S8LengthTestLabel->setText(QString::number(value));
    const int row = currentRow();
    if (row < 0)
        return;
    // Starts the cell handler, which updates record and budget. That handler silences the slider,
    // so the two do not call each other endlessly.
    setCellText(row, 0, QString::number(value));
    sendLineTest(row, value);
}

// Sends the line to light, its length and the sizes of the lines in one block: byte 0 is the row,
// bytes 2 and 3 the length, and two bytes per line follow from byte 4.
void configDialog::sendLineTest(int row, int length)
{
    QByteArray data(20, '\0');
    data[0] = char(row);
    const quint16 n = clamp16(length);
    // Low byte first: a length of 300, or 0x012C, goes out as 2C then 01.
    data[2] = char(n & 0xFF);
    data[3] = char(n >> 8);
    // The 20 bytes leave room for (20 - 4) / 2 = 8 sizes, so a larger kLines needs a longer block.
    // Lines without a row in the table stay at zero.
    const int rows = std::min(CardRecord::kLines, ui->confLignesTableWidget->rowCount());
    for (int r = 0; r < rows; ++r) {
        const quint16 size = clamp16(cellNumber(r, 0));
        // Row 3 lands in bytes 10 and 11.
        data[4 + 2 * r] = char(size & 0xFF);
        data[5 + 2 * r] = char(size >> 8);
    }
    setParameter(m_rdm, m_uid, rdm::PidLineTest, data); // the card lights the line; its reply tells nothing
}

// Exactly one of the two fields accepts typing, and the other is greyed: the address is either
// typed directly or derived from a line number.
void configDialog::setAddressEditable(bool addressEditable)
{
    ui->S8DmxAddrLineEdit->setReadOnly(!addressEditable);
    ui->S8DmxAddrLineEdit->setStyleSheet(addressEditable ? QString() : kGrey);
    ui->S8numeroLigneSpinBox->setReadOnly(addressEditable);
    ui->S8numeroLigneSpinBox->setStyleSheet(addressEditable ? kGrey : QString());
}

void configDialog::on_S8AddrRadioButton_clicked(bool checked)
{
    setAddressEditable(checked);
}

void configDialog::on_S8LigneRadioButton_clicked(bool checked)
{
    if (checked)
        setAddressEditable(false);
}

// Turns a line number into an address. A JSON card needs the field alone, as dialogToJson reads it
// there; a binary card also takes it into the record.
void configDialog::on_S8numeroLigneSpinBox_valueChanged(int line)
{
    const int address = addressOfLine(line);
    if (jsonModel) {
        ui->S8DmxAddrLineEdit->setText(QString::number(address));
    } else {
        // The typed values are kept first: the other way round, the old text of the address field
        // would replace the address just computed.
        keepTypedValues();
        m_record.address = clamp16(address);
        showBinaryConfig();
    }
}

// Changes nothing in the record. The address is picked up later, by keepTypedValues or when the
// form is written or saved.
void configDialog::on_S8DmxAddrLineEdit_editingFinished()
{
    debugLine(QStringLiteral("editingFinished with %1").arg(intOf(ui->S8DmxAddrLineEdit->text())));
}

void configDialog::on_S8DonneesComboBox_currentIndexChanged(int index)
{
    if (index < 0)
        return; // a type the list does not know: the record keeps it
    // The LED type sits above the two wiring options: type 3 adds 12. The byte is rebuilt whole,
    // so both boxes must already show the right state when the list changes.
    m_record.options = quint8((ui->S8RegroupeesCheckBox->isChecked() ? CardRecord::kOptionC : 0)
                              + (ui->S8MontageSCheckBox->isChecked() ? CardRecord::kOptionS : 0) + index * 4);
}

void configDialog::on_S8ModeComboBox_currentIndexChanged(int index)
{
    // An index of -1 means a mode the list does not know. The record keeps its own value, so
    // writing the form does not replace it.
    if (index >= 0)
        m_record.mode = quint8(index);
    applyModeRules(index);
}

void configDialog::on_S8RafraichissementSpinBox_valueChanged(int value)
{
    m_record.period = quint8(value);
}

// Decides which fields can be used in a mode. An unknown mode, -1, is treated like the modes other
// than master.
void configDialog::applyModeRules(int index)
{
    const bool master = index == CONFIG_MMODE_MASTER;
    ui->confLignesTableWidget->setEnabled(!master);
    ui->S8TotalLedsLineEdit->setEnabled(!master);
    ui->nbrLinesLineEdit->setEnabled(master);
    ui->S8RegroupeesCheckBox->setEnabled(!master && modelCode != modele_AMBREL_DMXIN);
    ui->S8MontageSCheckBox->setEnabled(!master);
    if (modelCode == modele_8S_DMX_JSON) {
        // A master card cuts its output by line, a slave by pixel.
        ui->ligneCoupureLabel->setVisible(master);
        ui->ligneCoupureLineEdit->setVisible(master);
        ui->pointCoupureLabel->setVisible(!master);
        ui->pointCoupureLineEdit->setVisible(!master);
    }
}

// Shows a mode from a record. The mode rules follow the mode shown even when the list already showed it, so
// that the form never keeps the rules of an earlier card or of its initial state.
void configDialog::showModeIndex(int mode)
{
    // The list signals a real change alone, hence the direct call below when the index is already
    // right. An out-of-range mode shows as no selection instead of a wrong one.
    const int index = (mode >= 0 && mode < kMasterModeCount) ? mode : -1;
    if (ui->S8ModeComboBox->currentIndex() == index)
        applyModeRules(index);
    else
        ui->S8ModeComboBox->setCurrentIndex(index);
}

// LED output and master mode exclude each other on this model: in master mode the choice is
// refused, otherwise the master entry is greyed.
void configDialog::on_outLedRadioButton_clicked()
{
    if (modelCode != modele_AMBREL_DMXIN)
        return;
    if (ui->S8ModeComboBox->currentIndex() == CONFIG_MMODE_MASTER) {
        prompts()->message(this, tr("Mode Led Impossible en \"master\""));
        // setChecked does not emit clicked, so this goes back to DMX without running the other
        // button's handler.
        ui->outDmxRadioButton->setChecked(true);
        return;
    }
    setMasterEntryEnabled(false);
}

void configDialog::on_outDmxRadioButton_clicked()
{
    setMasterEntryEnabled(true);
}

// Shows m_record, and can run inside itself: writing cells of row 0 or the line number starts
// handlers that call it again. The rounds end because cells and spin box signal real changes
// alone. Steps that change the record have to respect this.
void configDialog::showBinaryConfig()
{
    ui->S8DmxAddrLineEdit->setText(QString::number(m_record.address));
    ui->nomLineEdit->setText(m_record.nameText());
    showModeIndex(m_record.mode);
    // Both boxes are set before the LED type, because a change of that list rebuilds the record's
    // options from them.
    ui->S8MontageSCheckBox->setChecked(m_record.optionS());
    ui->S8RegroupeesCheckBox->setChecked(m_record.optionC());
    const int ledType = m_record.ledType();
    // A type beyond the list shows as no selection; the list's handler ignores -1, so the record
    // keeps the type.
    ui->S8DonneesComboBox->setCurrentIndex(ledType < kLedTypeCount ? ledType : -1);
    ui->S8RafraichissementSpinBox->setValue(m_record.period);

    QTableWidget *table = ui->confLignesTableWidget;
    if (m_record.mode == CONFIG_MMODE_MASTER)
        ui->nbrLinesLineEdit->setText(QString::number(m_record.lines));
    if (m_record.mode != CONFIG_MMODE_MASTER) {
        ui->S8TotalLedsLineEdit->setText(QString::number(m_record.totalLeds));
        const int rows = std::min(CardRecord::kLines, table->rowCount());
        {
            // With signals on, the first changed row would show the whole record again in the
            // middle of this loop.
            const QSignalBlocker blockTable(table);
            const QSignalBlocker blockSlider(ui->S8TestLengthHorizontalSlider);
            for (int r = 1; r < rows; ++r) {
                setCellText(r, 0, QString::number(m_record.lineSizes[size_t(r)]));
                setCellText(r, 1, QString::number(m_record.lineOffsets[size_t(r)]));
            }
        }
        // Line 1 goes through the table's own handling (budget, slider).
        const quint16 size0 = m_record.lineSizes[0];
        const quint16 offset0 = m_record.lineOffsets[0];
        // Goes through the cell handler, which may cut the size to the LED budget and change the
        // record. Both values were copied beforehand, so the next line still writes the offset
        // that was read.
        setCellText(0, 0, QString::number(size0));
        setCellText(0, 1, QString::number(offset0));
        // The line count of a card that is not a master is derived: sizes 100, 0, 50 and zeros
        // after that give 2.
        int lines = 0;
        for (quint16 s : m_record.lineSizes)
            lines += s != 0 ? 1 : 0;
        m_record.lines = quint8(lines);
    }

    const int line = lineOfAddress(m_record.address);
    // A slave whose address corresponds to a line is shown in line mode; the other records leave
    // the choice between address and line as it is.
    if (m_record.mode == CONFIG_MMODE_SLAVE && line > 0) {
        setAddressEditable(false);
        ui->S8LigneRadioButton->setChecked(true);
        // A real change runs the spin box's handler, which writes the address of that line into
        // the record and shows it again.
        ui->S8numeroLigneSpinBox->setValue(line);
        // The last DMX channel and the last line the card occupies.
        const int last = line + m_record.lines - 1;
        ui->S8DmxAddrEndLabel->setText(tr("à %1").arg(last * kChannelsPerLine));
        ui->S8LigneEndLabel->setText(tr("à %1").arg(last));
    }

    if (freshFromCard) {
        // Cleared before the wait, so the version is asked for once per record read even when this
        // function runs again from a handler.
        freshFromCard = false;
        glintrowSleepMs(kVersionWaitMs);
        readVersion();
    }
}

// Asks for the RDM device information and shows the software version in it. m_version, which takes
// part in choosing the record kind, is not changed here.
bool configDialog::readVersion()
{
    unsigned char reply[rdm::kMaxPdl];
    const int n = m_rdm ? m_rdm->GetParameter(m_uid, rdm::PidDeviceInfo, reply) : 0;
    // The version takes bytes 6 to 9, so a shorter reply does not contain it whole. Without an RDM
    // link n is 0 and ends here too.
    if (n < 10) {
        debugLine(QStringLiteral("Err DEVINFO"));
        return false;
    }
    // High byte first, as RDM sends its numbers: 01 02 00 05 becomes 0x01020005.
    const quint32 version = (quint32(reply[6]) << 24) | (quint32(reply[7]) << 16) | (quint32(reply[8]) << 8)
                            | quint32(reply[9]);
    ui->versionLineEdit->setText(versionText(version));
    return true;
}

void configDialog::readConfig()
{
    if (jsonModel)
        readJsonConfig();
    else
        readBinaryConfig();
}

void configDialog::on_LireConfigPushButton_clicked()
{
    readConfig();
}

// Reads the configuration image of a JSON card and shows it if it is complete. Nothing of the
// form, m_json or m_source changes before all the checks have passed.
void configDialog::readJsonConfig()
{
    ImageRead read;
    if (m_rdm)
        read = readCardImage(*m_rdm, m_uid, kDialogReadArea);
    debugLine(QStringLiteral("fileSize = %1").arg(read.length));
    const QString text = QString::fromLocal8Bit(read.text);
    debugLine(QStringLiteral("recu JSON config : %1").arg(text));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The area read must cover the header and the announced text: a length of 300 needs 300 +
    // kImageHeaderSize bytes. A cut image is refused even if its text happens to parse.
    const bool whole = read.length > 0 && read.area.size() >= read.length + kImageHeaderSize;
    if (doc.isNull() || !doc.isObject() || !whole) {
        if (doc.isNull())
            debugLine(QStringLiteral("Invalid JSON...\n"));
        else if (!doc.isObject())
            debugLine(QStringLiteral("Document is not an object"));
        // The failure is shown (again, when the same failure is already on show); the form keeps what it had
        // (nothing, for a card just opened).
        m_statusBar->clearMessage();
        // An empty area means that nothing came back; with some bytes present the card did answer,
        // but with no usable record.
        m_statusBar->showMessage(read.area.isEmpty() ? tr("*** La carte ne répond pas ***")
                                                     : tr("Configuration illisible"),
                                 5000);
        return;
    }
    applyJson(doc);
    // Taken from the text as read, not from the form, so confirmWrite compares against what the
    // card holds.
    m_cardFile = cardform::fileFromJsonText(read.text);
    setSource(Source::Card);
}

// Reads the record of a binary card in one RDM request. On failure a message appears and record,
// form and source stay as they were.
void configDialog::readBinaryConfig()
{
    unsigned char reply[rdm::kMaxPdl];
    const int n = m_rdm ? m_rdm->GetParameter(m_uid, rdm::PidCardRecord, reply) : 0;
    CardRecord parsed;
    // A reply too short to be a record is no better than none.
    if (n < kRecordSize
        || !CardRecord::parse(QByteArray(reinterpret_cast<const char *>(reply), kRecordSize), &parsed)) {
        m_statusBar->showMessage(tr("*** La carte ne répond pas ***"), 5000);
        return;
    }
    m_statusBar->showMessage(tr("reçu config"), 2000);
    m_record = parsed;
    // Uses the parsed copy because showing the record can change m_record, by the LED budget for
    // example.
    m_cardFile = cardform::fileFromRecord(parsed);
    setSource(Source::Card);
    freshFromCard = true;
    // Last, since it waits and asks for the version while freshFromCard is set.
    showBinaryConfig();
}

// Shows a JSON record, from the card, a file or the program. The whole object is kept in m_json,
// so keys without a field in the form survive until dialogToJson writes it out.
void configDialog::applyJson(const QJsonDocument &document)
{
    if (!document.isObject()) {
        debugLine(QStringLiteral("Document is not an object"));
        return;
    }
    m_json = document.object();
    if (m_source == Source::None)
        setSource(Source::Card); // a record given by the program counts as the card's
    const QJsonObject o = m_json;
    const auto value = [&o](const char *key) { return o.value(QLatin1String(key)); };

    debugLine(QStringLiteral("dmxaddr type : %1").arg(int(value("DMXaddr").type())));
    debugLine(QStringLiteral("nomCarte %1").arg(int(value("nomCarte").type())));

    ui->S8DmxAddrLineEdit->setText(QString::number(value("DMXaddr").toInt()));
    ui->nomLineEdit->setText(value("nomCarte").toString());
    const int mode = value("masterMode").toInt() & 0xFF;
    showModeIndex(mode);
    ui->S8RafraichissementSpinBox->setValue(value("periodeLed").toInt());
    const int ledType = value("ledType").toInt();
    // An unknown type leaves the list without a selection, and dialogToJson then keeps the ledType
    // the record came with.
    ui->S8DonneesComboBox->setCurrentIndex(ledType >= 0 && ledType < kLedTypeCount ? ledType : -1);
    const int montage = value("montage").toInt();
    // montage packs two choices: bit 0 is this box and bit 1 the next, so 3 checks both and 2
    // checks the second alone.
    ui->S8MontageSCheckBox->setChecked(montage & 1);
    ui->S8RegroupeesCheckBox->setChecked(montage & 2);
    if (mode == CONFIG_MMODE_MASTER)
        ui->nbrLinesLineEdit->setText(QString::number(value("nbrLines").toInt()));
    ui->pointCoupureLineEdit->setText(QString::number(value("cutPixel").toInt()));
    ui->ligneCoupureLineEdit->setText(QString::number(value("cutLine").toInt()));
    if (value("defaultDmx").toInt() != 0)
        ui->dmxDefaultPlayListRadioButton->setChecked(true);
    else
        ui->dmxDefaultContinueRadioButton->setChecked(true);
    // Only an explicit 0 turns the inversion off: a card without the key has it on.
    const QJsonValue invert = value("invertSens");
    ui->invertSensCheckBox->setChecked(!(invert.isDouble() && invert.toDouble() == 0));

    QTableWidget *table = ui->confLignesTableWidget;
    // The table is silent so that the sizes appear as the record gives them, without the cell
    // handler cutting them to the LED budget or sending them into m_record.
    const QSignalBlocker block(table);
    const QJsonArray sizes = value("lineSizes").toArray();
    debugLine(QStringLiteral("lineSizes : %1").arg(sizes.size()));
    const int rows = table->rowCount();
    for (int r = 0; r < std::min<int>(sizes.size(), rows); ++r)
        setCellText(r, 0, QString::number(sizes.at(r).toInt()));
    ui->S8TotalLedsLineEdit->setText(QString::number(ledTotal(sizes)));
    // A record without offsets shows 0 for the lines it lists, so those of an earlier record do
    // not remain beside the new sizes.
    if (o.contains(QStringLiteral("startOffset"))) {
        const QJsonArray offsets = value("startOffset").toArray();
        for (int r = 0; r < std::min<int>(offsets.size(), rows); ++r)
            setCellText(r, 1, QString::number(offsets.at(r).toInt()));
    } else {
        for (int r = 0; r < std::min<int>(sizes.size(), rows); ++r)
            setCellText(r, 1, QStringLiteral("0"));
    }

    const auto showColour = [&](const char *key, QLineEdit *const fields[4]) {
        const QJsonArray colour = value(key).toArray();
        // Takes at most four values in the order R, G, B, W. An array of three leaves the W field
        // as it is.
        for (int i = 0; i < std::min<int>(colour.size(), 4); ++i)
            fields[i]->setText(QString::number(colour.at(i).toInt()));
    };
    QLineEdit *const c253[4] = {ui->c253RLineEdit, ui->c253GLineEdit, ui->c253BLineEdit, ui->c253WLineEdit};
    QLineEdit *const c254[4] = {ui->c254RLineEdit, ui->c254GLineEdit, ui->c254BLineEdit, ui->c254WLineEdit};
    showColour("col253", c253);
    showColour("col254", c254);
    if (o.contains(QStringLiteral("ipAddr")))
        ui->IPaddrLineEdit->setText(value("ipAddr").toString());
    if (o.contains(QStringLiteral("outMode"))) {
        if (value("outMode").toInt() != 0)
            ui->outDmxRadioButton->setChecked(true);
        else
            ui->outLedRadioButton->setChecked(true);
    }
}

// Collects the form into m_json and returns a copy. Writing, saving and copying to the clipboard
// go through it, so each of them also updates m_json.
QJsonObject configDialog::dialogToJson()
{
    // A reference on purpose: the form's keys are laid over the object that was read, and keys it
    // does not show stay in place.
    QJsonObject &o = m_json;
    o.insert(QStringLiteral("nomCarte"), ui->nomLineEdit->text());
    o.insert(QStringLiteral("DMXaddr"), intOf(ui->S8DmxAddrLineEdit->text()));
    const int mode = ui->S8ModeComboBox->currentIndex();
    if (mode >= 0) // a mode the list does not know stays as the card gave it
        o.insert(QStringLiteral("masterMode"), mode & 0xFF);
    o.insert(QStringLiteral("modele"), modelCode);
    o.insert(QStringLiteral("periodeLed"), ui->S8RafraichissementSpinBox->value());
    QJsonArray sizes;
    for (int r = 0; r < ui->confLignesTableWidget->rowCount(); ++r)
        sizes.append(cellNumber(r, 0));
    // One entry per table row, zeros included, so the position in the array remains the line
    // number.
    o.insert(QStringLiteral("lineSizes"), sizes);

    const bool master = mode == CONFIG_MMODE_MASTER;
    if (master)
        o.insert(QStringLiteral("nbrLines"), intOf(ui->nbrLinesLineEdit->text()));
    else
        o.remove(QStringLiteral("nbrLines"));
    if (!master) {
        // Regrouped outputs count 2 and the S mounting 1, both together 3, which matches how
        // applyJson takes them apart.
        o.insert(QStringLiteral("montage"), (ui->S8RegroupeesCheckBox->isChecked() ? 2 : 0)
                                                + (ui->S8MontageSCheckBox->isChecked() ? 1 : 0));
        if (ui->S8DonneesComboBox->currentIndex() >= 0)
            o.insert(QStringLiteral("ledType"), ui->S8DonneesComboBox->currentIndex());
    }
    // isVisibleTo tells whether the field would show within the dialog, so the result is the same
    // while the dialog itself is hidden. Hidden fields leave their key untouched.
    if (ui->pointCoupureLineEdit->isVisibleTo(this))
        o.insert(QStringLiteral("cutPixel"), intOf(ui->pointCoupureLineEdit->text()));
    if (ui->ligneCoupureLineEdit->isVisibleTo(this))
        o.insert(QStringLiteral("cutLine"), intOf(ui->ligneCoupureLineEdit->text()));
    // Fields a record card does not show are no part of its file either (its file must fit its record).
    if (ui->dmxDefaultLabel->isVisibleTo(this))
        o.insert(QStringLiteral("defaultDmx"), ui->dmxDefaultContinueRadioButton->isChecked() ? 0 : 1);
    if (ui->invertSensLabel->isVisibleTo(this))
        o.insert(QStringLiteral("invertSens"), ui->invertSensCheckBox->isChecked() ? 1 : 0);
    if (ui->IPaddrLineEdit->isVisibleTo(this))
        o.insert(QStringLiteral("ipAddr"), ui->IPaddrLineEdit->text());
    const auto colour = [](QLineEdit *r, QLineEdit *g, QLineEdit *b, QLineEdit *w) {
        return QJsonArray{intOf(r->text()), intOf(g->text()), intOf(b->text()), intOf(w->text())};
    };
    if (ui->c253Label->isVisibleTo(this)) {
        o.insert(QStringLiteral("col253"),
                 colour(ui->c253RLineEdit, ui->c253GLineEdit, ui->c253BLineEdit, ui->c253WLineEdit));
        o.insert(QStringLiteral("col254"),
                 colour(ui->c254RLineEdit, ui->c254GLineEdit, ui->c254BLineEdit, ui->c254WLineEdit));
    }
    if (ui->outmodeLabel->isVisibleTo(this))
        o.insert(QStringLiteral("outMode"), ui->outLedRadioButton->isChecked() ? 0 : 1);
    return o;
}

// Checks the form, builds the record in the card's own kind, asks and keeps the history, then
// writes. Nothing is sent to change the card before the checks, the question and the history have
// all passed.
void configDialog::on_FlasherConfigPushButton_clicked()
{
    if (!hasRecord()) {
        m_statusBar->showMessage(tr("no current config"), 3000);
        return;
    }
    // The field is enabled in master mode alone, so text left in it by another mode blocks
    // nothing.
    if (ui->nbrLinesLineEdit->isEnabled()) {
        const int lines = intOf(ui->nbrLinesLineEdit->text());
        debugLine(QStringLiteral("nbrL = %1").arg(lines));
        if (!lineCountValid(lines)) {
            prompts()->message(this, tr("Entrer le nombre de lignes entre 1 et 128"));
            return;
        }
    }
    // An empty or unreadable address reads as 0 and is refused by the range check.
    const int address = intOf(ui->S8DmxAddrLineEdit->text());
    if (!dialogAddressValid(address)) {
        prompts()->message(this, tr("Err : Adresse entre 1 et 504"));
        return;
    }

    if (jsonModel) {
        const QByteArray text = recordText(dialogToJson(), true);
        const int length = textLength(text);
        // The order matters: a refused question stops before the card is read for the history, and
        // the history is taken before the write replaces the old configuration.
        if (!confirmWrite(cardform::fileFromJsonText(text.left(length))) || !keepCardHistory())
            return;
        debugLine(QStringLiteral("Send size : %1").arg(length));
        // The signal goes out once the write is reported complete, and carries the text without
        // anything past its length.
        if (writeConfigImage(text, length))
            emit configWritten(m_uid, true, text.left(length));
    } else {
        // The form's fields over the record the card last reported; bytes the form does not show stay.
        QJsonObject edited;
        edited.insert(QStringLiteral("DMXaddr"), address);
        edited.insert(QStringLiteral("nomCarte"), ui->nomLineEdit->text());
        if (ui->S8ModeComboBox->currentIndex() >= 0)
            edited.insert(QStringLiteral("masterMode"), ui->S8ModeComboBox->currentIndex());
        edited.insert(QStringLiteral("periodeLed"), ui->S8RafraichissementSpinBox->value());
        edited.insert(QStringLiteral("montage"), (ui->S8RegroupeesCheckBox->isChecked() ? 2 : 0)
                                                     + (ui->S8MontageSCheckBox->isChecked() ? 1 : 0));
        if (ui->S8DonneesComboBox->currentIndex() >= 0)
            edited.insert(QStringLiteral("ledType"), ui->S8DonneesComboBox->currentIndex());
        QJsonArray sizes, offsets;
        // Runs over the record's lines, not the table's rows; a row the table does not have reads
        // as 0.
        for (int r = 0; r < CardRecord::kLines; ++r) {
            sizes.append(cellNumber(r, 0));
            offsets.append(cellNumber(r, 1));
        }
        edited.insert(QStringLiteral("lineSizes"), sizes);
        edited.insert(QStringLiteral("startOffset"), offsets);
        // A master drives the lines it is told (byte 52); the others count their non-empty lines.
        if (ui->nbrLinesLineEdit->isEnabled())
            edited.insert(QStringLiteral("nbrLines"), intOf(ui->nbrLinesLineEdit->text()));
        // The edits go onto a copy, so a refused question or a failed history leaves m_record as
        // it was.
        CardRecord record = m_record;
        jsonToRecord(edited, &record);
        // The values may have come from another card's file, so the record is given the UID of the
        // card being written.
        record.uid = m_uid;
        if (!confirmWrite(cardform::fileFromRecord(record)) || !keepCardHistory())
            return;
        m_record = record;
        if (writeConfigImage(record.build(), kRecordSize))
            emit configWritten(m_uid, false, record.build());
    }
    sendReset();
}

// Reads the card's present configuration and keeps it before a write. A false result stops the
// write, so a configuration that could not be kept is not overwritten.
bool configDialog::keepCardHistory()
{
    if (!m_rdm)
        return true;
    cardform::CardConfig now;
    QString error;
    const bool kept = cardform::keepCurrentConfig(*m_rdm, m_uid, jsonModel ? cardform::Form::Json : cardform::Form::Binary,
                                                  &now, &error, m_historyRoot);
    // This is separate from the result of keeping: a card with no whole configuration does not by
    // itself stop the write. A good reading becomes the new basis for comparison.
    if (now.status != cardform::CardConfig::Ok)
        debugLine(QStringLiteral("history : ") + now.error()); // nothing whole to keep
    else
        m_cardFile = now.file;
    if (!kept) {
        prompts()->message(this, tr("La configuration actuelle de la carte ne peut pas être conservée (%1) : rien "
                                    "n'est envoyé.")
                                     .arg(error));
        return false;
    }
    return true;
}

// A record loaded from a file goes into the card only after a question naming the card and what differs.
bool configDialog::confirmWrite(const QByteArray &fileNow)
{
    // Values that came from the card itself are written back without a question.
    if (m_source != Source::File)
        return true;
    const QString target = uidText(m_uid) + (m_cardLabel.isEmpty() ? QString() : QLatin1Char(' ') + m_cardLabel);
    QString details;
    // Without a reading of the card there is nothing to compare, and the question says so instead
    // of claiming that nothing differs.
    if (m_cardFile.isEmpty()) {
        details = tr("La configuration actuelle de la carte n'a pas été lue.");
    } else {
        const QStringList diff = cardform::differences(m_cardFile, fileNow);
        details = diff.isEmpty() ? tr("Aucune différence de nom, d'adresse ni de tailles de lignes.")
                                 : tr("Différences :\n%1").arg(diff.join(QLatin1Char('\n')));
    }
    // No is the default button. File name and card go in through one arg call, so a "%2" inside a
    // file name is not taken for a placeholder.
    return prompts()->ask(this,
                          tr("Écrire la configuration %1 dans la carte %2 ?")
                              .arg(tr("du fichier %1").arg(QFileInfo(m_fileName).fileName()), target),
                          details, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void configDialog::sendReset()
{
    // The wait comes before the request, which gives the card 1500 ms after the last page before
    // it is told to restart.
    glintrowSleepMs(kResetWaitMs);
    m_statusBar->showMessage(tr("... RESET ..."), 1000);
    debugLine(QStringLiteral("Send Reset"));
    setParameter(m_rdm, m_uid, rdm::PidResetDevice, QByteArray());
}

bool configDialog::writeConfigImage(const QByteArray &data, int length)
{
    const pagewriter::Texts texts{tr("Init Carte"), tr("Init Carte : Err"), tr("page: %1"), tr("Flash"), tr("Err")};
    bool complete = false;
    // Two results come back: the return value decides on the message below, while complete goes to
    // the caller and decides whether configWritten is emitted.
    if (!pagewriter::writePages({m_rdm, m_uid, ui->progressBar, m_statusBar, false}, data, length,
                                cardtransfer::kTypeConfig, 0, texts, &complete))
        prompts()->message(this, tr("Err à l'initialisation de la carte"));
    return complete;
}

void configDialog::on_SaveConfigPushButton_clicked()
{
    const QString name =
        prompts()->saveFileName(this, tr("Enregistrer sous"),
                                lastFileName.isEmpty() ? QDir::currentPath() : lastFileName,
                                tr("JSON Files (*.json)"));
    lastFileName = name;
    if (name.isEmpty())
        return; // cancelled
    // Both kinds of card are saved as JSON, with the fields the form shows at this moment.
    const QJsonObject record = dialogToJson();
    QString error;
    if (!safefile::writeAtomically(name, QJsonDocument(record).toJson(QJsonDocument::Indented), &error)) {
        qWarning().noquote() << "Couldn't open save file.";
        qWarning().noquote() << error;
    }
}

// Loads a file into the form alone; the card changes later, through the write button. A cancelled
// choice or an unusable file leaves the form and its source as they are.
void configDialog::on_loadConfigPushButton_clicked()
{
    const QString name =
        prompts()->openFileName(this, tr("Open File"), QDir::currentPath(), tr("JSON Files (*.json)"));
    if (name.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    // There is no return here: after a failed read the bytes are empty, the parse gives a null
    // document and the message below ends the attempt.
    if (!safefile::readRegularFile(name, &bytes, &error, kMaxConfigFile))
        qWarning().noquote() << error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isNull()) {
        prompts()->message(this, tr("Invalid JSON..."));
        return;
    }
    if (!doc.isObject()) {
        debugLine(QStringLiteral("Document is not an object"));
        return;
    }
    applyJson(doc);
    if (!jsonModel) {
        // A record card takes what the file holds through the one mapping, over the record it reported.
        cardform::jsonToRecord(doc.object(), &m_record);
        // Shows the record after the mapping, so the form displays what would be written and not
        // merely what the file said.
        showBinaryConfig();
    }
    m_fileName = name;
    // Set after applyJson, which marks a form without a source as read from the card. With File in
    // place, confirmWrite asks before this goes into the card.
    setSource(Source::File);
}

// Copies the form as JSON text to the clipboard. As in the other callers, dialogToJson updates
// m_json on the way.
void configDialog::on_pushButton_clicked()
{
    const QJsonObject record = dialogToJson();
    QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Indented);
    text.truncate(textLength(text));
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

void configDialog::statusBarMessage(const QString &text)
{
    debugLine(QStringLiteral("Status bar message changed"));
    // An empty text means that a message ran out or was cleared, and the progress bar goes back to
    // zero with it.
    if (text.isEmpty())
        ui->progressBar->setValue(0);
}
