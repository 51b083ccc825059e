// What the main window keeps for the operator from one run to the next and shows the desktop: the language chosen
// in the Language menu (kept in "config"), and the program's icon.
#include "mainwindow.h"
#include "prompts.h"
#include "workingfolder.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QtTest>

#include <memory>

class TestWindowState : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void languageKeptAcrossRestart_data();
    void languageKeptAcrossRestart();
    void startsInEnglishWithoutChoice();
    void windowIcon();

private:
    std::unique_ptr<MainWindow> start() { return std::make_unique<MainWindow>(&m_prompts); }
    static QJsonObject settingsFile();

    std::unique_ptr<WorkingFolder> m_dir;
    ScriptedPrompts m_prompts;
};

void TestWindowState::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    m_prompts = ScriptedPrompts();
}

void TestWindowState::cleanup()
{
    m_dir.reset();
}

QJsonObject TestWindowState::settingsFile()
{
    QFile file(QStringLiteral("config"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

void TestWindowState::languageKeptAcrossRestart_data()
{
    QTest::addColumn<QString>("action");     // the Language menu entry chosen in the first run
    QTest::addColumn<QString>("stored");     // "language" in "config" after it closed
    QTest::addColumn<QString>("ledsHeader"); // a card table header of the second run
    QTest::addColumn<QString>("linesHeader");
    QTest::addColumn<QString>("modelHeader");
    QTest::addColumn<QString>("scanButton");
    QTest::newRow("French") << "actionFran_ais" << "fr" << "N. Leds" << "N. Lignes" << "Modèle" << "Scan RDM";
    QTest::newRow("English") << "actionAnglais" << "en" << "Leds N." << "Lines N." << "Model" << "RDM Scan";
}

void TestWindowState::languageKeptAcrossRestart()
{
    QFETCH(QString, action);
    QFETCH(QString, stored);
    QFETCH(QString, ledsHeader);
    QFETCH(QString, linesHeader);
    QFETCH(QString, modelHeader);
    QFETCH(QString, scanButton);
    {
        auto w = start();
        w->findChild<QAction *>(action)->trigger();
        QVERIFY(w->close());
    }
    QCOMPARE(settingsFile().value(QStringLiteral("language")).toString(), stored);

    auto w = start();
    QVERIFY(w->findChild<QAction *>(action)->isChecked());
    auto *table = w->findChild<QTableWidget *>(QStringLiteral("rdmTableWidget"));
    QVERIFY(table);
    QCOMPARE(table->horizontalHeaderItem(MainWindow::LedsColumn)->text(), ledsHeader);
    QCOMPARE(table->horizontalHeaderItem(MainWindow::LinesColumn)->text(), linesHeader);
    QCOMPARE(table->horizontalHeaderItem(MainWindow::ModelColumn)->text(), modelHeader);
    auto *scan = w->findChild<QWidget *>(QStringLiteral("RdmScanPushButton"));
    QVERIFY(scan);
    QCOMPARE(scan->property("text").toString(), scanButton);
}

void TestWindowState::startsInEnglishWithoutChoice()
{
    // Settings from before the choice was kept (or none at all): English, and nothing is added to "config".
    QFile file(QStringLiteral("config"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"curentFile":"memoires.qzr","useNetwork":"0","custom":1})");
    file.close();
    {
        auto w = start();
        QVERIFY(w->findChild<QAction *>(QStringLiteral("actionAnglais"))->isChecked());
        QVERIFY(w->close());
    }
    const QJsonObject settings = settingsFile();
    QVERIFY(!settings.contains(QStringLiteral("language")));
    QCOMPARE(settings.value(QStringLiteral("custom")).toInt(), 1);
}

void TestWindowState::windowIcon()
{
    auto w = start();
    QVERIFY(!w->windowIcon().isNull());
    QVERIFY(!w->windowIcon().availableSizes().isEmpty());
}

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestWindowState test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_windowstate.moc"
