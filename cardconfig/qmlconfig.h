#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class Prompts;
class QQuickItem;
class QQuickWidget;
class QStatusBar;
class qtRdm;
class usbComm;

namespace Ui {
class QmlConfig;
}

// QML editor of a JSON card's configuration (models 3 and 4 with recent firmware, 21 also on the serial link,
// 30). The panel "qrc:/qml/qml/QZR8sConf.qml" owns the record while it is edited, as JSON text; this dialog owns
// everything around it: reading and writing the card over RDM or the serial link, files, the list transfer the
// main window prepares, the line test the panel asks for, status and progress. One instance is created at start
// and reused for every card.
//
// The panel sees this object as the context property "rootCpp": it calls lineTest, and the rule helpers below
// (address/line, model limits, LED types, formula test) so that those rules live once, in configrecord.
class QmlConfig : public QDialog
{
    Q_OBJECT
    // The limits the panel's fields apply: maxAddress, maxLine, minLines, maxLines, ambrelMaxLines, minPeriod,
    // maxPeriod.
    Q_PROPERTY(QVariantMap panelRules READ panelRules CONSTANT)

public:
    explicit QmlConfig(QWidget *parent = nullptr);
    ~QmlConfig() override;

    // Re-applies the dialog's texts after a language change; the title keeps what it shows (card or file).
    void retranslate();

    // The main window's RDM transport, shared by both configuration editors (not owned).
    void setRdm(qtRdm *rdm) { m_rdm = rdm; }
    qtRdm *rdm() const { return m_rdm; }
    // The serial card link (not owned). While the dialog is opened for the serial card (setSerialCard) each operation
    // goes over it; for any other card over RDM, and what the serial card sends is not for this dialog.
    void setSerialLink(usbComm *link) { m_link = link; }
    void setSerialCard(bool serial);
    bool serialCard() const { return m_serialCard; }
    usbComm *serialLink() const { return m_link; }
    // Where message boxes and file dialogs go (not owned); without one the real dialogs are used.
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }
    // The working folder whose cards/ history keeps what a card held before each write ("" = the current folder).
    void setHistoryRoot(const QString &root) { m_historyRoot = root; }

    // The card the dialog acts on: give the UID, the model code and the version text before showing it. Another
    // card than the one shown empties the panel: it only ever shows the configuration of the card in its title.
    void setUid(quint64 uid);
    // The card's name as the card table shows it, for the title.
    void setCardLabel(const QString &label);
    quint64 uid() const { return m_uid; }
    void setModele(int code); // keeps the low 8 bits
    int modele() const { return modelCode; }
    void setVersion(const QString &text);

    // "Lire Config": starts reading the card's record (over the serial link it arrives later, configReceived).
    void readConfig();
    // The list image the main window built after getList: written as lists (type 1) to the card.
    void sendList(const QByteArray &image);
    // The transfer of `length` bytes of `data` as (type, index), with the progress bar following each step.
    void writePages(const QByteArray &data, int length, int type, int index);

    // The panel's root item; null when the panel failed to load. Loads the panel the first time.
    QQuickItem *rootItem();
    QQuickWidget *quickWidget() const;
    QStatusBar *statusBar() const { return m_statusBar; }
    // The record the panel holds, as text, and the way to give it one (false for text that is not a JSON
    // object: the panel keeps what it shows).
    QString jsonConfig();
    bool loadConfig(const QByteArray &json);
    // A configuration to write back (a kept version): read the card first, then load `json` as loadConfig does once
    // the card's own configuration has arrived, so that what the card holds is known, and kept, before the write.
    // Another card or an emptied panel drops it; a read that fails leaves the panel empty (nothing to write).
    void loadAfterRead(const QByteArray &json);
    // True while the panel holds a record (read from this card, or loaded): writing is possible.
    bool hasRecord() const { return m_source != Source::None; }
    // Empties the panel: nothing to write or save until a read succeeds or a file is loaded.
    void clearRecord();
    int lastSentSize() const { return m_lastSentSize; }
    QString lastFile() const { return lastFileName; }

    // The title shown for a file: paths with more than five "/" lose their middle part.
    static QString shortenedPath(const QString &path);

    // Rule helpers for the panel.
    QVariantMap panelRules() const;
    Q_INVOKABLE QString lineText(int address) const;
    Q_INVOKABLE int addressOfLine(int line) const;
    // {"ledMax", "lines", "dmxChannels"} of a model the panel knows (a missing key: no limit of its own).
    Q_INVOKABLE QVariantMap panelLimits(int code) const;
    Q_INVOKABLE QStringList ledTypeLabels() const;
    // A patch formula with the test values m = 2 and l = 3: {"ok", "value", "error"}.
    Q_INVOKABLE QVariantMap evalFormula(const QString &text) const;

