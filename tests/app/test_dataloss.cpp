// The ways an operator could lose work: a full disk under a save, damaged or hostile files, edits that closing
// would drop without asking. Each case runs the real main window headless in a fresh working folder.
#include "kaltotablewidget.h"
#include "mainwindow.h"
#include "prompts.h"
#include "safefile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QItemDelegate>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include "simulation.h"
#include "workingfolder.h"
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// An unopenable file and an empty one both give an empty array, so comparing the result with
// non-empty content also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The QFile is closed, and so flushed, when the function returns: a window started afterwards
// finds the bytes on disk.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Two memories, so deleting one leaves a show with exactly one. The last byte is the root object's
// closing brace: truncatedShowIsNeverTheSaveTarget cuts it off and
// simulationWindowSizeBoundedByScreen inserts keys just before it.
const QByteArray kShow = R"({"DMX2Kalto_V":"V0.3","listes":[{"Liste":"Intro","Memoires":[
  {"Nom":"rouge","Tps":"0:10","DMX":[1,255,0,0,0,0,0,0,0,0,0,0,0,0,0,16]},
  {"Nom":"vert","Tps":"1:05","DMX":[2,0,255,0,0,0,0,0,0,0,0,0,0,0,0,0]}]}]})";

// Files larger than `bytes` cannot be written by this process while it lives: the write fails when the
// buffered data reach the disk, exactly as on a full file system.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process; once ignored, the write returns an error instead. Only the soft limit is lowered:
    // the hard one stays as it was, so the destructor may raise the soft one again without
    // privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit goes back first and the handler second, so no write can meet the low limit with
    // the default signal action in place. Tests put the object in a block of its own so that later
    // reads and saves run without the limit.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // Tests check this first: if the limit could not be set, a save that succeeds would say
    // nothing about a full disk.
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so every row gets
// its own folder and prompts. The window belongs to the local pointer that start() returned and is
// destroyed when the test function ends, before cleanup() removes the folder under it.
class TestDataLoss : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void atomicWriteOnFullDisk();
    void showSaveOnFullDiskKeepsFileAndDirtyFlag();
    void exportAndSettingsOnFullDisk();
    void truncatedShowIsNeverTheSaveTarget();
    void damagedSettingsKeptAside_data();
    void damagedSettingsKeptAside();
    void editsMarkTheShowModified_data();
    void editsMarkTheShowModified();
    void exportLeavesTheShowModified();
    void namesWithoutExtension_data();
    void namesWithoutExtension();
    void specialFilesDoNotHangTheStart_data();
    void specialFilesDoNotHangTheStart();
    void simulationWindowSizeBoundedByScreen();

private:
    std::unique_ptr<MainWindow> start();
    // Looks the widget up by object name in the window made by the latest start().
    template<class T> T *child(const char *name) const;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void useShow(const QByteArray &content, const QString &name = QStringLiteral("show.qzr"));
    bool closeAsks();

    std::unique_ptr<WorkingFolder> m_dir;
    // Start() hands its address to the window, so it must outlive every window; init() assigns a
    // new value to the same object.
    ScriptedPrompts m_prompts;
    // Borrowed, not owned: it is valid while the pointer returned by start() lives.
    MainWindow *m_window = nullptr;
};

// Assigning fresh prompts drops answers left in the queue and calls recorded by the row before,
// which would otherwise shift the counts that the tests compare.
void TestDataLoss::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    m_prompts = ScriptedPrompts();
}

void TestDataLoss::cleanup()
{
    m_window = nullptr;
    m_dir.reset();
}

// The constructor already reads the settings and opens the show, so files and expected warnings
// must be in place before this call. The caller must keep the returned pointer, since m_window
// does not keep the window alive.
std::unique_ptr<MainWindow> TestDataLoss::start()
{
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    return w;
}

// Callers use the result without checking it, so the warning is what names the missing widget in
// the log before a null pointer is used.
template<class T> T *TestDataLoss::child(const char *name) const
{
    T *found = m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qWarning("missing widget %s", name);
    return found;
}

