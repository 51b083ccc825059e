#pragma once

#include "prompts.h"
#include "showcommands.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QMainWindow>
#include <QHostAddress>
#include <QStringList>
#include <QTranslator>

#include <array>
#include <memory>

namespace Ui {
class MainWindow;
}

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QModelIndex;
class QProgressBar;
class QSignalMapper;
class QSlider;
class clickLabel;
class QTimer;
class kaltoTableWidget;
class simulation;
class helpDialog;
class helpTool;
class graphicDialog;
class Librairies;
class configDialog;
class QmlConfig;
class DmxOutput;
class qtRdm;
class CardScanner;
class NetworkTransport;
class DmxNetwork;
class DmxNetworkDialog;
struct DmxNetworkSettings;
class QPushButton;
class QAction;
class usbComm;
class QTableWidgetItem;
class QUndoStack;
class QMenu;
struct CardRow;
struct CardScanStep;
struct NetworkScanReply;
struct TransferReport;
namespace configwrite {
struct Result;
}

// The main window owns the whole program: the show document, the DMX universe, the settings ("config" in the
// current directory), the timers, the network sockets and every secondary window.
class MainWindow : public QMainWindow, private showcmd::ShowEditor
{
    Q_OBJECT

public:
    static constexpr int kUniverseSize = 512;