signals:
    // Asks the main window for the list image; it answers with sendList.
    void getList();
    // A configuration the card acknowledged (every page and the commit, over RDM), or the serial card confirmed.
    void configWritten(quint64 uid, const QByteArray &json);
    // loadAfterRead's configuration is in the panel, over the card's own just read.
    void loadedAfterRead();
    void sendPotar(int num, int val);

public slots:
    // A record the serial card sent.
    void configReceived(const QByteArray &data);
    void writeConfigAck();
    // From the panel: test line `line` (0-based) at `size` LEDs, `sizes` being every line's size.
    void lineTest(int line, int size, const QVariantList &sizes);
    void statusBarMessage(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_readConfigPushButton_clicked();
    void on_writeConfigPushButton_clicked();
    void on_sendListPushButton_clicked();
    void on_openFilePushButton_clicked();
    void on_writeFilePushButton_clicked();

private:
    Prompts *prompts();
    bool serialOpen() const;
    // Opened for the serial card while its link is closed: says so (true) instead of reaching another link.
    bool serialCardAbsent();
    void connectSerial();
    void readOverRdm();
    void sendReset();
    void showFailure(const QString &text, int maximum);
    void serialReadFailed();
    void setTitleSuffix(const QString &suffix);
    void loadPanel();

    enum class Source {
        None,   // nothing: the panel is empty
        Card,   // read from the card m_recordUid
        File,   // opened from a file by the operator
        Loaded, // given by the program (loadConfig)
    };
    bool confirmWrite(const QByteArray &bytes);
    void updateTitle();
    // Keeps what the card holds in its history before it is overwritten; false (with a message) when it cannot.
    bool keepCardHistory();
    // The serial card is read only by its events: what it gave at the last read of this dialog is kept instead.
    bool keepSerialCardHistory();
    void recordArrived(const QByteArray &text);

    std::unique_ptr<Ui::QmlConfig> ui;
    quint64 m_uid;
    Source m_source = Source::None;
    quint64 m_recordUid = 0;  // the card the record was read from
    QByteArray m_cardText;    // what the card shown gave at its last read
    QByteArray m_loadAfterRead; // loadAfterRead's configuration, until the card's own arrives
    QString m_cardLabel;
    QString m_fileName;       // Source::File
    QByteArray m_lastSent;    // the last configuration sent (for the serial acknowledgement)
    bool m_lastSentList = false;
    QString m_historyRoot;
    bool m_uidGiven = false; // the title names the card once the window gave one
    qtRdm *m_rdm = nullptr;
    usbComm *m_link = nullptr;
    bool m_serialCard = false;
    QStatusBar *m_statusBar = nullptr;
    QString lastFileName;
    // Shown by the acknowledgement; 0 until something was sent.
    int m_lastSentSize = 0;
    int modelCode = 0;
    QString m_titleSuffix;
    bool m_panelLoaded = false;
    Prompts *m_prompts = nullptr;
    std::unique_ptr<Prompts> m_ownPrompts;
};
