// Undo and redo of show edits in the real main window, headless: every kind of step done, undone and redone with
// the saved show compared byte for byte, the modified flag and the closing question following the history's clean
// state, the Edit menu and its shortcuts, the history's bound and its reset by opening a show. Every case runs in
// a fresh temporary directory, which is the program's working directory.
#include "kaltotablewidget.h"
#include "mainwindow.h"
#include "prompts.h"
#include "showcommands.h"
#include "showdocument.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QUndoStack>
#include "workingfolder.h"
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Two lists; list 2 lets the tests check that undo goes back to the list it touched.
const QByteArray kShow = R"({"DMX2Kalto_V":"V0.3","listes":[{"Liste":"L1","Options":"","Memoires":[
  {"Nom":"A","Tps":"0:10","DMX":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]},
  {"Nom":"B","Tps":"0:20","DMX":[20,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},
  {"Nom":"C","Tps":"1:00","DMX":[30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,31]}]},
 {"Liste":"L2","Memoires":[
  {"Nom":"x","Tps":"0:01","DMX":[40,0,0,0,0,0,0,0,0,0,0,0,0,0,0,41]},
  {"Nom":"y","Tps":"0:02","DMX":[50,0,0,0,0,0,0,0,0,0,0,0,0,0,0,51]}]}],
 "nbrLignes":"8","nbrPoints":"10","taillePoint":"4","montage":"0","formePoint":"0","photoPath":"",
 "xTrans":"0","yTrans":"0","xRot":"0","yRot":"0","zRot":"0"})";

const QByteArray kLibraries = R"({"QZRLib_V":"1.0","listes":[{"Liste":"Couleurs","Memoires":[
    {"Nom":"rouge","Tps":"0:06","DMX":[1,255,200,0,0,0,0,0,0,0,0,0,0,0,0,0]}]}]})";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList tableRows(const QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<null>"));
        rows << cells.join('|');
    }
    return rows;
}

QMimeData *rowMimeData(QTableWidget *table, int row)
{
    QModelIndexList indexes;
    for (int c = 0; c < table->columnCount(); ++c)
        indexes << table->model()->index(row, c);
    return table->model()->mimeData(indexes);
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyKindOfStep_data();
    void everyKindOfStep();
    void pastedListIsOneStep();
    void dragMoveUndoneRestoresOrder();
    void forgedMoveDataOnlyCopies_data();
    void forgedMoveDataOnlyCopies();
    void undoShowsWhatItUndid();
    void modifiedFlagFollowsTheCleanState();
    void openingOrCreatingStartsANewHistory();
    void historyIsBounded();
    void notShowEdits();
    void editMenuAndShortcuts();
    void cellEditorOwnsCtrlZ();
    void closingAsksExactlyWhenTheShowDiffers();
    void pendingListNameIsAStep();

private:
    std::unique_ptr<MainWindow> start(bool show = false);
    template<class T> T *child(const char *name) const;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QByteArray save();
    bool drop(const QMimeData *data, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QVector<int> channels() const;
    bool closeAsks();

    std::unique_ptr<WorkingFolder> m_dir;
    ScriptedPrompts m_prompts;
    MainWindow *m_window = nullptr;
};

void TestUndo::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    m_prompts = ScriptedPrompts();
    QVERIFY(writeAll(path("show.qzr"), kShow));
    QVERIFY(writeAll(path("config"), R"({"curentFile":"show.qzr","useNetwork":"0","dmxWidget":"none"})"));
    QVERIFY(writeAll(path("internalLib.json"), kLibraries));
    QGuiApplication::clipboard()->clear();
}

void TestUndo::cleanup()
{
    m_window = nullptr;
    m_dir.reset();
}

std::unique_ptr<MainWindow> TestUndo::start(bool show)
{
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    if (show) {
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("main window not active");
    }
    return w;
}

template<class T> T *TestUndo::child(const char *name) const
{
    T *found = m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qFatal("missing widget %s", name);
    return found;
}