    // `prompts` answers every modal question; null means the real Qt dialogs. A given object is not owned and
    // must outlive the window.
    explicit MainWindow(Prompts *prompts = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    Prompts &prompts() const { return *m_prompts; }

    // Show document.
    void json2Panel(int index);
    void storeCurrentList(int index);
    void addScreenToJSON();
    void loadShow(QString &fileName);
    void fillMemoriesCombo();
    const QJsonObject &showRoot() const { return m_root; }
    const QJsonArray &lists() const { return m_lists; }
    int currentListIndex() const { return m_currentList; }
    // The modified flag is the undo stack's clean state: 0 while the show equals what was last saved or loaded.
    // Setting 1 marks the show modified until the next save; setting 0 takes the show as saved.
    int dirtyFlag() const;
    void setDirtyFlag(int dirty);
    // Every edit of the show's content is one step of this history (cleared by opening or creating a show).
    QUndoStack *undoStack() const { return m_undoStack; }
    // The memories of the list shown, in table order.
    QVector<showdoc::MemoryRow> memoryRows() const;
    QString currentFile() const;

    // Settings object (file "config").
    const QJsonObject &settings() const { return m_settings; }

    // DMX universe and the index of the byte channel 1 of the panel edits.
    unsigned char *universe() { return m_universe.data(); }
    int dmxOffset() const { return m_dmxOffset; }
    int channelValue(int num) const;

    // Channel panel: slider `index` (0-based), the channel map in use, the help tool's composed text and the
    // modulation caption meant for the simulation window's overlay.
    QSlider *potar(int index) const;
    void applyChannelMap(int mapIndex);
    int channelMapIndex() const { return m_channelMapIndex; }
    QString helpToolText() const;
    QString modulationCaption() const { return m_modulationCaption; }
    bool playerPlaying() const;

    bool networkEnabled() const { return m_useNetwork; }
    // The network cards' transport (null without the network option): DMX frames and scans go to the selected
    // group, the "network" setting can move every address and port (tests put them on loopback).
    NetworkTransport *network() const { return m_network; }
    // sACN / Art-Net outputs and input ("dmxNetwork" setting) and their dialog (mainwindow_dmxnetwork.cpp).
    DmxNetwork *dmxNetwork() const { return m_dmxNetwork; }
    DmxNetworkDialog *dmxNetworkDialog() const { return m_dmxNetworkDialog; }
    void applyDmxNetworkSettings(const DmxNetworkSettings &settings);
    void showDmxNetworkDialog();
    void takeBackPanel();
    QHostAddress groupAddress() const;
    quint16 groupPort() const;
    // The serial card link (always present; open only while a card answers on it).
    usbComm *serialLink() const { return m_usb; }

    // Card page: the card table, its scan and the card the card actions talk to.
    enum CardColumn {
        ConfigColumn = 0, NameColumn = 1, AddressColumn = 2, ModeColumn = 3, SColumn = 4, CColumn = 5,
        LinesColumn = 6, LedsColumn = 7, FirstLineColumn = 8, VersionColumn = 16, UidColumn = 17,
        ModelColumn = 18, CardColumns = 19,
    };
    quint64 currentCard() const { return m_currentCard; }
    quint64 uidOfRow(int row) const;
    // How a row's card is reached: the DMX line (RDM), the network, or the serial link (its own row, "USB").
    enum class CardLink { Rdm, Network, Serial };
    CardLink cardLink(int row) const;
    // The row of the serial card; -1 while its link is closed.
    int serialCardRow() const;
    CardScanner *cardScanner() const { return m_scanner.get(); }
    int scanState() const;
    // Identify is per card: the state of the selected row's card.
    bool identifyOn() const { return m_identifyOn; }
    bool identifyOn(const QString &cardAddress) const { return m_identifying.contains(cardAddress); }

    // DMX output through the USB widget (or the virtual line the "dmxWidget" setting names), and the one RDM
    // transport, shared with both configuration dialogs.
    DmxOutput *dmxOutput() const { return m_dmxOutput; }
    qtRdm *rdm() const { return m_rdm; }
    bool openDmxWidget();
    const QStringList &cardModeNames() const { return m_modeNames; }
    const QJsonObject &configResource() const { return m_configResource; }
    const QJsonArray &channelMap() const { return m_channelMap; }
    const QJsonArray &effectTable() const { return m_effectTable; }

    kaltoTableWidget *memoryTable() const { return m_memoryTable; }
    simulation *simulationWindow() const { return m_simulation.get(); }
    helpDialog *documentationWindow() const { return m_helpDialog.get(); }
    helpTool *helpToolWindow() const { return m_helpTool.get(); }
    Librairies *libraries() const { return m_libraries.get(); }
    graphicDialog *modulationDialog() const { return m_graphicDialog; }
    configDialog *configurationDialog() const { return m_configDialog; }
    QmlConfig *qmlConfigurationDialog() const { return m_qmlConfig; }

signals:
    // The modulation caption changed; the simulation window shows it over its drawing.
    void modulationCaptionChanged(const QString &caption);

public slots:
    void setPotar(int num, int val);
    void potarsAction(int index);
    void labelSensClicked();
    void memoiresTable_customContextMenuRequested(const QPoint &pos);
    void refreshCombo(int lineNumber);
    void memoiresTableWidgetItem(int row, int column);
    void timerfunc();
    void playerTimerfunc();
    void udpReceiverPendingDatagrams();
    // Card page (mainwindow_cards.cpp).
    void buttonConfigClicked(int line);
    void flashConfig(int row);
    void getListFromQML();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void on_actionNouveau_triggered();
    void on_actionOuvrir_triggered();
    void on_actionSave_triggered();
    void on_actionSaveAs_triggered();
    void on_actionViewSimulation_triggered();
    void on_actionAide_triggered();
    void on_actionAnglais_triggered();
    void on_actionFran_ais_triggered();
    void on_newListPushButton_clicked();
    void on_delListPushButton_clicked();
    void on_listeSpinBox_valueChanged(int value);
    void on_listeNameLineEdit_editingFinished();
    void on_memoiresComboBox_currentIndexChanged(int index);
    // Clipboard exchange, export, library dock, documentation (mainwindow_clipboard.cpp).
    void on_actionCopy8_triggered();
    void on_actionCopy16_triggered();
    void on_actionColler_triggered();
    void on_list2ClipboardPushButton_clicked();
    void on_clipboard2ListPushButton_clicked();
    void on_exportSLPushButton_clicked();
    void on_libNameComboBox_currentIndexChanged(int index);
    void on_libTableWidget_clicked(const QModelIndex &index);
    void on_libTableWidget_activated(const QModelIndex &index);
    void on_librairieCheckBox_clicked();
    void on_dockWidget_visibilityChanged(bool visible);
    void on_actionDocumentation_triggered();
    // Channel panel.
    void on_dmxClearPushButton_clicked();
    void on_BlackOutCheckBox_stateChanged(int state);
    void on_dmxAddrSpinBox_valueChanged(int value);
    void on_recopieCheckBox_toggled(bool checked);
    // Memory editing.
    void on_nouvellePushButton_clicked();
    void on_modifierPushButton_clicked();
    void on_effacerPushButton_clicked();
    void on_memDelPushButton_clicked();
    void on_memOrderAZPushButton_clicked();
    void on_memOrderZAPushButton_clicked();
    void on_memUpPushButton_clicked();
    void on_memDownPushButton_clicked();
    // List player.
    void on_actionPlayerPlay_triggered();
    // Card page, card programming (mainwindow_cards.cpp).
    void on_RdmScanPushButton_clicked();
    void on_rdmIdentifierPushButton_clicked();
    void on_rdmTableWidget_doubleClicked(const QModelIndex &index);
    void on_rdmTableWidget_cellChanged(int row, int column);
    void on_clearListPushButton_clicked();
    void on_rdmUniversSpinBox_valueChanged(int value);
    void on_rdmTableWidget_customContextMenuRequested(const QPoint &pos);
    void on_flashListesPushButton_clicked();
    void on_actionEnvoi_Liste_triggered();
    void on_actionEnvoi_Image_triggered();
    void on_tabWidget_currentChanged(int index);

private:
    void buildChannelPanel();
    void refreshEffectDescription();
    void refreshModulationDescription();
    void showHelpText();
    std::array<int, 16> panelValues() const;
    void removeCurrentMemory();
    void exchangeRows(int row, int other);
    void insertMemoryRow(int row, const QString &name, const QString &duration, const QString &values);
    int rowDuration(int row) const;
    void readConfigResource();
    void readSettings();
    void writeSettings();
    void setSettingsAside(const QString &reason);
    void startNetwork();
    // Creates the DMX output for the "dmxWidget" setting and plugs in the status icon, timer and network.
    void startDmxOutput();
    // Writes the show document to the current file; false (and the document stays dirty) when it cannot.
    bool saveShow();
    void retranslateAll();
    void applyLanguage(bool english);
    // The sliders' channel-map tooltips in the current language.
    void retranslateChannelPanel();
    void closeSecondaryWindows();
    // Show edits and their history (mainwindow.cpp).
    void buildEditMenu();
    void retranslateEditMenu();
    void undoStep();
    void redoStep();
    // Records what an edit already on screen changed in the shown list as one step.
    void recordMemories(showcmd::Step step, const QVector<showdoc::MemoryRow> &before, int focus = -1);
    // A list name being typed or a cell editor left open becomes a step of its own before anything else happens.
    void commitPendingEdits();
    // Makes list `list` the one shown (the one shown before is stored first).
    void showList(int list);
    void replaceMemories(int list, int first, int count, const QVector<showdoc::MemoryRow> &rows) override;
    void revealMemory(int list, int row) override;
    void setListName(int list, const QString &name) override;
    void insertList(int index, const QJsonObject &content) override;
    void removeList(int index, int shown) override;
    // Ctrl+C and Ctrl+V, depending on the current tab (mainwindow_clipboard.cpp).
    void clipboardCopyKey();
    void clipboardPasteKey();
    // Window activation, deactivation, move and hide of the main window, passed on to the help tool.
    void forwardToHelpTool(QEvent *event);
    // Card page (mainwindow_cards.cpp).
    void setupCardTable();
    void retranslateCardTable();
    void cardScanStep();
    void applyScanStep(const CardScanStep &step);
    void insertCardRow(int row, quint64 uid, bool withConfigButton);
    void fillCardRow(int row, const CardRow &content);
    CardRow cardRowContent(int row) const;
    QTableWidgetItem *cardCell(int row, int column);
    void addNetworkCard(const NetworkScanReply &reply);
    void showNetworkCardLimit(int limit);
    bool rdmLineReady(); // false, with a status message, when the DMX line is down
    QString cardAddressText(int row) const;
    int selectedCardRow() const;
    void showConfigDialog(quint64 uid, int model, bool readRecord);
    void showQmlConfig(quint64 uid, int model, const QString &version, bool startRead,
                       const QString &label = QString());
    // After any configuration write the card acknowledged: the card's row shows what was written.
    void refreshRowAfterWrite(quint64 uid, bool json, const QByteArray &data);
    // "N. Leds" and "N. Lignes" of a row from its line cells.
    void updateRowTotals(int row);
    void updateIdentifyButton();
    // The card "Flasher Listes" writes to: the one double-clicked, as long as its row is in the table.
    int listCardRow() const;
    void chooseListCard(int row);
    void updateListCard();
    // Columns as wide as what they show (never below their usual widths); the last one takes the rest.
    void fitCardColumns();
    void showCardHistory(int row);
    bool writeConfigurationFile(quint64 uid, const QString &path);
    // The serial card's row follows its link; its list writes end with its acknowledgement (mainwindow_cards.cpp).
    void wireSerialCard();
    void showSerialCardRow();
    void removeSerialCardRow();
    void serialCardAcknowledged();
    void loadSerialCardVersion(const QString &path, const QString &label);
    // A row's card as messages name it: 'name' (UID, network address or "USB").
    QString cardLabel(int row) const;
    int rowOfCard(quint64 uid) const;
    int rdmRowOfUid(quint64 uid) const; // the row of a card of the line (never the serial or a network row), or -1
    // A write that ended well: the message, and the progress bar full.
    void showWriteComplete(const QString &message);
    void reportIncompleteWrite(quint64 uid, const TransferReport &report);
    bool reportConfigWrite(quint64 uid, const configwrite::Result &result);
    // Saves the show as the Save action does, then returns the list image of every list (empty on error).
    QByteArray listImageForCard(int *lineCount);
    void resetCurrentCard();
    void wireQmlConfig();
    // DMX over IP (mainwindow_dmxnetwork.cpp).
    void startDmxNetwork();
    void retranslateDmxNetwork();
    // Runs the network input and outputs for one tick; the universe the cards get back.
    const unsigned char *dmxNetworkStep();
    void followUniverseOnPanel();
    void refreshNetworkInputState();
    // Black-out reaches the network input too: every output and the simulation go dark whatever the source.
    void networkBlackoutChanged(bool on);

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<Prompts> m_ownedPrompts;
    Prompts *m_prompts = nullptr;

    std::array<unsigned char, kUniverseSize> m_universe{};
    int m_dmxOffset = 0;
    // Channel panel: per channel a value label, a slider and the label of the DMX channel it drives.
    std::array<clickLabel *, 16> m_valueLabels{};
    std::array<QSlider *, 16> m_potars{};
    std::array<QLabel *, 16> m_dmxNumberLabels{};
    QSignalMapper *m_potarMapper = nullptr;
    QString m_effectHelp;
    QString m_modulationHelp;
    QString m_modulationCaption;
    int m_channelMapIndex = 0;
    // Whole seconds left for the memory the player shows.
    int m_playerRemaining = 0;

    // Show document.
    QJsonObject m_root;
    QJsonArray m_lists;
    QJsonObject m_currentListObject;
    int m_currentList = 0;
    QUndoStack *m_undoStack = nullptr;
    QMenu *m_editMenu = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    bool m_settingsWritable = true; // false when "config" is not a file this program may replace
    QString m_exportFileName;
    // 1 while the window has its wide form beside the docked library dock.
    int m_libWide = 0;

    QJsonObject m_settings;
    QJsonObject m_configResource;
    QJsonArray m_channelMap;
    QJsonArray m_effectTable;
    QStringList m_modeNames;
    QTranslator m_translator;
    bool m_translatorInstalled = false; // English is active

    kaltoTableWidget *m_memoryTable = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_playerLabel = nullptr;
    QTimer *m_playerTimer = nullptr;
    QTimer *m_dmxTimer = nullptr;

    bool m_useNetwork = false;
    NetworkTransport *m_network = nullptr;
    DmxNetwork *m_dmxNetwork = nullptr;
    DmxNetworkDialog *m_dmxNetworkDialog = nullptr;
    QAction *m_dmxNetworkAction = nullptr;
    QWidget *m_networkInputBar = nullptr;
    QLabel *m_networkInputLabel = nullptr;
    QPushButton *m_takeBackButton = nullptr;
    std::array<int, 16> m_panelBeforeNetwork{};
    usbComm *m_usb = nullptr;

    qtRdm *m_rdm = nullptr;
    DmxOutput *m_dmxOutput = nullptr;
    std::unique_ptr<CardScanner> m_scanner;
    quint64 m_currentCard = 0;
    QString m_listCard; // address text (UID or network address) of the double-clicked card; empty: none
    QString m_listCardAwaited; // a network card chosen before a rescan dropped its row, until it answers again
    QTimer *m_fitColumnsTimer = nullptr;
    bool m_identifyOn = false;
    QSet<QString> m_identifying; // the cards (UID or network address) told to identify
    // Lists sent to the serial card, waiting for its acknowledgement: the card as messages name it, and the lines.
    QString m_serialListCard;
    int m_serialListLines = 0;

    // Top-level windows without a parent, owned here.
    std::unique_ptr<simulation> m_simulation;
    std::unique_ptr<helpDialog> m_helpDialog;
    std::unique_ptr<Librairies> m_libraries;
    std::unique_ptr<helpTool> m_helpTool;
    // Dialogs parented to the main window.
    graphicDialog *m_graphicDialog = nullptr;
    configDialog *m_configDialog = nullptr;
    QmlConfig *m_qmlConfig = nullptr;
};
