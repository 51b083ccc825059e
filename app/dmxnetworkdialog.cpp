/*
 * Edits the settings for DMX over the network and shows live figures about the traffic.
 * setSettings() fills the form, formSettings() reads it back, and applyForm() stores the result
 * and passes it to m_apply once the form has no problem. Until then edits stay in the widgets, and
 * m_settings holds the last settings set or applied. While the dialog is visible, a timer calls
 * refreshFigures(), which compares the form with what m_network is really using.
 */
#include "dmxnetworkdialog.h"

#include "ui_dmxnetworkdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QHostAddress>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

using Protocol = DmxNetworkSettings::Protocol;

// Words that stand in the destination field in place of an address. They are part of the settings,
// so they are not translated.
const QString kMulticast = QStringLiteral("multicast");
const QString kBroadcast = QStringLiteral("broadcast");

// The input combo's entries, in this order.
constexpr Protocol kInputProtocols[] = {Protocol::None, Protocol::Sacn, Protocol::ArtNet};

// Everything except Sacn is labelled Art-Net, None included, so the label means something only for
// a real protocol.
QString protocolLabel(Protocol protocol)
{
    return protocol == Protocol::Sacn ? QStringLiteral("sACN") : QStringLiteral("Art-Net");
}

} // namespace

DmxNetworkDialog::DmxNetworkDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::DmxNetworkDialog>())
{
    // Must come first: the rest of the constructor works on the widgets it creates. It also
    // connects the on_..._... slots by name, so renaming a widget in the form disconnects its
    // slot.
    ui->setupUi(this);
    setObjectName(QStringLiteral("DmxNetworkDialog"));
    setupTables();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("dmxNetworkRefreshTimer"));
    // The timer is only prepared here; showEvent() starts it.
    m_refreshTimer->setInterval(500);
    connect(m_refreshTimer, &QTimer::timeout, this, &DmxNetworkDialog::refreshFigures);
    connect(ui->buttonBox->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &DmxNetworkDialog::applyForm);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes after setupTables(), because header labels are only taken for columns that already
    // exist.
    retranslate();
}

DmxNetworkDialog::~DmxNetworkDialog() = default;

void DmxNetworkDialog::setupTables()
{
    ui->outputsTableWidget->setColumnCount(OutputColumns);
    ui->outputsTableWidget->verticalHeader()->hide();
    ui->outputsTableWidget->horizontalHeader()->setSectionResizeMode(DestinationColumn, QHeaderView::Stretch);
    ui->outputsTableWidget->setColumnWidth(OnColumn, 50);
    ui->outputsTableWidget->setColumnWidth(ProtocolColumn, 90);
    ui->outputsTableWidget->setColumnWidth(UniverseColumn, 95);
    ui->outputsTableWidget->setColumnWidth(PriorityColumn, 85);
    ui->outputsTableWidget->setColumnWidth(RateColumn, 90);
    ui->sourcesTableWidget->setColumnCount(SourceColumns);
    ui->sourcesTableWidget->verticalHeader()->hide();
    ui->sourcesTableWidget->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // A wide range to start with; on_inputProtocolComboBox_currentIndexChanged() sets the one that
    // fits the protocol.
    ui->inputUniverseSpinBox->setRange(0, 63999);
}

// Runs from the constructor and again at each language change, so it must keep what the user has
// chosen.
void DmxNetworkDialog::retranslate()
{
    ui->retranslateUi(this);
    ui->outputsTableWidget->setHorizontalHeaderLabels(
        {tr("Active"), tr("Protocole"), tr("Univers"), tr("Destination"), tr("Priorité"), tr("Paquets/s")});
    ui->sourcesTableWidget->setHorizontalHeaderLabels({tr("Source"), tr("Priorité"), tr("Paquets/s"), tr("Aperçu")});
    // The entries are rebuilt to translate the first one, and clearing them loses the selection,
    // so it is saved here and restored below. Signals are blocked because the protocol has not
    // really changed.
    const int input = ui->inputProtocolComboBox->currentIndex();
    ui->inputProtocolComboBox->blockSignals(true);
    ui->inputProtocolComboBox->clear();
    // Same order as kInputProtocols, since the index is what links an entry to its protocol.
    ui->inputProtocolComboBox->addItems({tr("Aucune"), QStringLiteral("sACN"), QStringLiteral("Art-Net")});
    // The index is -1 when the combo was still empty, as at the first call; that becomes the first
    // entry.
    ui->inputProtocolComboBox->setCurrentIndex(input < 0 ? 0 : input);
    ui->inputProtocolComboBox->blockSignals(false);
    ui->outputsTableWidget->setToolTip(
        tr("Destination : « multicast » (sACN), « broadcast » (Art-Net) ou une adresse IPv4"));
    // Rewrites the cells and the state line, whose texts are translated too.
    refreshFigures();
}

