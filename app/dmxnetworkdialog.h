#pragma once

#include "dmxnetwork.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class DmxNetworkDialog;
}

class QTimer;

// "DMX sur le réseau": edits the sACN / Art-Net outputs, the input, the source name and the interface, and shows
// live figures (packets per second of each output, the sources heard with their names, priorities and rates).
// The settings go to the window through the apply function; the figures are read from the network object.
class DmxNetworkDialog : public QDialog
{
    Q_OBJECT
public:
    using ApplyFunction = std::function<void(const DmxNetworkSettings &)>;

    enum OutputColumn { OnColumn, ProtocolColumn, UniverseColumn, DestinationColumn, PriorityColumn, RateColumn,
                        OutputColumns };
    enum SourceColumn { NameColumn, SourcePriorityColumn, SourceRateColumn, PreviewColumn, SourceColumns };

    explicit DmxNetworkDialog(QWidget *parent = nullptr);
    ~DmxNetworkDialog() override;

    void setNetwork(DmxNetwork *network) { m_network = network; }
    void setApplyFunction(ApplyFunction apply) { m_apply = std::move(apply); }

    // Fills the form from `settings` (the CID is kept as is).
    void setSettings(const DmxNetworkSettings &settings);
    // The form as settings; `problem` gets the first thing that is wrong (empty when all is well).
    DmxNetworkSettings formSettings(QString *problem = nullptr) const;
    // Applies the form; false (and the reason shown under the form) when something in it is wrong.
    bool applyForm();
    // Reads the live figures again (the dialog does it twice a second while shown).
    void refreshFigures();
    void retranslate();

    // The window's texts about the network input, in this dialog's translation context.
    static QString inputStateText(const QString &sourceName, bool holding, DmxNetworkSettings::Protocol protocol,
                                  int universe);
    static QString takeBackText();
    static QString menuText();
    static QString sendFailedText(const QString &output, const QString &error);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void on_addSacnPushButton_clicked();
    void on_addArtNetPushButton_clicked();
    void on_removeOutputPushButton_clicked();
    void on_inputProtocolComboBox_currentIndexChanged(int index);

private:
    void addOutputRow(const DmxNetworkSettings::Output &output);
    void updateRow(int row);
    void setupTables();

    std::unique_ptr<Ui::DmxNetworkDialog> ui;
    DmxNetwork *m_network = nullptr;
    ApplyFunction m_apply;
    DmxNetworkSettings m_settings;
    QTimer *m_refreshTimer = nullptr;
};