// A failed QVERIFY here leaves this helper, not the test that called it. The name goes into the
// JSON text unescaped, so it must hold no quote or backslash.
void TestDataLoss::useShow(const QByteArray &content, const QString &name)
{
    QVERIFY(writeAll(path(name), content));
    QVERIFY(writeAll(path("config"), "{\"curentFile\":\"" + name.toUtf8() + "\",\"useNetwork\":\"0\"}"));
}

// Closing with unsaved changes asks first; the question is answered Cancel, so the window stays.
bool TestDataLoss::closeAsks()
{
    // Forgetting earlier calls makes the count below stand for this close alone.
    m_prompts.clearCalls();
    m_prompts.queueAsk(QMessageBox::Cancel);
    QCloseEvent event;
    // Sent by hand rather than through close() so that the event can be inspected afterwards. A
    // QCloseEvent starts out accepted, so finding it not accepted means that the window refused to
    // close.
    QApplication::sendEvent(m_window, &event);
    const bool asked = m_prompts.texts(ScriptedPrompts::Kind::Ask).size() == 1;
    return asked && !event.isAccepted();
}

// The same helper call is tried under the limit and again without it, so the failure can be put
// down to the full disk and the success shows that nothing was left in the way.
void TestDataLoss::atomicWriteOnFullDisk()
{
    const QString target = path("data.bin");
    QVERIFY(writeAll(target, "old content"));
    QString error;
    {
        FileSizeLimit full(64);
        QVERIFY(full.active());
        // Small enough to stay in QSaveFile's buffer until the commit.
        QVERIFY(!safefile::writeAtomically(target, QByteArray(1000, 'x'), &error));
    }
    QVERIFY(!error.isEmpty());
    // The old 11 bytes survive although 1000 new ones were on their way: the target is untouched
    // until the commit succeeds.
    QCOMPARE(readAll(target), QByteArray("old content"));
    // Listing the whole folder also catches a temporary file left behind by the failed commit.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"data.bin"});

    QVERIFY(safefile::writeAtomically(target, "new"));
    QCOMPARE(readAll(target), QByteArray("new"));
    // A device is never replaced by a regular file nor written through.
    QVERIFY(!safefile::writeAtomically(QStringLiteral("/dev/null"), "x", &error));
    QVERIFY(QFileInfo(QStringLiteral("/dev/null")).isFile() == false);
}

void TestDataLoss::showSaveOnFullDiskKeepsFileAndDirtyFlag()
{
    useShow(kShow);
    auto w = start();
    child<QPushButton>("memDelPushButton")->click();
    // The deletion is the unsaved edit whose flag must survive the failed save.
    QCOMPARE(w->dirtyFlag(), 1);
    {
        FileSizeLimit full(64);
        QVERIFY(full.active());
        // An expected message that never comes fails the test, so these two lines also demand that
        // the save reports its failure: once with this text and once with another warning, whose
        // wording is left open.
        QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        w->findChild<QAction *>("actionSave")->trigger();
    }
    QCOMPARE(readAll(path("show.qzr")), kShow);
    // Clearing the flag on a failed save would let the window close without a question and lose
    // the deletion.
    QCOMPARE(w->dirtyFlag(), 1);
    // Closing still offers to save what is on screen.
    QVERIFY(closeAsks());
    // Once there is room again the save goes through.
    w->findChild<QAction *>("actionSave")->trigger();
    QCOMPARE(w->dirtyFlag(), 0);
    // Parsing the file back shows that the edit itself reached the disk: two memories less the
    // deleted one leave one.
    QCOMPARE(QJsonDocument::fromJson(readAll(path("show.qzr"))).object().value("listes").toArray().at(0)
                 .toObject().value("Memoires").toArray().size(), 1);
}