// Saves the show as the Save action does and returns the file's bytes.
QByteArray TestUndo::save()
{
    child<QAction>("actionSave")->trigger();
    return readAll(path("show.qzr"));
}

bool TestUndo::drop(const QMimeData *data, int row, Qt::KeyboardModifiers modifiers)
{
    kaltoTableWidget *table = m_window->memoryTable();
    QPoint pos;
    if (row >= 0) {
        pos = table->visualItemRect(table->item(row, 0)).center();
    } else {
        const int last = table->rowCount() - 1;
        pos = QPoint(20, table->visualItemRect(table->item(last, 0)).bottom() + 10);
    }
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(table->viewport(), &enter);
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(table->viewport(), &move);
    QDropEvent dropEvent(pos, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(table->viewport(), &dropEvent);
    return dropEvent.isAccepted();
}

QVector<int> TestUndo::channels() const
{
    QVector<int> v;
    for (int i = 0; i < 16; ++i)
        v << m_window->channelValue(i);
    return v;
}

bool TestUndo::closeAsks()
{
    m_prompts.clearCalls();
    m_prompts.queueAsk(QMessageBox::Cancel);
    QCloseEvent event;
    QApplication::sendEvent(m_window, &event);
    const bool asked = m_prompts.texts(ScriptedPrompts::Kind::Ask).size() == 1;
    if (!asked) {
        // The queued answer was not used: take it back so it cannot answer a later question.
        m_prompts = ScriptedPrompts();
    }
    return asked && !event.isAccepted();
}

// ---- Every kind of step -------------------------------------------------------------------------------------

void TestUndo::everyKindOfStep_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("step");   // the English step name the Edit menu shows
    QTest::addColumn<int>("list");       // the list the step touches (1-based), shown again by undo

    QTest::newRow("new memory") << "new memory" << "new memory" << 1;
    QTest::newRow("record the panel") << "record" << "record memory" << 1;
    QTest::newRow("delete (DMX tab)") << "effacer" << "delete memory" << 1;
    QTest::newRow("delete (memories tab)") << "memDel" << "delete memory" << 1;
    QTest::newRow("sort A->Z") << "sort az" << "sort A->Z" << 1;
    QTest::newRow("sort Z->A") << "sort za" << "sort Z->A" << 1;
    QTest::newRow("move up") << "up" << "move memory up" << 1;
    QTest::newRow("move down") << "down" << "move memory down" << 1;
    QTest::newRow("insert a line") << "context insert" << "insert a line" << 1;
    QTest::newRow("paste a memory") << "paste memory" << "paste memory" << 1;
    QTest::newRow("paste a list") << "paste list" << "paste list" << 1;
    QTest::newRow("drop rows") << "drop rows" << "drop memories" << 1;
    QTest::newRow("drag-move rows") << "move rows" << "move memories" << 1;
    QTest::newRow("drop a library memory") << "drop library" << "drop memories" << 1;
    QTest::newRow("drop text from outside") << "drop text" << "drop list" << 1;
    QTest::newRow("rename a memory in its cell") << "cell name" << "rename memory" << 1;
    QTest::newRow("change a duration in its cell") << "cell duration" << "change duration" << 1;
    QTest::newRow("rename a list") << "rename list" << "rename list" << 1;
    QTest::newRow("new list") << "new list" << "new list" << 3;
    QTest::newRow("delete a list") << "delete list" << "delete list" << 1;
    QTest::newRow("edit in the second list") << "list 2 record" << "record memory" << 2;
}