QString DmxNetworkDialog::menuText()
{
    return tr("DMX sur le réseau...");
}

QString DmxNetworkDialog::sendFailedText(const QString &output, const QString &error)
{
    // One arg() call for both values, so a "%1" inside the error text is not taken for a marker.
    return tr("Envoi réseau impossible (%1) : %2").arg(output, error);
}

QString DmxNetworkDialog::takeBackText()
{
    return tr("Reprendre le panneau");
}

// `where` reads like "sACN 5". While the last state is being held there is no source left to name,
// so `sourceName` is not used.
QString DmxNetworkDialog::inputStateText(const QString &sourceName, bool holding, Protocol protocol, int universe)
{
    const QString where = QStringLiteral("%1 %2").arg(protocolLabel(protocol)).arg(universe);
    if (holding)
        return tr("Entrée réseau (%1) : plus de source, dernier état gardé").arg(where);
    return tr("Entrée réseau (%1) : %2").arg(where, sourceName.isEmpty() ? tr("source sans nom") : sourceName);
}

void DmxNetworkDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void DmxNetworkDialog::showEvent(QShowEvent *event)
{
    // The first timer tick comes only after a full interval, so the figures are brought up to date
    // before the dialog appears.
    refreshFigures();
    m_refreshTimer->start();
    QDialog::showEvent(event);
}

void DmxNetworkDialog::hideEvent(QHideEvent *event)
{
    // A hidden dialog does no periodic work; showEvent() starts the timer again.
    m_refreshTimer->stop();
    QDialog::hideEvent(event);
}

void DmxNetworkDialog::setSettings(const DmxNetworkSettings &settings)
{
    m_settings = settings;
    // Removing the rows also deletes the widgets in their cells.
    ui->outputsTableWidget->setRowCount(0);
    for (const DmxNetworkSettings::Output &output : settings.outputs)
        addOutputRow(output);
    for (int k = 0; k < 3; ++k) {
        if (kInputProtocols[k] == settings.input.protocol)
            ui->inputProtocolComboBox->setCurrentIndex(k);
    }
    // Called by hand because setCurrentIndex() emits nothing when the index stays the same. It has
    // to run before the universe is set: the spin box would clamp the value to the range left by
    // the previous protocol.
    on_inputProtocolComboBox_currentIndexChanged(ui->inputProtocolComboBox->currentIndex());
    ui->inputUniverseSpinBox->setValue(settings.input.universe);
    ui->releaseCheckBox->setChecked(settings.input.releaseAtOnce);
    ui->sourceNameLineEdit->setText(settings.sourceName);
    ui->interfaceLineEdit->setText(settings.interfaceAddress);
    ui->errorLabel->clear();
    refreshFigures();
}

// Appends one row whose cells are mostly live widgets, owned by the table once set. formSettings()
// casts each cell back to its widget type, so a change of widget here needs the same change there.
void DmxNetworkDialog::addOutputRow(const DmxNetworkSettings::Output &output)
{
    QTableWidget *table = ui->outputsTableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *on = new QCheckBox(table);
    on->setChecked(output.enabled);
    table->setCellWidget(row, OnColumn, on);
    auto *protocol = new QTableWidgetItem(protocolLabel(output.protocol));
    // The protocol travels as a number in the item's data; formSettings() reads that and not the
    // label. The cell is read-only, so a row keeps its protocol for life.
    protocol->setData(Qt::UserRole, int(output.protocol));
    protocol->setFlags(protocol->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, ProtocolColumn, protocol);
    auto *universe = new QSpinBox(table);
    // The range goes in before the value, since setValue() clamps to the current range.
    if (output.protocol == Protocol::Sacn)
        universe->setRange(sacn::kMinUniverse, sacn::kMaxUniverse);
    else
        universe->setRange(0, 0x7FFF);
    universe->setValue(output.universe);
    table->setCellWidget(row, UniverseColumn, universe);
    auto *destination = new QComboBox(table);
    // Editable, so an address can be typed as well as one of the two entries chosen.
    destination->setEditable(true);
    destination->addItem(output.protocol == Protocol::Sacn ? kMulticast : kBroadcast);
    destination->addItem(QStringLiteral("127.0.0.1"));
    destination->setCurrentText(output.destination);
    table->setCellWidget(row, DestinationColumn, destination);
    auto *priority = new QSpinBox(table);
    priority->setRange(0, sacn::kMaxPriority);
    priority->setValue(output.priority);
    // Disabled for Art-Net, but the value is kept and still read back with the row.
    priority->setEnabled(output.protocol == Protocol::Sacn);
    table->setCellWidget(row, PriorityColumn, priority);
    // Stays a dash until refreshFigures() finds figures for the row.
    auto *rate = new QTableWidgetItem(QStringLiteral("-"));
    rate->setFlags(rate->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, RateColumn, rate);
}