void TestDataLoss::exportAndSettingsOnFullDisk()
{
    useShow(kShow);
    QVERIFY(writeAll(path("export.json"), "previous export"));
    // Taken before the window starts, so that it is the reference for what the failed write at
    // close must leave behind.
    const QByteArray config = readAll(path("config"));
    auto w = start();
    {
        FileSizeLimit full(16);
        QVERIFY(full.active());
        // The file name is queued before the click, because the prompt is answered while the click
        // is being handled.
        m_prompts.queueSaveFile(path("export.json"));
        QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        child<QPushButton>("exportSLPushButton")->click();
        QCOMPARE(readAll(path("export.json")), QByteArray("previous export"));

        QTest::ignoreMessage(QtWarningMsg, "Couldn't Write config file.");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        // Nothing was edited, so the close goes through without a question; a settings file that
        // cannot be written must not keep the window open.
        QVERIFY(w->close());
    }
    QCOMPARE(readAll(path("config")), config);
}

void TestDataLoss::truncatedShowIsNeverTheSaveTarget()
{
    useShow(kShow);
    // One byte short: the root object is never closed, so the text is no longer valid JSON
    // although both memories are still complete in it.
    const QByteArray cut = kShow.left(kShow.size() - 1);
    QVERIFY(writeAll(path("cut.qzr"), cut));
    auto w = start();
    child<QPushButton>("memDelPushButton")->click(); // an unsaved edit of the show on screen
    m_prompts.queueOpenFile(path("cut.qzr"));
    w->findChild<QAction *>("actionOuvrir")->trigger();
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message),
             QStringList{"Error opening file: " + path("cut.qzr")});
    // With no current file, a later save has no target it could fall back on, neither the damaged
    // file nor the show opened before.
    QVERIFY(w->currentFile().isEmpty());
    QVERIFY(!w->windowTitle().contains(QStringLiteral("cut.qzr")));
    // Saving now asks for a name (cancelled here): the damaged file keeps what was left of it.
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    w->findChild<QAction *>("actionSave")->trigger();
    QCOMPARE(readAll(path("cut.qzr")), cut);
    // The deletion was never saved, so the first show must still hold both memories.
    QCOMPARE(readAll(path("show.qzr")), kShow);
}

void TestDataLoss::damagedSettingsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("olderCopy");
    // Valid as it stands; the first two rows each damage it in one place, which shows that a small
    // fault is enough to have the file set aside.
    const QByteArray good = R"({"curentFile":"","useNetwork":"0","dmxWidget":"none","formes":[{"nom":"x"}],)"
                            R"("ledServer":"127.0.0.1:7999"})";
    QTest::newRow("one syntax error") << QByteArray(good).replace("\"formes\":", "\"formes\"") << false;
    // Drops the closing quote and brace, so the text ends inside the last string.
    QTest::newRow("cut") << good.left(good.size() - 2) << false;
    // This is well-formed JSON, but settings need an object at the root, so it counts as damaged
    // too.
    QTest::newRow("array root") << QByteArray("[1,2]") << false;
    QTest::newRow("older damaged copy present") << QByteArray("{oops") << true;
}

void TestDataLoss::damagedSettingsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, olderCopy);
    QVERIFY(writeAll(path("config"), content));
    if (olderCopy)
        QVERIFY(writeAll(path("config.damaged"), "earlier"));
    // A name already taken is not reused: with config.damaged present the new copy gets the suffix
    // .1 and the earlier one stays.
    const QString aside = olderCopy ? QStringLiteral("config.damaged.1") : QStringLiteral("config.damaged");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged config file .* kept as " + aside));
    auto w = start();
    // The pattern above would also match a longer name, so the exact name is settled here, by
    // reading the file and comparing its bytes.
    QCOMPARE(readAll(path(aside)), content);
    if (olderCopy)
        QCOMPARE(readAll(path("config.damaged")), QByteArray("earlier"));
    QVERIFY(w->statusBar()->currentMessage().contains(aside));
    QVERIFY(w->close());
    // A fresh settings file is written at close; the damaged one is still there for the operator.
    QVERIFY(QJsonDocument::fromJson(readAll(path("config"))).isObject());
    QCOMPARE(readAll(path(aside)), content);
}