void TestUndo::everyKindOfStep()
{
    QFETCH(QString, edit);
    QFETCH(QString, step);
    QFETCH(int, list);
    auto w = start(true);
    kaltoTableWidget *table = w->memoryTable();
    auto *spin = child<QSpinBox>("listeSpinBox");
    QUndoStack *history = w->undoStack();
    if (edit.startsWith("list 2")) {
        spin->setValue(2);
        edit = edit.mid(7);
    }
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    table->setCurrentCell(1, 0);
    for (int i = 0; i < 16; ++i)
        w->setPotar(i, 60 + i);
    if (edit == "sort az")
        table->item(0, 0)->setText("z"); // the program's own fill: not a step; saved below with the rest

    const QByteArray before = save();
    QCOMPARE(w->dirtyFlag(), 0);
    QCOMPARE(history->count(), 0);

    std::unique_ptr<QMimeData> data;
    if (edit == "new memory") {
        m_prompts.queueTextInput("N");
        child<QPushButton>("nouvellePushButton")->click();
    } else if (edit == "record") {
        child<QPushButton>("modifierPushButton")->click();
    } else if (edit == "effacer") {
        child<QPushButton>("effacerPushButton")->click();
    } else if (edit == "memDel") {
        child<QPushButton>("memDelPushButton")->click();
    } else if (edit == "sort az") {
        child<QPushButton>("memOrderAZPushButton")->click();
    } else if (edit == "sort za") {
        child<QPushButton>("memOrderZAPushButton")->click();
    } else if (edit == "up") {
        child<QPushButton>("memUpPushButton")->click();
    } else if (edit == "down") {
        child<QPushButton>("memDownPushButton")->click();
    } else if (edit == "context insert") {
        m_prompts.queueMenuChoice(0);
        emit table->customContextMenuRequested(table->visualItemRect(table->item(1, 0)).center());
    } else if (edit == "paste memory") {
        QGuiApplication::clipboard()->setText("P\t0:05\t3,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0");
        QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
    } else if (edit == "paste list") {
        QGuiApplication::clipboard()->setText("P\t0:05\t3\nQ\t0:06\t4\n");
        child<QPushButton>("clipboard2ListPushButton")->click();
    } else if (edit == "drop rows") {
        data.reset(rowMimeData(table, 0));
        QVERIFY(drop(data.get(), 2));
    } else if (edit == "move rows") {
        data.reset(rowMimeData(table, 0));
        QVERIFY(drop(data.get(), -1, Qt::ShiftModifier));
    } else if (edit == "drop library") {
        data.reset(rowMimeData(child<QTableWidget>("libTableWidget"), 0));
        QVERIFY(drop(data.get(), 1));
    } else if (edit == "drop text") {
        data = std::make_unique<QMimeData>();
        data->setText("T\t0:07\t7,7\nU\t0:08\t8,8\n");
        QVERIFY(drop(data.get(), 1));
    } else if (edit == "cell name" || edit == "cell duration") {
        QTableWidgetItem *cell = table->item(1, edit == "cell name" ? 0 : 1);
        table->setCurrentItem(cell);
        table->editItem(cell);
        auto *editor = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, "9:99");
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits on its next turn
    } else if (edit == "rename list") {
        auto *name = child<QLineEdit>("listeNameLineEdit");
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "Ouverture");
        QTest::keyClick(name, Qt::Key_Return);
    } else if (edit == "new list") {
        child<QPushButton>("newListPushButton")->click();
    } else if (edit == "delete list") {
        child<QPushButton>("delListPushButton")->click();
    } else {
        QFAIL("unknown edit");
    }

    // One step, named in the Edit menu; the show is modified.
    QCOMPARE(history->count(), 1);
    QCOMPARE(history->undoText(), step);
    QCOMPARE(w->dirtyFlag(), 1);
    const QStringList rowsAfter = tableRows(table);
    const QByteArray after = save();
    QVERIFY(after != before);
    QCOMPARE(w->dirtyFlag(), 0);

    // Looking at another list first: undo and redo come back to the one the step touched.
    spin->setValue(list == 1 ? 2 : 1);
    child<QAction>("actionAnnuler")->trigger();
    // Undoing a new list shows the list shown before it was made.
    QCOMPARE(spin->value(), edit == "new list" ? 1 : list);
    QCOMPARE(w->dirtyFlag(), 1);
    QCOMPARE(save(), before);
    QCOMPARE(w->dirtyFlag(), 0);

    spin->setValue(list == 1 ? 2 : 1);
    child<QAction>("actionRetablir")->trigger();
    QCOMPARE(spin->value(), list);
    QCOMPARE(tableRows(table), rowsAfter);
    QCOMPARE(w->dirtyFlag(), 1);
    QCOMPARE(save(), after);
    // The combo box lists the table the step left.
    auto *combo = child<QComboBox>("memoiresComboBox");
    QCOMPARE(combo->count(), table->rowCount());
    for (int r = 0; r < table->rowCount(); ++r)
        QCOMPARE(combo->itemText(r), table->item(r, 0)->text());
}