// Builds settings from the form and reports the first problem found, or an empty text. Invalid
// rows are left out, while an unusable source name or interface keeps its value from m_settings,
// so a result comes back even with problems. applyForm() discards such a result; refreshFigures()
// uses it without asking for the problem.
DmxNetworkSettings DmxNetworkDialog::formSettings(QString *problem) const
{
    // Starting from the current settings keeps whatever the form does not cover.
    DmxNetworkSettings s = m_settings;
    s.outputs.clear();
    QString first;
    const QTableWidget *table = ui->outputsTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        DmxNetworkSettings::Output output;
        output.protocol = Protocol(table->item(row, ProtocolColumn)->data(Qt::UserRole).toInt());
        output.enabled = qobject_cast<QCheckBox *>(table->cellWidget(row, OnColumn))->isChecked();
        output.universe = qobject_cast<QSpinBox *>(table->cellWidget(row, UniverseColumn))->value();
        output.destination =
            qobject_cast<QComboBox *>(table->cellWidget(row, DestinationColumn))->currentText().trimmed();
        output.priority = qobject_cast<QSpinBox *>(table->cellWidget(row, PriorityColumn))->value();
        if (!DmxNetworkSettings::outputProblem(output).isEmpty()) {
            // Rows are counted from 1 in the message. Only the first problem is kept, so the user
            // sees one at a time.
            if (first.isEmpty())
                first = tr("Sortie %1 : destination « %2 » invalide").arg(row + 1).arg(output.destination);
            continue;
        }
        s.outputs.append(output);
    }
    // The bound turns an index of -1 (nothing selected) into None.
    s.input.protocol = kInputProtocols[qBound(0, ui->inputProtocolComboBox->currentIndex(), 2)];
    s.input.universe = ui->inputUniverseSpinBox->value();
    s.input.releaseAtOnce = ui->releaseCheckBox->isChecked();
    // With no input protocol the universe is unused, so it is not checked.
    if (s.input.protocol != Protocol::None && !DmxNetworkSettings::validUniverse(s.input.protocol, s.input.universe)
        && first.isEmpty())
        first = tr("Entrée : univers hors limites");
    // A blank name is not reported as a problem: the previous name simply stays.
    if (!ui->sourceNameLineEdit->text().trimmed().isEmpty())
        s.sourceName = ui->sourceNameLineEdit->text();
    QHostAddress iface;
    // An empty field fails as well, since it is not an address, and so does IPv6.
    if (iface.setAddress(ui->interfaceLineEdit->text().trimmed()) && iface.protocol() == QAbstractSocket::IPv4Protocol)
        s.interfaceAddress = ui->interfaceLineEdit->text().trimmed();
    else if (first.isEmpty())
        first = tr("Interface : une adresse IPv4 est attendue");
    if (problem)
        *problem = first;
    return s;
}

bool DmxNetworkDialog::applyForm()
{
    QString problem;
    const DmxNetworkSettings s = formSettings(&problem);
    // Set in both cases: an empty problem clears the message of an earlier attempt.
    ui->errorLabel->setText(problem);
    if (!problem.isEmpty())
        return false;
    // Reached only with a valid form; a refused one leaves m_settings and the network as they
    // were.
    m_settings = s;
    if (m_apply)
        m_apply(s);
    // Shows the new settings at once instead of at the next tick.
    refreshFigures();
    return true;
}

void DmxNetworkDialog::on_addSacnPushButton_clicked()
{
    DmxNetworkSettings::Output output;
    output.protocol = Protocol::Sacn;
    output.destination = kMulticast;
    // The row exists only in the form; nothing is sent for it before the form is applied.
    addOutputRow(output);
}

void DmxNetworkDialog::on_addArtNetPushButton_clicked()
{
    DmxNetworkSettings::Output output;
    output.protocol = Protocol::ArtNet;
    output.universe = 0;
    output.destination = kBroadcast;
    addOutputRow(output);
}