// The strings select a branch in the test body. A row without a branch makes no edit and fails at
// the final check of the flag.
void TestDataLoss::editsMarkTheShowModified_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("paste list") << "paste list";
    QTest::newRow("paste memory") << "paste memory";
    QTest::newRow("drop text") << "drop text";
    QTest::newRow("context insert") << "context insert";
    QTest::newRow("cell edit") << "cell edit";
}

void TestDataLoss::editsMarkTheShowModified()
{
    QFETCH(QString, edit);
    useShow(kShow);
    auto w = start();
    kaltoTableWidget *table = w->memoryTable();
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    table->setCurrentCell(0, 0);
    // Changing tab and selecting a cell are not edits: the flag must still be 0 here, or the 1 at
    // the end would prove nothing.
    QCOMPARE(w->dirtyFlag(), 0);
    const int rowsBefore = table->rowCount();

    if (edit == "paste list") {
        // One memory per line, with name, time and the sixteen channel values separated by tabs.
        // Pasted into the list it adds a row, while the same text pasted as a memory overwrites
        // the selected row.
        QGuiApplication::clipboard()->setText("bleu\t0:05\t3,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0\n");
        child<QPushButton>("clipboard2ListPushButton")->click();
        QCOMPARE(table->rowCount(), rowsBefore + 1);
    } else if (edit == "paste memory") {
        QGuiApplication::clipboard()->setText("bleu\t0:05\t3,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0");
        QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("bleu"));
    } else if (edit == "drop text") {
        QMimeData data;
        data.setText("bleu\t0:05\t3,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0");
        // Drag events carry viewport coordinates and are sent to the viewport, so the centre of
        // the first cell is taken from the view itself.
        const QPoint pos = table->visualItemRect(table->item(0, 0)).center();
        // A drop comes after enter and move, as in a real drag, since the view decides on these
        // whether it takes the data.
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
        QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &drop);
        QCOMPARE(table->rowCount(), rowsBefore + 1);
    } else if (edit == "context insert") {
        // Queued before the signal, because the menu opens and is answered while the signal is
        // being delivered.
        m_prompts.queueMenuChoice(0);
        emit table->customContextMenuRequested(table->visualItemRect(table->item(0, 0)).center());
        QCOMPARE(table->rowCount(), rowsBefore + 1);
    } else if (edit == "cell edit") {
        // The operator types a new name into the cell editor and commits it.
        table->editItem(table->item(0, 0));
        // Item views create their cell editors as children of the viewport, which is where to look
        // for it.
        auto *editor = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("renommé"));
        // What the delegate does when the operator presses Return in the editor.
        emit table->itemDelegate()->commitData(editor);
        emit table->itemDelegate()->closeEditor(editor);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("renommé"));
    }
    QCOMPARE(w->dirtyFlag(), 1);
    QVERIFY(closeAsks());
}

void TestDataLoss::exportLeavesTheShowModified()
{
    useShow(kShow);
    auto w = start();
    child<QPushButton>("memDelPushButton")->click();
    QCOMPARE(w->dirtyFlag(), 1);
    // The export succeeds here, unlike in exportAndSettingsOnFullDisk, and the flag must still
    // stay set.
    m_prompts.queueSaveFile(path("copy.json"));
    child<QPushButton>("exportSLPushButton")->click();
    QVERIFY(QFile::exists(path("copy.json")));
    // The show file itself still holds the old lists: closing must still ask.
    QCOMPARE(w->dirtyFlag(), 1);
    QVERIFY(closeAsks());
}