// ---- Particular steps ---------------------------------------------------------------------------------------

void TestUndo::pastedListIsOneStep()
{
    auto w = start();
    kaltoTableWidget *table = w->memoryTable();
    const QStringList original = tableRows(table);
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    table->setCurrentCell(1, 0);
    // A skipped line leaves an old row between pasted ones: still one step.
    QGuiApplication::clipboard()->setText("P\t0:01\t1\nQ\t0:02\t2\nx\nR\t0:03\t3\n");
    child<QPushButton>("clipboard2ListPushButton")->click();
    QCOMPARE(table->rowCount(), 6);
    QCOMPARE(w->undoStack()->count(), 1);
    const QStringList pasted = tableRows(table);

    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(tableRows(table), original);
    QVERIFY(!w->undoStack()->canUndo());
    QCOMPARE(child<QComboBox>("memoiresComboBox")->count(), 3);
    child<QAction>("actionRetablir")->trigger();
    QCOMPARE(tableRows(table), pasted);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->count(), 6);
    // Redo shows the first pasted memory.
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(w->channelValue(0), 1);
}

void TestUndo::dragMoveUndoneRestoresOrder()
{
    auto w = start(true);
    kaltoTableWidget *table = w->memoryTable();
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    const QStringList original = tableRows(table);
    QCOMPARE(original.size(), 3);

    // A move below the last row: the memory goes to the end, the rest keep their order.
    std::unique_ptr<QMimeData> data(rowMimeData(table, 0));
    QVERIFY(drop(data.get(), -1, Qt::ShiftModifier));
    const QStringList moved{original.at(1), original.at(2), original.at(0)};
    QCOMPARE(tableRows(table), moved);
    QCOMPARE(table->currentRow(), 2);
    QCOMPARE(w->undoStack()->count(), 1);

    // A move onto a row writes over it and takes the dragged row away (the memory table's move).
    data.reset(rowMimeData(table, 2));
    QVERIFY(drop(data.get(), 0, Qt::ShiftModifier));
    QCOMPARE(tableRows(table), (QStringList{original.at(0), original.at(2)}));
    QCOMPARE(table->currentRow(), 0);
    // Onto itself: nothing is lost.
    data.reset(rowMimeData(table, 1));
    QVERIFY(drop(data.get(), 1, Qt::ShiftModifier));
    QCOMPARE(tableRows(table), (QStringList{original.at(0), original.at(2)}));
    QCOMPARE(w->undoStack()->count(), 2);

    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(tableRows(table), moved);
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(tableRows(table), original);
    QCOMPARE(w->dirtyFlag(), 0);
    child<QAction>("actionRetablir")->trigger();
    QCOMPARE(tableRows(table), moved);
    // A plain drag (no move) from the table only copies.
    data.reset(rowMimeData(table, 0));
    QVERIFY(drop(data.get(), 2));
    QCOMPARE(tableRows(table), (QStringList{moved.at(0), moved.at(1), moved.at(0)}));
}