void DmxNetworkDialog::on_removeOutputPushButton_clicked()
{
    // -1 when no row is current, and then nothing is removed.
    const int row = ui->outputsTableWidget->currentRow();
    if (row >= 0)
        ui->outputsTableWidget->removeRow(row);
}

// Fits the universe field to the protocol. It runs on a user's choice and directly from
// setSettings(). Narrowing the range clamps a value that no longer fits, and without an input the
// field is disabled but keeps the widest sACN limit.
void DmxNetworkDialog::on_inputProtocolComboBox_currentIndexChanged(int index)
{
    const Protocol protocol = kInputProtocols[qBound(0, index, 2)];
    ui->inputUniverseSpinBox->setEnabled(protocol != Protocol::None);
    if (protocol == Protocol::Sacn)
        ui->inputUniverseSpinBox->setRange(sacn::kMinUniverse, sacn::kMaxUniverse);
    else
        ui->inputUniverseSpinBox->setRange(0, protocol == Protocol::ArtNet ? 0x7FFF : sacn::kMaxUniverse);
}

void DmxNetworkDialog::refreshFigures()
{
    // The constructor already gets here through retranslate(), so a missing network has to be
    // accepted.
    if (!m_network)
        return;
    // Output rates, matched to the rows by what they send (rows not applied yet show a dash).
    const QVector<DmxNetworkOutputStats> stats = m_network->outputStats();
    // Enabled outputs without a problem, in settings order. A position in this list is used as the
    // position in `stats`, so this filter must agree with the one the network applies when it
    // builds its figures.
    const QVector<DmxNetworkSettings::Output> applied = [this] {
        QVector<DmxNetworkSettings::Output> list;
        for (const DmxNetworkSettings::Output &o : m_network->settings().outputs) {
            if (o.enabled && DmxNetworkSettings::outputProblem(o).isEmpty())
                list.append(o);
        }
        return list;
    }();
    const DmxNetworkSettings form = formSettings();
    QTableWidget *table = ui->outputsTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        QString text = QStringLiteral("-");
        QString tip;
        if (row < form.outputs.size()) {
            // Found by equality of the whole output: an edited or unticked row no longer equals an
            // applied one and shows the dash.
            const int index = applied.indexOf(form.outputs.at(row));
            // The second test covers figures that are shorter than the list of outputs.
            if (index >= 0 && index < stats.size()) {
                const DmxNetworkOutputStats &s = stats.at(index);
                // A skipped output is named first, then a failing one; a rate such as 44.0 appears
                // only when neither holds.
                text = s.skipped ? tr("entrée") : s.failing ? tr("échec") : QString::number(s.packetsPerSecond, 'f', 1);
                tip = s.nodes.isEmpty() ? QString() : tr("Nœuds : %1").arg(s.nodes.join(QStringLiteral(", ")));
            }
        }
        if (QTableWidgetItem *item = table->item(row, RateColumn)) {
            item->setText(text);
            item->setToolTip(tip);
        }
    }

    const DmxMerger &merger = m_network->merger();
    const QVector<DmxMerger::SourceInfo> sources = merger.sources();
    QTableWidget *list = ui->sourcesTableWidget;
    // Drops rows of sources that are gone; added rows start without items.
    list->setRowCount(sources.size());
    for (int row = 0; row < sources.size(); ++row) {
        const DmxMerger::SourceInfo &s = sources.at(row);
        const QStringList cells{s.name.isEmpty() ? tr("source sans nom") : s.name, QString::number(s.priority),
                                QString::number(s.packetsPerSecond, 'f', 1), s.preview ? tr("oui") : QString()};
        for (int column = 0; column < SourceColumns; ++column) {
            QTableWidgetItem *item = list->item(row, column);
            // Items are created once and then only rewritten, since this runs at every tick. The
            // table owns them.
            if (!item) {
                item = new QTableWidgetItem;
                list->setItem(row, column, item);
            }
            item->setText(cells.at(column));
        }
    }
    // The state line describes the settings the network is using, not the form. The order of the
    // tests matters: no input at all, then a port that could not be opened, then a source in
    // control, and waiting as what remains.
    const DmxNetworkSettings &current = m_network->settings();
    if (current.input.protocol == Protocol::None)
        ui->inputStateLabel->setText(tr("Pas d'entrée réseau"));
    else if (!m_network->inputBound())
        ui->inputStateLabel->setText(tr("Port de réception indisponible"));
    else if (m_network->inputDriving())
        ui->inputStateLabel->setText(inputStateText(m_network->inputSourceName(), m_network->inputHolding(),
                                                    current.input.protocol, current.input.universe));
    else
        ui->inputStateLabel->setText(tr("En attente d'une source"));
}