void TestDataLoss::namesWithoutExtension_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("save as, no extension") << "actionSaveAs" << "concert" << "concert.qzr";
    QTest::newRow("save as, extension kept") << "actionSaveAs" << "concert.qzr" << "concert.qzr";
    QTest::newRow("save as, other extension kept") << "actionSaveAs" << "concert.bak" << "concert.bak";
    // The dot belongs to the folder: looking for an extension in the whole path instead of the
    // last part would leave this name without one.
    QTest::newRow("save as, dotted folder") << "actionSaveAs" << "v1.2/concert" << "v1.2/concert.qzr";
    QTest::newRow("export, no extension") << "exportSLPushButton" << "sunlite" << "sunlite.json";
    QTest::newRow("export, extension kept") << "exportSLPushButton" << "sunlite.json" << "sunlite.json";
}

void TestDataLoss::namesWithoutExtension()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    useShow(kShow);
    // Saving is not expected to create folders, so the one used by the dotted row is made in
    // advance.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("v1.2")));
    auto w = start();
    m_prompts.queueSaveFile(path(typed));
    if (action == "actionSaveAs") {
        w->findChild<QAction *>(action)->trigger();
        // The window must remember the completed name, or the next plain save would go to another
        // file than this one.
        QCOMPARE(w->currentFile(), path(written));
    } else {
        child<QPushButton>(action.toLatin1().constData())->click();
    }
    QVERIFY(QFileInfo(path(written)).isFile());
    // Exactly one file is written: the name as typed must not appear beside the completed one.
    if (typed != written)
        QVERIFY(!QFileInfo::exists(path(typed)));
}

void TestDataLoss::specialFilesDoNotHangTheStart_data()
{
    QTest::addColumn<QString>("fifo");
    QTest::newRow("show") << "show.qzr";
    QTest::newRow("library") << "internalLib.json";
    QTest::newRow("settings") << "config";
}

void TestDataLoss::specialFilesDoNotHangTheStart()
{
    QFETCH(QString, fifo);
    useShow(kShow);
    // The row may name a file that useShow() has just written, and mkfifo fails on an existing
    // name. For a file that does not exist the failed removal does not matter.
    QFile::remove(path(fifo));
    QCOMPARE(mkfifo(QFile::encodeName(path(fifo)).constData(), 0600), 0);
    // Nobody ever writes into the FIFO: reading it would block the start for good.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    auto w = start();
    if (fifo == "show.qzr") {
        // At start the window still speaks French: the English translation is installed last.
        QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message),
                 QStringList{QStringLiteral("Error opening file: ") + fifo});
        QVERIFY(w->currentFile().isEmpty());
    } else if (fifo == "config") {
        // Closing writes the settings, and here their path is the FIFO: the close must neither
        // block nor replace it.
        QVERIFY(w->close());
        // The FIFO is left as it is: nothing replaced it by a regular file.
        QVERIFY(!QFileInfo(path("config")).isFile());
    }
    QVERIFY(QFileInfo::exists(path(fifo)));
    // A device named as the show is refused the same way (it would allocate without end).
    w.reset(); // the next window starts in French again
    // In the settings row this is still the FIFO, and opening it for writing without a reader
    // would block the test itself.
    QFile::remove(path("config"));
    QVERIFY(writeAll(path("config"), R"({"curentFile":"/dev/zero","useNetwork":"0"})"));
    m_prompts.clearCalls();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    auto second = start();
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message),
             QStringList{QStringLiteral("Error opening file: /dev/zero")});
}

void TestDataLoss::simulationWindowSizeBoundedByScreen()
{
    QByteArray show = kShow;
    // Goes in front of the root's closing brace, which keeps the show valid JSON with an absurd
    // window size of 16384 by 16384.
    show.insert(show.size() - 1, R"(,"wWidth":"16384","wHeight":"16384")");
    useShow(show);
    auto w = start();
    const QSize screen = QGuiApplication::primaryScreen()->availableVirtualSize();
    const QSize size = w->simulationWindow()->size();
    QVERIFY2(size.width() <= screen.width() && size.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
}

// The QApplication must exist before any widget, and it outlives the test object because it is
// declared first. The exit code is the one from qExec, non-zero when a test failed.
int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestDataLoss test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_dataloss.moc"