void TestUndo::forgedMoveDataOnlyCopies_data()
{
    QTest::addColumn<QByteArray>("origin"); // what the dragged data says about where its rows come from
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    QTest::newRow("another process") << QByteArray::number(QCoreApplication::applicationPid() + 1) + " <table> 0";
    QTest::newRow("another table") << pid + " 12345 0";
    QTest::newRow("row past the end") << pid + " <table> 7";
    QTest::newRow("negative row") << pid + " <table> -1";
    QTest::newRow("row twice") << pid + " <table> 0 0";
    QTest::newRow("no row") << pid + " <table>";
    QTest::newRow("garbage") << QByteArray("\xff\x00 <table> x", 12);
    QTest::newRow("huge number") << pid + " <table> 99999999999999999999";
}

void TestUndo::forgedMoveDataOnlyCopies()
{
    QFETCH(QByteArray, origin);
    auto w = start(true);
    kaltoTableWidget *table = w->memoryTable();
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    const QStringList original = tableRows(table);
    std::unique_ptr<QMimeData> data(rowMimeData(table, 0));
    origin.replace("<table>", QByteArray::number(reinterpret_cast<quintptr>(table)));
    data->setData(QStringLiteral("application/x-glintrow-memory-rows"), origin);
    // A move the table cannot trust removes nothing: the drop is a copy.
    QVERIFY(drop(data.get(), 2, Qt::ShiftModifier));
    QCOMPARE(tableRows(table), (QStringList{original.at(0), original.at(1), original.at(0)}));
    QCOMPARE(w->undoStack()->undoText(), QStringLiteral("drop memories"));
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(tableRows(table), original);
}

void TestUndo::undoShowsWhatItUndid()
{
    auto w = start();
    kaltoTableWidget *table = w->memoryTable();
    auto *spin = child<QSpinBox>("listeSpinBox");
    auto *combo = child<QComboBox>("memoiresComboBox");
    spin->setValue(2);
    combo->setCurrentIndex(1);
    for (int i = 0; i < 16; ++i)
        w->setPotar(i, 200);
    child<QPushButton>("modifierPushButton")->click();
    QCOMPARE(tableRows(table).at(1), QStringLiteral("y|0:02|") + QVector<QString>(16, QStringLiteral("200")).toList().join(','));

    // Elsewhere: list 1, its memory 2 on the panel.
    spin->setValue(1);
    combo->setCurrentIndex(2);
    QCOMPARE(w->channelValue(0), 30);

    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(spin->value(), 2);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("L2"));
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->itemText(1), QStringLiteral("y"));
    // The panel and the universe the simulation reads hold the memory as it is again.
    QCOMPARE(channels(), (QVector<int>{50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 51}));
    QCOMPARE(int(w->universe()[0]), 50);
    QCOMPARE(int(w->universe()[15]), 51);

    spin->setValue(1);
    child<QAction>("actionRetablir")->trigger();
    QCOMPARE(spin->value(), 2);
    QCOMPARE(channels(), QVector<int>(16, 200));
    QCOMPARE(int(w->universe()[0]), 200);

    // Undoing a deletion brings the memory back, current and on the panel.
    combo->setCurrentIndex(0);
    child<QPushButton>("effacerPushButton")->click();
    QCOMPARE(table->rowCount(), 1);
    w->setPotar(0, 1);
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->currentRow(), 0);
    QCOMPARE(w->channelValue(0), 40);
}

