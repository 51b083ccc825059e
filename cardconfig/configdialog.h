#pragma once

#include "cardrecord.h"

#include <QByteArray>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

class Prompts;
class QStatusBar;
class QLineEdit;
class qtRdm;

namespace Ui {
class configDialog;
}

// Widget editor of one card's configuration (shown with Ctrl+E): the 92-byte record of the two oldest models
// and the JSON record of the others, read from and written to the card over RDM, saved to and loaded from JSON
// files. One instance lives as long as the main window and is reused for every card.
class configDialog : public QDialog
{
    Q_OBJECT

public:
    explicit configDialog(QWidget *parent = nullptr);
    ~configDialog() override;

    // Re-applies the dialog's texts after a language change; the values shown stay.
    void retranslate();

    // The main window's RDM transport, shared by both configuration editors (not owned).
    void setRdm(qtRdm *rdm) { m_rdm = rdm; }
    qtRdm *rdm() const { return m_rdm; }
    // Where message boxes and file dialogs go (not owned); without one the real dialogs are used.
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }

    // The card the dialog acts on. Give the UID, then the model; for models 1 and 2 then the record.
    void setUid(quint64 uid);
    quint64 uid() const { return m_uid; }
    // Model code (8 bits): sets the limits and the form for it, and for JSON models reads the card.
    void setModele(int code);
    int modele() const { return modelCode; }
    // The 92-byte record a card reported (models 1 and 2); shown at once, then the card's version is read.
    void setBinaryConfig(const QByteArray &record);
    // The card's software version text as the card table knows it.
    void setVersion(const QString &version);
    // Everything the window knows of the card, in one call: another card than the one shown empties the form
    // first (it only ever shows the configuration of the card in its title), then the model is set as setModele
    // does; the form (record or JSON) follows the one rule of cardform for the model and version.
    void setCard(quint64 uid, int model, const QString &version, const QString &label);
    // Empties the form: nothing to write until a read succeeds or a file is loaded.
    void clearForm();
    bool hasRecord() const { return m_source != Source::None; }
    // The working folder whose cards/ history keeps what a card held before each write ("" = the current folder).
    void setHistoryRoot(const QString &root) { m_historyRoot = root; }

    // "Lire Config": reads the card's record (JSON or binary, after the model).
    void readConfig();

    // The record as the form shows it: writes the form into the current JSON record and returns a copy.
    QJsonObject dialogToJson();
    // Takes a JSON document as the current record and fills the form; a document that is not an object is
    // ignored. Keys the form does not show stay in the record.
    void applyJson(const QJsonDocument &document);
    // Writes `length` bytes of `data` to the card as its configuration (transfer type 0, index 0), with the
    // progress bar following every step.
    // True when every page and the commit were acknowledged.
    bool writeConfigImage(const QByteArray &data, int length);

    QJsonObject currentRecord() const { return m_json; }
    QByteArray binaryRecord() const { return m_record.build(); }
    QStatusBar *statusBar() const { return m_statusBar; }

signals:
    // A configuration the card acknowledged (every page and the commit): the JSON text, or the 92-byte record.
    void configWritten(quint64 uid, bool json, const QByteArray &data);

public slots:
    void statusBarMessage(const QString &text);

private slots:
    void on_LireConfigPushButton_clicked();
    void on_FlasherConfigPushButton_clicked();
    void on_confLignesTableWidget_cellChanged(int row, int column);
    void on_confLignesTableWidget_itemSelectionChanged();
    void on_S8TestLengthHorizontalSlider_valueChanged(int value);
    void on_S8numeroLigneSpinBox_valueChanged(int line);
    void on_S8AddrRadioButton_clicked(bool checked);
    void on_S8LigneRadioButton_clicked(bool checked);
    void on_S8DmxAddrLineEdit_editingFinished();
    void on_S8DonneesComboBox_currentIndexChanged(int index);
    void on_S8ModeComboBox_currentIndexChanged(int index);
    void on_S8RafraichissementSpinBox_valueChanged(int value);
    void on_outLedRadioButton_clicked();
    void on_outDmxRadioButton_clicked();
    void on_pushButton_clicked();
    void on_SaveConfigPushButton_clicked();
    void on_loadConfigPushButton_clicked();

private:
    Prompts *prompts();
    void updateForModel();
    void showRecordFields();
    void fitLineColumns();
    void fitPropertiesWidth();
    void showBinaryConfig();
    void readJsonConfig();
    void readBinaryConfig();
    bool readVersion();
    void sendLineTest(int row, int length);
    void applyModeRules(int index);
    void showModeIndex(int mode);
    void setMasterEntryEnabled(bool enabled);
    void setAddressEditable(bool addressEditable);
    void showModelTexts();
    void sendReset();
    int cellNumber(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    int currentRow() const;

    enum class Source { None, Card, File };
    void setSource(Source source);
    void keepTypedValues();
    bool confirmWrite(const QByteArray &fileNow);
    bool keepCardHistory();
    void updateTitle();

    std::unique_ptr<Ui::configDialog> ui;
    Source m_source = Source::None;
    QByteArray m_cardFile;   // the card's configuration at its last read, as a configuration file
    QString m_fileName;      // Source::File
    QString m_cardLabel;
    QString m_historyRoot;
    quint32 m_version = 0;
    quint64 m_uid = 0;
    qtRdm *m_rdm = nullptr;
    QStatusBar *m_statusBar = nullptr;
    bool freshFromCard = false;
    CardRecord m_record;     // the 92-byte record last received, kept up to date by the form
    QJsonObject m_json;      // the current JSON record
    int configLines = 8;
    int modelCode = 0;
    // No model given yet: the largest limit of the 8-output cards, so nothing is clamped below what they take.
    int ledMax = 850;
    bool jsonModel = false;
    const char *m_modelLabel = nullptr; // untranslated label of the model shown
    QString lastFileName;
    Prompts *m_prompts = nullptr;
    std::unique_ptr<Prompts> m_ownPrompts;
};
