#pragma once

#include "prompts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QHostAddress>
#include <QStringList>
#include <QTranslator>

#include <array>
#include <memory>

namespace Ui {
class MainWindow;
}

class QLabel;
class QProgressBar;
class QTimer;
class QUdpSocket;
class kaltoTableWidget;
class simulation;
class helpDialog;
class helpTool;
class graphicDialog;
class Librairies;
class configDialog;
class QmlConfig;

// The main window owns the whole program: the show document, the DMX universe, the settings ("config" in the
// current directory), the timers, the network sockets and every secondary window.
class MainWindow : public QMainWindow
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
    int dirtyFlag() const { return m_dirty; }
    void setDirtyFlag(int dirty) { m_dirty = dirty; }
    QString currentFile() const;

    // Settings object (file "config").
    const QJsonObject &settings() const { return m_settings; }

    // DMX universe and the index of the byte channel 1 of the panel edits.
    unsigned char *universe() { return m_universe.data(); }
    int dmxOffset() const { return m_dmxOffset; }
    int channelValue(int num) const;

    bool networkEnabled() const { return m_useNetwork; }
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

public slots:
    void setPotar(int num, int val);
    void refreshCombo(int lineNumber);
    void memoiresTableWidgetItem(int row, int column);
    void timerfunc();
    void playerTimerfunc();
    void udpReceiverPendingDatagrams();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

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
    void on_memoiresComboBox_currentIndexChanged(int index);

private:
    void readConfigResource();
    void readSettings();
    void writeSettings();
    void startNetwork();
    // Writes the show document to the current file; false (and the document stays dirty) when it cannot.
    bool saveShow();
    void retranslateAll();
    void closeSecondaryWindows();

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<Prompts> m_ownedPrompts;
    Prompts *m_prompts = nullptr;

    std::array<unsigned char, kUniverseSize> m_universe{};
    int m_dmxOffset = 0;
    // Current value of each of the sixteen channels of the panel.
    std::array<int, 16> m_channelValues{};

    // Show document.
    QJsonObject m_root;
    QJsonArray m_lists;
    QJsonObject m_currentListObject;
    int m_currentList = 0;
    int m_dirty = 0;
    QString m_exportFileName;

    QJsonObject m_settings;
    QJsonObject m_configResource;
    QJsonArray m_channelMap;
    QJsonArray m_effectTable;
    QStringList m_modeNames;
    QTranslator m_translator;
    bool m_translatorInstalled = false;

    kaltoTableWidget *m_memoryTable = nullptr;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_playerLabel = nullptr;
    QTimer *m_playerTimer = nullptr;
    QTimer *m_dmxTimer = nullptr;

    bool m_useNetwork = false;
    QUdpSocket *m_udpSender = nullptr;
    QUdpSocket *m_udpReceiver = nullptr;
    QHostAddress m_groupAddress;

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