void TestUndo::modifiedFlagFollowsTheCleanState()
{
    auto w = start();
    QUndoStack *history = w->undoStack();
    QCOMPARE(w->dirtyFlag(), 0);
    child<QPushButton>("memDownPushButton")->click();   // row 0 down
    QCOMPARE(w->dirtyFlag(), 1);
    child<QAction>("actionAnnuler")->trigger();          // back to what was loaded
    QCOMPARE(w->dirtyFlag(), 0);
    child<QAction>("actionRetablir")->trigger();
    QCOMPARE(w->dirtyFlag(), 1);

    save();                                              // saved after one step
    QCOMPARE(w->dirtyFlag(), 0);
    QVERIFY(history->isClean());
    child<QAction>("actionAnnuler")->trigger();          // past the save
    QCOMPARE(w->dirtyFlag(), 1);
    child<QAction>("actionRetablir")->trigger();         // back to the save
    QCOMPARE(w->dirtyFlag(), 0);
    child<QPushButton>("memDownPushButton")->click();
    QCOMPARE(w->dirtyFlag(), 1);
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(w->dirtyFlag(), 0);

    // Undone past the save, then a new step: the saved state can no longer be reached, the show stays modified.
    child<QAction>("actionAnnuler")->trigger();
    child<QPushButton>("memOrderZAPushButton")->click();
    QCOMPARE(w->dirtyFlag(), 1);
    QVERIFY(!history->canRedo());
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(w->dirtyFlag(), 1);

    // A save that fails leaves the flag as it was.
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    QVERIFY(QFile::remove(path("show.qzr")));
    QVERIFY(QDir(m_dir->path()).mkdir("show.qzr"));
    child<QAction>("actionSave")->trigger();
    QCOMPARE(w->dirtyFlag(), 1);
    // The flag as the window's callers set it: modified until a save, saved.
    w->setDirtyFlag(0);
    QCOMPARE(w->dirtyFlag(), 0);
    w->setDirtyFlag(1);
    QCOMPARE(w->dirtyFlag(), 1);
    child<QAction>("actionRetablir")->trigger();
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(w->dirtyFlag(), 1);
}

void TestUndo::openingOrCreatingStartsANewHistory()
{
    QVERIFY(writeAll(path("other.qzr"), kShow));
    auto w = start();
    QAction *undo = child<QAction>("actionAnnuler");
    child<QPushButton>("memDelPushButton")->click();
    child<QPushButton>("newListPushButton")->click();
    QCOMPARE(w->undoStack()->count(), 2);
    child<QAction>("actionAnnuler")->trigger();
    QVERIFY(w->undoStack()->canRedo());

    m_prompts.queueOpenFile(path("other.qzr"));
    child<QAction>("actionOuvrir")->trigger();
    QCOMPARE(w->undoStack()->count(), 0);
    QVERIFY(!undo->isEnabled());
    QVERIFY(!child<QAction>("actionRetablir")->isEnabled());
    QCOMPARE(w->dirtyFlag(), 0);
    QCOMPARE(w->memoryTable()->rowCount(), 3);

    // A cancelled open dialog keeps the history.
    child<QPushButton>("memDelPushButton")->click();
    child<QAction>("actionOuvrir")->trigger();
    QCOMPARE(w->undoStack()->count(), 1);

    child<QAction>("actionNouveau")->trigger();
    QCOMPARE(w->undoStack()->count(), 0);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(w->dirtyFlag(), 0);
    QCOMPARE(tableRows(w->memoryTable()), QStringList{"init|0:30|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"});
}

void TestUndo::historyIsBounded()
{
    auto w = start();
    QUndoStack *history = w->undoStack();
    QCOMPARE(history->undoLimit(), showcmd::kUndoLimit);
    QCOMPARE(showcmd::kUndoLimit, 500);
    auto *record = child<QPushButton>("modifierPushButton");
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(0);
    // Step i records channel 1 = 50 + i % 200 into memory 0: every step changes it.
    auto channel1 = [&] { return w->memoryTable()->item(0, 2)->text().section(',', 0, 0).toInt(); };
    const int steps = showcmd::kUndoLimit + 20;
    for (int i = 0; i < steps; ++i) {
        w->setPotar(0, 50 + i % 200);
        record->click();
    }
    QCOMPARE(history->count(), showcmd::kUndoLimit);
    QCOMPARE(history->index(), showcmd::kUndoLimit);
    QCOMPARE(channel1(), 50 + (steps - 1) % 200);
    // The oldest steps are gone: undoing everything kept ends after the 20th step.
    for (int i = 0; i < showcmd::kUndoLimit; ++i)
        child<QAction>("actionAnnuler")->trigger();
    QVERIFY(!history->canUndo());
    QCOMPARE(channel1(), 50 + 19);
    // The loaded state is out of reach: the show stays modified.
    QCOMPARE(w->dirtyFlag(), 1);
    for (int i = 0; i < showcmd::kUndoLimit; ++i)
        child<QAction>("actionRetablir")->trigger();
    QCOMPARE(channel1(), 50 + (steps - 1) % 200);
    QCOMPARE(history->count(), showcmd::kUndoLimit);
}

void TestUndo::notShowEdits()
{
    auto w = start();
    // Panel moves, recalling memories, switching lists, playing, copying and looking at the card page.
    for (int i = 0; i < 16; ++i)
        w->setPotar(i, 99);
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(2);
    child<QSpinBox>("listeSpinBox")->setValue(2);
    child<QSpinBox>("listeSpinBox")->setValue(1);
    child<QAction>("actionPlayerPlay")->trigger();
    w->playerTimerfunc();
    child<QAction>("actionPlayerPlay")->trigger();
    child<QPushButton>("list2ClipboardPushButton")->click();
    child<QTabWidget>("tabWidget")->setCurrentIndex(2);
    child<QTabWidget>("tabWidget")->setCurrentIndex(0);
    QCOMPARE(w->undoStack()->count(), 0);
    QCOMPARE(w->dirtyFlag(), 0);
    // Nothing changed by a button: no step either.
    child<QPushButton>("memUpPushButton")->click(); // row 0 cannot go up
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(0);
    child<QPushButton>("memUpPushButton")->click();
    QCOMPARE(w->undoStack()->count(), 0);
}

void TestUndo::editMenuAndShortcuts()
{
    auto w = start(true);
    QAction *undo = child<QAction>("actionAnnuler");
    QAction *redo = child<QAction>("actionRetablir");
    auto *menu = child<QMenu>("menuEdition");
    // Between "File" and "Language".
    const QList<QAction *> menus = w->menuBar()->actions();
    QCOMPARE(menus.indexOf(menu->menuAction()), menus.indexOf(child<QMenu>("menuFichier")->menuAction()) + 1);
    QCOMPARE(menu->actions(), (QList<QAction *>{undo, redo}));
    QCOMPARE(menu->title(), QStringLiteral("Edit"));
    QCOMPARE(undo->text(), QStringLiteral("Undo"));
    QCOMPARE(redo->text(), QStringLiteral("Redo"));
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QCOMPARE(undo->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL + Qt::Key_Z)});
    QCOMPARE(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z),
                                                     QKeySequence(Qt::CTRL + Qt::Key_Y)}));

    kaltoTableWidget *table = w->memoryTable();
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    table->setCurrentCell(0, 0);
    table->setFocus();
    QGuiApplication::clipboard()->setText("P\t0:01\t1\n");
    child<QPushButton>("clipboard2ListPushButton")->click();
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("Undo paste list"));

    // French names the step too, including the steps done before the switch.
    child<QAction>("actionFran_ais")->trigger();
    QCOMPARE(menu->title(), QStringLiteral("Édition"));
    QCOMPARE(undo->text(), QStringLiteral("Annuler : coller la liste"));
    QCOMPARE(redo->text(), QStringLiteral("Rétablir"));

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo.
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(table->rowCount(), 3);
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("Annuler"));
    QCOMPARE(redo->text(), QStringLiteral("Rétablir : coller la liste"));
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(table->rowCount(), 4);
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(table->rowCount(), 3);
    QTest::keyClick(table, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(table->rowCount(), 4);
    child<QAction>("actionAnglais")->trigger();
    QCOMPARE(undo->text(), QStringLiteral("Undo paste list"));

    // A look at the menu, for the record.
    const QString shots = qEnvironmentVariable("GLINTROW_UNDO_SHOTS");
    if (!shots.isEmpty()) {
        child<QAction>("actionFran_ais")->trigger();
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        menu->popup(w->mapToGlobal(QPoint(60, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        menu->grab().save(shots + "/edit-menu.png");
        w->grab().save(shots + "/main-window.png");
        menu->hide();
    }
}

void TestUndo::cellEditorOwnsCtrlZ()
{
    auto w = start(true);
    kaltoTableWidget *table = w->memoryTable();
    child<QTabWidget>("tabWidget")->setCurrentIndex(1);
    child<QPushButton>("memDownPushButton")->click();   // a step Ctrl+Z could take back
    QCOMPARE(w->undoStack()->count(), 1);
    const QStringList rows = tableRows(table);

    QTableWidgetItem *cell = table->item(2, 0);
    table->setCurrentItem(cell);
    table->editItem(cell);
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    editor->setFocus();
    editor->end(false);
    QTest::keyClicks(editor, "X");
    QCOMPARE(editor->text(), QStringLiteral("CX"));
    // Ctrl+Z goes to the editor: its own typing is undone, the show's history is untouched.
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor->text(), QStringLiteral("C"));
    QCOMPARE(w->undoStack()->index(), 1);
    QCOMPARE(tableRows(table), rows);
    QTest::keyClicks(editor, "2");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("C2"));
    QCOMPARE(w->undoStack()->count(), 2);
    // Once the editor is closed, Ctrl+Z is the Edit menu's again.
    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("C"));

    // An editor still open when Undo is chosen from the menu: its text is a step first, then undone.
    table->setCurrentItem(table->item(0, 1));
    table->editItem(table->item(0, 1));
    editor = qobject_cast<QLineEdit *>(table->indexWidget(table->model()->index(0, 1)));
    QVERIFY(editor);
    editor->setText("5:00");
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(table->item(0, 1)->text(), rows.at(0).section('|', 1, 1));
    QCOMPARE(w->undoStack()->redoText(), QStringLiteral("change duration"));
}

void TestUndo::closingAsksExactlyWhenTheShowDiffers()
{
    auto w = start();
    QVERIFY(!closeAsks());
    w->show();
    child<QPushButton>("memOrderZAPushButton")->click();
    QVERIFY(closeAsks());
    child<QAction>("actionAnnuler")->trigger();
    QVERIFY(!closeAsks());
    w->show();
    child<QAction>("actionRetablir")->trigger();
    save();
    QVERIFY(!closeAsks());
    w->show();
    child<QAction>("actionAnnuler")->trigger();
    QVERIFY(closeAsks());
    // Discard closes without writing the show.
    const QByteArray saved = readAll(path("show.qzr"));
    m_prompts.queueAsk(QMessageBox::Discard);
    QVERIFY(w->close());
    QCOMPARE(readAll(path("show.qzr")), saved);
}

void TestUndo::pendingListNameIsAStep()
{
    auto w = start();
    auto *name = child<QLineEdit>("listeNameLineEdit");
    // Typed, never confirmed: closing still counts it as a change of the show, and saving keeps it.
    name->setText("Pendant");
    QVERIFY(closeAsks());
    QCOMPARE(w->undoStack()->undoText(), QStringLiteral("rename list"));
    name->setText("Encore");
    const QByteArray bytes = save();
    QVERIFY(bytes.contains("\"Liste\":\"Encore\""));
    QCOMPARE(w->undoStack()->count(), 2);
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(name->text(), QStringLiteral("Pendant"));
    child<QAction>("actionAnnuler")->trigger();
    QCOMPARE(name->text(), QStringLiteral("L1"));
    QCOMPARE(w->lists().at(0).toObject().value("Liste").toString(), QStringLiteral("L1"));
    // Switching lists takes the typed name with it, as one step.
    name->setText("Autre");
    child<QSpinBox>("listeSpinBox")->setValue(2);
    QCOMPARE(w->undoStack()->count(), 1);
    QCOMPARE(w->lists().at(0).toObject().value("Liste").toString(), QStringLiteral("Autre"));
}

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestUndo test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_undo.moc"

