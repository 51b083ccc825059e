// The real main window, headless: clipboard exchange and export, drops onto the memory table, the library dock,
// the modulation dialog's channels, the help tool and the documentation window. Every case runs in a fresh
// temporary directory, which is the program's working directory.
#include "graphicdialog.h"
#include "helpdialog.h"
#include "helptool.h"
#include "kaltotablewidget.h"
#include "mainwindow.h"
#include "prompts.h"
#include "showdocument.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QJsonDocument>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include "workingfolder.h"
#include <QtTest>

#include <limits>
#include <memory>

namespace {

const QString kZeros = QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

// A one-list show without a help tool offset, so the tool keeps its default offset.
const QByteArray kShow = R"({"DMX2Kalto_V":"V0.3","listes":[{"Liste":"L1","Memoires":[
  {"Nom":"A","Tps":"0:10","DMX":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]},
  {"Nom":"B","Tps":"0:20","DMX":[20,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},
  {"Nom":"C","Tps":"1:00","DMX":[30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,31]}]}],
 "nbrLignes":"8","nbrPoints":"10","taillePoint":"4","montage":"0","formePoint":"0","photoPath":"",
 "xTrans":"0","yTrans":"0","xRot":"0","yRot":"0","zRot":"0"})";

// Expected rows in the form rowText() gives: name, time and DMX list joined by '|'. The three
// constants must repeat the memories of kShow exactly, because the cases compare whole rows as
// text.
const QString kRowA = QStringLiteral("A|0:10|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
const QString kRowB = QStringLiteral("B|0:20|20,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
const QString kRowC = QStringLiteral("C|1:00|30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,31");

// The first library holds three memories and the second one, so a row count of 3 or 1 tells which
// of the two is displayed. Each memory starts with its own DMX values, which makes a recalled or
// dropped row recognisable on the panel.
const QByteArray kLibraries = R"({"QZRLib_V":"1.0","listes":[
  {"Liste":"Couleurs","Memoires":[
    {"Nom":"neuf","Tps":"0:05","DMX":[9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},
    {"Nom":"rouge","Tps":"0:06","DMX":[1,255,200,0,0,0,0,0,0,0,0,0,0,0,0,0]},
    {"Nom":"vert","Tps":"0:07","DMX":[1,85,200,0,0,0,0,0,0,0,0,0,0,0,0,0]}]},
  {"Liste":"Chenillards","Memoires":[
    {"Nom":"chenille","Tps":"0:30","DMX":[12,10,255,40,8,4,0,0,0,0,0,0,0,0,0,0]}]}]})";

// A file that cannot be opened gives the same empty array as an empty file, so callers that need
// real content must check for emptiness first.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates an existing file, so a second call replaces the content. The QFile
// destructor closes the file on return, before the caller starts a window that reads it.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Reads the first three columns only. A cell without an item becomes "<null>", which keeps it
// distinct from a cell whose text is empty: a row of two empty cells and a list reads "||0,0,...".
QString rowText(const QTableWidget *t, int r)
{
    QStringList cells;
    for (int c = 0; c < 3; ++c)
        cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<null>"));
    return cells.join('|');
}

// The result is a copy of the texts, so a list taken before an action can be compared with one
// taken after it.
QStringList tableRows(const QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r)
        rows << rowText(t, r);
    return rows;
}

// The clipboard belongs to the whole application, not to a window: what one case leaves there is
// visible to the next until init() clears it.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// The mime data the table itself gives for a drag of row `row` (every column, as a whole-row selection drags).
QMimeData *rowMimeData(QTableWidget *table, int row)
{
    QModelIndexList indexes;
    for (int c = 0; c < table->columnCount(); ++c)
        indexes << table->model()->index(row, c);
    return table->model()->mimeData(indexes);
}

} // namespace

// Qt Test calls each private slot as a case, and a slot with a matching _data slot once per data
// row. init() and cleanup() surround every such run, so no row sees the files, prompts or window
// of the row before. The cases create the window through start(), then reach its widgets by object
// name with child() and compare table, panel, combo box and dirty flag.
class TestEditorWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyValues_data();
    void copyValues();
    void pasteValues_data();
    void pasteValues();
    void keyPasteMemory_data();
    void keyPasteMemory();
    void keyCopyMemory();
    void listCopyPaste_data();
    void listCopyPaste();
    void exportOpensAsShow();
    void exportCancelled();
    void dropTableRows_data();
    void dropTableRows();
    void dropLibraryRow();
    void dropDamagedItemData_data();
    void dropDamagedItemData();
    void dropText_data();
    void dropText();
    void libraryDock();
    void libraryFileProblems_data();
    void libraryFileProblems();
    void dockWidening();
    void modulationDialogSetsChannels();
    void helpToolOffsetAndSave();
    void helpToolFollowsWindow();
    void documentationWindow();

private:
    // The caller owns the window, and m_window is only a plain pointer to it. The result must be
    // kept in a local variable, otherwise the window is destroyed at once and child() works on a
    // dead object.
    std::unique_ptr<MainWindow> start(bool show = true);
    // Both the object name and the type T have to match. A widget renamed in the form therefore
    // ends the run with its name in the message.
    template<class T> T *child(const char *name) const;
    // Needs m_dir, so it is usable only between init() and cleanup().
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QVector<int> channels() const;
    void setChannels(const QVector<int> &values);
    void setTab(int index);
    // Sends enter, move and drop at the centre of `row` (or below the last row for -1); returns the drop event's
    // acceptance and the action it ended with.
    bool drop(const QMimeData *data, int row, Qt::DropAction *action = nullptr);

    // Replaced for every run; its lifetime marks the span in which path() and the files written by
    // init() exist.
    std::unique_ptr<WorkingFolder> m_dir;
    // The window receives the address of this member, so it has to outlive the window. It does,
    // since each window is a local of a test function.
    ScriptedPrompts m_prompts;
    // Set by start() and not owning. It dangles from the moment the test function's window is
    // destroyed until cleanup() clears it.
    MainWindow *m_window = nullptr;
};

// Everything the window reads at startup has to be on disk before a case calls start(). A case
// that needs another library file replaces it first, as libraryFileProblems() does.
void TestEditorWindow::init()
{
    // The assignment builds the new folder before it would destroy an old one. Since cleanup() has
    // already reset the pointer, two folders never exist at the same time.
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    // A fresh object drops answers queued and calls recorded by an earlier case;
    // exportOpensAsShow() relies on this when it expects exactly one call.
    m_prompts = ScriptedPrompts();
    QVERIFY(writeAll(path("show.qzr"), kShow));
    // "curentFile" is spelled this way in the configuration, and its value is relative to the
    // working directory. It must name the file written just above.
    QVERIFY(writeAll(path("config"), R"({"curentFile":"show.qzr","useNetwork":"0"})"));
    QVERIFY(writeAll(path("internalLib.json"), kLibraries));
    // Without this, text copied by an earlier run could make a copy that did nothing look
    // successful.
    QGuiApplication::clipboard()->clear();
}

void TestEditorWindow::cleanup()
{
    // The test function's window is already gone here. With a null pointer, a later child() call
    // without start() stops with a message instead of reading freed memory.
    m_window = nullptr;
    m_dir.reset();
}

// Pass false when a case needs only actions, keys and item data. Cases that use cell positions,
// mouse clicks or visibility need a shown window, because the views are laid out only then.
std::unique_ptr<MainWindow> TestEditorWindow::start(bool show)
{
    auto w = std::make_unique<MainWindow>(&m_prompts);
    // Set before the window is shown, so child() and channels() work as soon as start() returns.
    m_window = w.get();
    if (show) {
        w->show();
        // Showing is asynchronous, so positions are reliable only once the window is exposed. A
        // timeout just logs a warning and the case goes on, which leaves a hint beside any later
        // failure.
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("main window not exposed");
    }
    return w;
}

// findChild() searches all descendants. A missing widget aborts the whole run through qFatal(), so
// callers can use the result without a null check.
template<class T> T *TestEditorWindow::child(const char *name) const
{
    T *found = m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qFatal("missing widget %s", name);
    return found;
}

// Reads the panel itself, with channels counted from 0 to 15, so index 0 is the first value of a
// DMX list.
QVector<int> TestEditorWindow::channels() const
{
    QVector<int> v;
    for (int i = 0; i < 16; ++i)
        v << m_window->channelValue(i);
    return v;
}

// Sets as many channels as the list has values and leaves the others alone: a list of 8 touches
// channels 0 to 7 and keeps 8 to 15.
void TestEditorWindow::setChannels(const QVector<int> &values)
{
    for (int i = 0; i < values.size(); ++i)
        m_window->setPotar(i, values.at(i));
}

// The cases use 0 for the DMX tab, 1 for the memories tab and 2 for the RDM tab. Copy and paste
// depend on the tab, so it is chosen before the action is triggered.
void TestEditorWindow::setTab(int index)
{
    child<QTabWidget>("tabWidget")->setCurrentIndex(index);
}

// Sends the events straight to the table's viewport, so no real drag or mouse is involved.
// Positions are in viewport coordinates and are valid only when the window is shown.
bool TestEditorWindow::drop(const QMimeData *data, int row, Qt::DropAction *action)
{
    kaltoTableWidget *table = m_window->memoryTable();
    QWidget *viewport = table->viewport();
    QPoint pos;
    if (row >= 0) {
        pos = table->visualItemRect(table->item(row, 0)).center();
    } else {
        const int last = table->rowCount() - 1;
        // The point lies 10 pixels under the last row: a row ending at y = 89 gives y = 99. An
        // empty table counts from 0 and gives y = 10.
        const int bottom = last >= 0 ? table->visualItemRect(table->item(last, 0)).bottom() : 0;
        pos = QPoint(20, bottom + 10);
        // If the rows fill the viewport, the point would hit a row or fall outside, and the case
        // would no longer test the empty space. The warning makes that visible in the log.
        if (pos.y() >= viewport->height() || table->itemAt(pos))
            qWarning("no empty space below the last row");
    }
    // Both actions are offered, so the final action shows what the table chose and not what it was
    // limited to.
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    // A refused enter ends the sequence as in a real drag: no move or drop is sent, and *action
    // keeps the caller's value.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // The drop is sent whatever the answer to the move was; only the enter and the drop decide the
    // result.
    QDropEvent dropEvent(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropEvent);
    if (action)
        *action = dropEvent.dropAction();
    return dropEvent.isAccepted();
}

// ---- Clipboard ----------------------------------------------------------------------------------------------

void TestEditorWindow::copyValues_data()
{
    // "how" is either the object name of an action or "ctrl+c". The expected text "untouched" is
    // the marker that copyValues() puts on the clipboard beforehand, so it means that nothing was
    // copied.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");

    // Only the first and last channels are non-zero, so a missing, extra or shifted channel
    // changes the text. Copying 8 channels must stop before the final 255.
    const QString all16 = QStringLiteral("255\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t255");
    QTest::newRow("Copy16 on DMX tab") << 0 << "actionCopy16" << all16;
    QTest::newRow("Copy16 on memories tab") << 1 << "actionCopy16" << all16;
    QTest::newRow("copy8") << 0 << "actionCopy8" << "255\t0\t0\t0\t0\t0\t0\t0";
    QTest::newRow("Ctrl+C on DMX tab") << 0 << "ctrl+c" << all16;
    QTest::newRow("Copy16 on RDM tab does nothing") << 2 << "actionCopy16" << "untouched";
    QTest::newRow("copy8 on RDM tab does nothing") << 2 << "actionCopy8" << "untouched";
    QTest::newRow("Ctrl+C on RDM tab does nothing") << 2 << "ctrl+c" << "untouched";
}

void TestEditorWindow::copyValues()
{
    QFETCH(int, tab);
    QFETCH(QString, how);
    QFETCH(QString, expected);
    auto w = start(false);
    // Channels 0 and 15 are the two ends of the panel; the other fourteen stay at 0.
    QVector<int> values(16, 0);
    values[0] = 255;
    values[15] = 255;
    setChannels(values);
    setTab(tab);
    // Placed after the setup and just before the action, so that only the action can replace it.
    setClipboard("untouched");
    if (how == "ctrl+c") {
        // Qt Test fails the case if an announced message does not appear. The debug line is thus
        // required on every tab, even on the RDM tab where the clipboard stays as it was.
        QTest::ignoreMessage(QtDebugMsg, "CTRL+C");
        QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);
    } else {
        // The temporary byte array lives until the end of the full expression, so the name pointer
        // stays valid through the lookup.
        child<QAction>(how.toLatin1().constData())->trigger();
    }
    QCOMPARE(clipboardText(), expected);
    // Sixteen values have fifteen separators, which rules out a trailing tab. The rows for 8
    // channels and for "untouched" are left out.
    if (expected.startsWith("255\t") && how != "actionCopy8")
        QCOMPARE(clipboardText().count('\t'), 15);
}

void TestEditorWindow::pasteValues_data()
{
    // The two ways of pasting differ on short input: "Coller" ignores 7 values, while Ctrl+V
    // writes them to the first 7 channels. Text with too many values is refused whole, not cut to
    // 16.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");   // "<none>": the clipboard holds no text
    QTest::addColumn<QVector<int>>("expected");

    const QVector<int> before(16, 77);
    // Both lists start as copies of the 77s and are then overwritten from the front: eight becomes
    // 1 to 8 followed by eight 77s, seven becomes 1 to 7 followed by nine. "before" is not
    // affected by the writes.
    QVector<int> eight = before;
    QVector<int> seven = before;
    for (int i = 0; i < 8; ++i) {
        eight[i] = i + 1;
        if (i < 7)
            seven[i] = i + 1;
    }
    // The values 100 to 115 all differ from each other and from 77, so a channel that was skipped
    // or swapped shows up.
    QVector<int> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen << 100 + i;
    const QString sixteenText = "100\t101\t102\t103\t104\t105\t106\t107\t108\t109\t110\t111\t112\t113\t114\t115";

    // This row also shows that spaces separate values as well as tabs do.
    QTest::newRow("Coller 8 with spaces") << 0 << "coller" << "1 2 3 4 5 6 7 8" << eight;
    QTest::newRow("Coller 16 with tabs") << 0 << "coller" << sixteenText << sixteen;
    QTest::newRow("Coller 7 does nothing") << 0 << "coller" << "1\t2\t3\t4\t5\t6\t7" << before;
    QTest::newRow("Ctrl+V 7 sets 1 to 7") << 0 << "ctrl+v" << "1\t2\t3\t4\t5\t6\t7" << seven;
    QTest::newRow("Ctrl+V 16") << 0 << "ctrl+v" << sixteenText << sixteen;
    QTest::newRow("Ctrl+V 17 does nothing") << 0 << "ctrl+v" << sixteenText + "\t1" << before;
    QTest::newRow("Coller on memories tab does nothing") << 1 << "coller" << "1 2 3 4 5 6 7 8" << before;
    QTest::newRow("Ctrl+V on RDM tab does nothing") << 2 << "ctrl+v" << "1\t2\t3" << before;
    QTest::newRow("Coller without text") << 0 << "coller" << "<none>" << before;
    QTest::newRow("Ctrl+V without text") << 0 << "ctrl+v" << "<none>" << before;
    QTest::newRow("Ctrl+V empty text") << 0 << "ctrl+v" << "" << before;
}

void TestEditorWindow::pasteValues()
{
    QFETCH(int, tab);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QVector<int>, expected);
    auto w = start(false);
    // 77 occurs in none of the pasted texts, so a channel that still holds it was not written.
    setChannels(QVector<int>(16, 77));
    setTab(tab);
    const QStringList tableBefore = tableRows(w->memoryTable());
    if (text == "<none>") {
        // setMimeData() takes ownership of the object, so it must be allocated with new and not
        // deleted here. Its only format is not text, which differs from the row where the
        // clipboard holds an empty text.
        auto *image = new QMimeData;
        image->setData("application/x-glintrow-test", "x");
        QGuiApplication::clipboard()->setMimeData(image);
    } else {
        setClipboard(text);
    }
    if (how == "ctrl+v")
        QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
    else
        child<QAction>("actionColler")->trigger();
    // Pasting values changes the panel alone. The memory table and the dirty flag must stay as
    // they were, since no stored memory was edited.
    QCOMPARE(channels(), expected);
    QCOMPARE(tableRows(w->memoryTable()), tableBefore);
    QCOMPARE(w->dirtyFlag(), 0);
}

void TestEditorWindow::keyPasteMemory_data()
{
    // currentRow is the row selected before the key press, with -1 for none. Fewer than three
    // tab-separated fields are not a memory and must leave the table alone.
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");

    const QString x = QStringLiteral("X|2:00|5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20");
    QTest::newRow("replaces the current row") << 1 << "X\t2:00\t5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"
                                              << QStringList{kRowA, x, kRowC};
    // A spreadsheet ends a copied row with CR LF. The expected row is the same as without it, so
    // no carriage return may remain in the DMX cell.
    QTest::newRow("crlf copied from a spreadsheet")
        << 1 << "X\t2:00\t5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\r\n" << QStringList{kRowA, x, kRowC};
    QTest::newRow("two fields do nothing") << 1 << "X\t2:00" << QStringList{kRowA, kRowB, kRowC};
    QTest::newRow("no current row does nothing")
        << -1 << "X\t2:00\t5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20" << QStringList{kRowA, kRowB, kRowC};
}

void TestEditorWindow::keyPasteMemory()
{
    QFETCH(int, currentRow);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    auto w = start(false);
    setTab(1);
    kaltoTableWidget *table = w->memoryTable();
    // Row and column -1 together clear the current cell; the comparison that follows makes sure
    // the table really has no current row.
    table->setCurrentCell(currentRow, currentRow < 0 ? -1 : 0);
    QCOMPARE(table->currentRow(), currentRow);
    // Set after the row is selected, so that anything the selection put on the panel is
    // overwritten and a later change can come only from the paste.
    setChannels(QVector<int>(16, 77));
    setClipboard(text);
    const QStringList before = tableRows(table);
    QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(tableRows(table), rows);
    // A pasted memory is an edit of the show: closing must offer to save it.
    QCOMPARE(w->dirtyFlag(), rows == before ? 0 : 1);
    auto *combo = child<QComboBox>("memoiresComboBox");
    // Row 1 begins with X only in the cases where the paste succeeds. Then the combo box and the
    // panel have to follow the table; otherwise the panel keeps its 77s.
    if (rows.at(1).startsWith("X|")) {
        QCOMPARE(combo->itemText(1), QStringLiteral("X"));
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(channels(), (QVector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
        // The pasted DMX cell must not become editable, even though its text was replaced.
        QVERIFY(!(table->item(1, kaltoTableWidget::DmxColumn)->flags() & Qt::ItemIsEditable));
    } else {
        QCOMPARE(channels(), QVector<int>(16, 77));
    }
}

void TestEditorWindow::keyCopyMemory()
{
    auto w = start(false);
    setTab(1);
    // Row 2 is the last memory, so a copy that took the first row instead would be noticed.
    w->memoryTable()->setCurrentCell(2, 0);
    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);
    // Three fields are separated by tabs, with the DMX list as one comma-separated field and no
    // newline at the end. This is the form keyPasteMemory() feeds back in.
    QCOMPARE(clipboardText(), QStringLiteral("C\t1:00\t30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,31"));

    // Without a current row the clipboard keeps what it had.
    setClipboard("kept");
    w->memoryTable()->setCurrentCell(-1, -1);
    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardText(), QStringLiteral("kept"));
}

void TestEditorWindow::listCopyPaste_data()
{
    // A pasted line goes to the current row plus its own line number, and later rows move down.
    // Lines that are no memory still count in that sum, which explains the rows that end up
    // interleaved or at the end.
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("text");   // "<copy>": the text "Liste -> PressPapier" gives
    QTest::addColumn<QStringList>("rows");

    const QString p = QStringLiteral("P|0:01|1");
    const QString q = QStringLiteral("Q|0:02|2");
    QTest::newRow("copy then paste at row 0 duplicates in front")
        << 0 << "<copy>" << QStringList{kRowA, kRowB, kRowC, kRowA, kRowB, kRowC};
    // The three copied lines go to rows 2, 3 and 4, so the old C moves from row 2 to row 5.
    QTest::newRow("copy then paste at row 2") << 2 << "<copy>"
                                             << QStringList{kRowA, kRowB, kRowA, kRowB, kRowC, kRowC};
    QTest::newRow("lf") << 1 << "P\t0:01\t1\nQ\t0:02\t2\n" << QStringList{kRowA, p, q, kRowB, kRowC};
    QTest::newRow("crlf pastes the same rows") << 1 << "P\t0:01\t1\r\nQ\t0:02\t2\r\n"
                                               << QStringList{kRowA, p, q, kRowB, kRowC};
    QTest::newRow("skipped line leaves an old row between")
        << 0 << "P\t0:01\t1\nx\nQ\t0:02\t2\n" << QStringList{p, kRowA, q, kRowB, kRowC};
    QTest::newRow("past the end appends") << 2 << "a\nb\nc\nP\t0:01\t1\n"
                                          << QStringList{kRowA, kRowB, kRowC, p};
    QTest::newRow("no current row appends") << -1 << "P\t0:01\t1\n" << QStringList{kRowA, kRowB, kRowC, p};
    QTest::newRow("no memory in the text") << 1 << "hello\nworld\n" << QStringList{kRowA, kRowB, kRowC};
}

void TestEditorWindow::listCopyPaste()
{
    QFETCH(int, currentRow);
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    auto w = start(false);
    setTab(1);
    kaltoTableWidget *table = w->memoryTable();
    if (text == "<copy>") {
        // The copy comes before the current row is set, since it covers the whole list and does
        // not depend on the selection.
        child<QPushButton>("list2ClipboardPushButton")->click();
        // Unlike the copy of a single memory by key, every line ends with a newline, the last one
        // included.
        QCOMPARE(clipboardText(), QStringLiteral("A\t0:10\t1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n"
                                                 "B\t0:20\t20,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                                                 "C\t1:00\t30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,31\n"));
    } else {
        setClipboard(text);
    }
    table->setCurrentCell(currentRow, currentRow < 0 ? -1 : 0);
    // Set after the selection for the same reason as in keyPasteMemory(): the panel check at the
    // end needs a known start.
    setChannels(QVector<int>(16, 77));
    const QStringList before = tableRows(table);
    child<QPushButton>("clipboard2ListPushButton")->click();

    QCOMPARE(tableRows(table), rows);
    QCOMPARE(w->dirtyFlag(), rows == before ? 0 : 1);
    auto *combo = child<QComboBox>("memoiresComboBox");
    // The combo box mirrors the table, one entry per row in the same order, so it has to be
    // refilled after rows were inserted.
    QCOMPARE(combo->count(), rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        // The first '|' section of an expected row is the memory's name.
        QCOMPARE(combo->itemText(r), rows.at(r).section('|', 0, 0));
        QVERIFY(!(table->item(r, kaltoTableWidget::DmxColumn)->flags() & Qt::ItemIsEditable));
    }
    // The pasted list is part of the show at the next save.
    w->addScreenToJSON();
    // Only the number of memories is compared; their texts were already checked in the table.
    QCOMPARE(w->lists().at(0).toObject().value("Memoires").toArray().size(), rows.size());
    // Nothing pasted: the panel keeps its values.
    if (rows.size() == 3)
        QCOMPARE(channels(), QVector<int>(16, 77));
}

void TestEditorWindow::exportOpensAsShow()
{
    auto w = start(false);
    // Starting from a set flag makes the later check meaningful: an export that cleared it like a
    // normal save would be caught.
    w->setDirtyFlag(1);
    // An edit that only the table holds must be in the export.
    w->memoryTable()->item(1, 0)->setText("B2");
    const QString exported = path("sunlite.json");
    // The answer has to be queued before the click, because the file prompt is answered during it.
    m_prompts.queueSaveFile(exported);
    child<QPushButton>("exportSLPushButton")->click();

    QCOMPARE(m_prompts.calls().size(), 1);
    // The program runs in English from the start.
    QCOMPARE(m_prompts.calls().at(0).text, QCoreApplication::translate("MainWindow", "Enregistrer sous"));
    // The comparison above would also pass without a translation, since both sides would then be
    // the French source text. The literal proves that the English one is loaded.
    QCOMPARE(m_prompts.calls().at(0).text, QStringLiteral("Save As"));
    QCOMPARE(m_prompts.calls().at(0).detail, QStringLiteral("JSON Files (*.json)"));
    // An export is a copy for another program; the show file itself is still unsaved.
    QCOMPARE(w->dirtyFlag(), 1);
    // Read back from disk and compared with the serialised show root, so file and memory must
    // agree byte for byte. The check for emptiness comes first because readAll() hides a failed
    // open, and an empty file would contain no newline either.
    const QByteArray bytes = readAll(exported);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(!bytes.contains('\n'));
    QCOMPARE(bytes, showdoc::fileBytes(w->showRoot()));
    // The show file itself is untouched.
    QCOMPARE(readAll(path("show.qzr")), kShow);

    // The export opens as a show.
    QString name = exported;
    // The name is passed as a variable and compared afterwards, so a load that rejected or
    // replaced it would be noticed.
    w->loadShow(name);
    QCOMPARE(name, exported);
    // "B2" existed only in the table before the export, so finding it here shows that the table
    // was collected into the show first.
    QCOMPARE(tableRows(w->memoryTable()), (QStringList{kRowA, "B2|0:20|20,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", kRowC}));
    QCOMPARE(w->showRoot().value("DMX2Kalto_V").toString(), QStringLiteral("V0.3"));
    QCOMPARE(w->showRoot().value("nbrLignes").toString(), QStringLiteral("8"));
}

// No answer is queued for the first click, which stands for a user who cancels the dialog. The
// flag is set beforehand so that a change to it would be seen.
void TestEditorWindow::exportCancelled()
{
    auto w = start(false);
    w->setDirtyFlag(1);
    // Announced before the click, and required: the case fails if the warning is not logged.
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    child<QPushButton>("exportSLPushButton")->click();
    QCOMPARE(w->dirtyFlag(), 1);
    // The library file written by init() is the only JSON file, so the cancelled export created
    // nothing.
    QCOMPARE(QDir(m_dir->path()).entryList(QStringList{"*.json"}), QStringList{"internalLib.json"});

    // A target that cannot be written: the same warning, nothing changes.
    m_prompts.queueSaveFile(path("missing/folder/x.json"));
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    child<QPushButton>("exportSLPushButton")->click();
    QCOMPARE(w->dirtyFlag(), 1);
    QVERIFY(!QFile::exists(path("missing/folder/x.json")));
}

// ---- Drops --------------------------------------------------------------------------------------------------

void TestEditorWindow::dropTableRows_data()
{
    // A dropped row overwrites the row under it instead of being inserted, and the source row
    // stays. With A, B, C, dropping row 0 on row 2 gives A, B, A; only a drop below the last row
    // makes the table longer.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");   // -1: empty space below the last row
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");

    QTest::newRow("row 0 onto row 2 copies") << 0 << 2 << QStringList{kRowA, kRowB, kRowA} << 2;
    QTest::newRow("row 2 onto row 0") << 2 << 0 << QStringList{kRowC, kRowB, kRowC} << 0;
    QTest::newRow("below the last row appends") << 1 << -1 << QStringList{kRowA, kRowB, kRowC, kRowB} << 3;
}

void TestEditorWindow::dropTableRows()
{
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    auto w = start();
    setTab(1);
    kaltoTableWidget *table = w->memoryTable();
    // Created before the drop, so every signal the drop emits is counted.
    QSignalSpy refreshed(table, &kaltoTableWidget::refreshTables);
    std::unique_ptr<QMimeData> data(rowMimeData(table, source));
    QVERIFY(data->hasFormat(kaltoTableWidget::kItemViewFormat));

    // Starts as IgnoreAction, so finding CopyAction later proves that the drop event was really
    // delivered.
    Qt::DropAction action = Qt::IgnoreAction;
    QVERIFY(drop(data.get(), target, &action));
    // Qt's item views delete the dragged rows when a drag ends as a move. Ending as a copy keeps
    // the source memory.
    QCOMPARE(action, Qt::CopyAction);
    QCOMPARE(tableRows(table), rows);
    // The signal comes once per drop and carries the row where the memory landed, which combo box
    // and selection must then show.
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.at(0).at(0).toInt(), selected);
    QCOMPARE(table->currentRow(), selected);
    auto *combo = child<QComboBox>("memoiresComboBox");
    QCOMPARE(combo->count(), rows.size());
    QCOMPARE(combo->currentIndex(), selected);
    QCOMPARE(combo->itemText(selected), rows.at(selected).section('|', 0, 0));
    // The dropped memory is on the panel.
    QStringList values;
    for (int v : channels())
        values << QString::number(v);
    // Section 2 runs to the end of the row and is the DMX list; the channels are joined with
    // commas to compare with it.
    QCOMPARE(values.join(','), rows.at(selected).section('|', 2));
    QVERIFY(!(table->item(selected, kaltoTableWidget::DmxColumn)->flags() & Qt::ItemIsEditable));
    // Dropped rows are an edit of the show.
    QCOMPARE(w->dirtyFlag(), 1);
}

void TestEditorWindow::dropLibraryRow()
{
    auto w = start();
    setTab(1);
    auto *library = child<QTableWidget>("libTableWidget");
    // Three rows mean that the first library is displayed, so row 1 is "rouge".
    QCOMPARE(library->rowCount(), 3);
    std::unique_ptr<QMimeData> data(rowMimeData(library, 1));
    QVERIFY(drop(data.get(), 1));
    QCOMPARE(tableRows(w->memoryTable()),
             (QStringList{kRowA, "rouge|0:06|1,255,200,0,0,0,0,0,0,0,0,0,0,0,0,0", kRowC}));
    QCOMPARE(child<QComboBox>("memoiresComboBox")->itemText(1), QStringLiteral("rouge"));
    // Channel 1 is the second value of "rouge", 255, where the replaced memory B had 0.
    QCOMPARE(w->channelValue(1), 255);
    // The library is read-only: its row is still there.
    QCOMPARE(rowText(library, 1), QStringLiteral("rouge|0:06|1,255,200,0,0,0,0,0,0,0,0,0,0,0,0,0"));
}

void TestEditorWindow::dropDamagedItemData_data()
{
    // Every payload must be refused before the table changes. The targets vary between a row and
    // the empty space, since a drop on a row replaces and one below appends.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("target");

    // One cell as item views encode it: row, column, then the map of roles.
    auto cell = [](int row, int column) {
        QByteArray bytes;
        // Row and column are written as 32-bit integers, followed by the map. Cells simply follow
        // one another in the stream, so adding two results gives a valid two-cell payload.
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        QMap<int, QVariant> roles;
        roles.insert(Qt::DisplayRole, QStringLiteral("X"));
        stream << row << column << roles;
        return bytes;
    };
    const QByteArray whole = cell(0, 0);
    // The length is given explicitly: 4 raw bytes and the 8 of " garbage" make 12, without the
    // terminating zero.
    QTest::newRow("garbage on a row") << QByteArray("\xff\xff\xff\xfe garbage", 12) << 1;
    QTest::newRow("garbage below the rows") << QByteArray("\x01\x02\x03", 3) << -1;
    // Three bytes are missing at the end, so row and column read correctly and only the role map
    // breaks off.
    QTest::newRow("truncated cell") << whole.left(whole.size() - 3) << 1;
    QTest::newRow("no cell at all") << QByteArray() << -1;
    // The first cell is good and the second names the largest int as its row. One readable cell
    // must not make the whole payload acceptable, and arithmetic on such a row could overflow.
    QTest::newRow("row far away") << cell(0, 0) + cell(std::numeric_limits<int>::max(), 0) << 1;
    QTest::newRow("negative row") << cell(std::numeric_limits<int>::min(), 0) << -1;
    // 1 << 30 is 1073741824, a valid int but far beyond the three columns.
    QTest::newRow("huge column") << cell(0, 1 << 30) << 0;
}

void TestEditorWindow::dropDamagedItemData()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, target);
    auto w = start();
    setTab(1);
    kaltoTableWidget *table = w->memoryTable();
    QSignalSpy refreshed(table, &kaltoTableWidget::refreshTables);
    // It may live on the stack because the drag events only point to it, and they end inside
    // drop().
    QMimeData data;
    data.setData(kaltoTableWidget::kItemViewFormat, payload);
    // False covers both a refused enter and a refused drop; the table and signal checks after it
    // hold for either.
    QVERIFY(!drop(&data, target));
    QCOMPARE(tableRows(table), (QStringList{kRowA, kRowB, kRowC}));
    QCOMPARE(refreshed.size(), 0);
}

void TestEditorWindow::dropText_data()
{
    // Dropped text is inserted in front of the target row, unlike dropped table cells, which
    // replace it. Here a line needs exactly three fields: P and Q dropped on row 1 become rows 1
    // and 2, and B moves to row 3.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("rows");

    const QString p = QStringLiteral("P|0:01|1,1");
    const QString q = QStringLiteral("Q|0:02|2,2");
    QTest::newRow("list on row 1 inserts in order") << "P\t0:01\t1,1\nQ\t0:02\t2,2\n" << 1 << true
                                                   << QStringList{kRowA, p, q, kRowB, kRowC};
    QTest::newRow("crlf list") << "P\t0:01\t1,1\r\nQ\t0:02\t2,2\r\n" << 1 << true
                               << QStringList{kRowA, p, q, kRowB, kRowC};
    QTest::newRow("below the last row appends") << "P\t0:01\t1,1\n" << -1 << true
                                                << QStringList{kRowA, kRowB, kRowC, p};
    QTest::newRow("4 fields insert nothing") << "P\t0:01\t1,1\tQ" << 1 << false
                                             << QStringList{kRowA, kRowB, kRowC};
    // The lines are empty or hold two empty fields, so none is a memory and the drop is refused.
    QTest::newRow("empty text inserts nothing") << "\n\t\n" << 1 << false << QStringList{kRowA, kRowB, kRowC};
}

void TestEditorWindow::dropText()
{
    QFETCH(QString, text);
    QFETCH(int, target);
    QFETCH(bool, accepted);
    QFETCH(QStringList, rows);
    auto w = start();
    setTab(1);
    kaltoTableWidget *table = w->memoryTable();
    QSignalSpy refreshed(table, &kaltoTableWidget::refreshTables);
    auto *combo = child<QComboBox>("memoiresComboBox");
    QMimeData data;
    data.setText(text);
    QCOMPARE(drop(&data, target), accepted);
    QCOMPARE(tableRows(table), rows);
    for (int r = 0; r < table->rowCount(); ++r)
        QVERIFY(!(table->item(r, kaltoTableWidget::DmxColumn)->flags() & Qt::ItemIsEditable));
    // A text drop neither refills the combo box nor signals.
    QCOMPARE(refreshed.size(), 0);
    // The count stays 3 even where the table has grown to 5 rows.
    QCOMPARE(combo->count(), 3);
    // The flag follows acceptance: inserted lines are an edit of the show, a refused drop is not.
    QCOMPARE(w->dirtyFlag(), accepted ? 1 : 0);
}

// ---- Library dock -------------------------------------------------------------------------------------------

void TestEditorWindow::libraryDock()
{
    auto w = start();
    auto *names = child<QComboBox>("libNameComboBox");
    auto *library = child<QTableWidget>("libTableWidget");
    QCOMPARE(names->count(), 2);
    QCOMPARE(names->itemText(0), QStringLiteral("Couleurs"));
    QCOMPARE(names->itemText(1), QStringLiteral("Chenillards"));
    QCOMPARE(names->currentIndex(), 0);
    QCOMPARE(tableRows(library), (QStringList{"neuf|0:05|9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                              "rouge|0:06|1,255,200,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                              "vert|0:07|1,85,200,0,0,0,0,0,0,0,0,0,0,0,0,0"}));
    // Column 2 is the DMX list, which is locked here as it is in the memory table.
    QVERIFY(!(library->item(0, 2)->flags() & Qt::ItemIsEditable));

    // Going to the second library and back shows that the table is emptied before each fill: 1
    // row, then 3 again and not 4.
    names->setCurrentIndex(1);
    QCOMPARE(tableRows(library), QStringList{"chenille|0:30|12,10,255,40,8,4,0,0,0,0,0,0,0,0,0,0"});
    names->setCurrentIndex(0);
    QCOMPARE(library->rowCount(), 3);

    // A click recalls the memory onto the panel only.
    const QStringList memoryTable = tableRows(w->memoryTable());
    child<QCheckBox>("librairieCheckBox")->click();
    // The dock appears asynchronously, and the cell position used for the click is meaningful only
    // once the table is laid out. The rectangle is therefore taken after this wait.
    QTRY_VERIFY(library->isVisible());
    // With 5 on every channel, the recall has to write all sixteen values: 9 on the first and 0 on
    // the other fifteen.
    setChannels(QVector<int>(16, 5));
    const QRect cell = library->visualItemRect(library->item(0, 0));
    QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVector<int> nine(16, 0);
    nine[0] = 9;
    QCOMPARE(channels(), nine);
    QCOMPARE(tableRows(w->memoryTable()), memoryTable);
    QCOMPARE(w->dirtyFlag(), 0);

    // Typing a name that is no library does not invent one.
    names->lineEdit()->setText("Nouvelle");
    // By default an editable QComboBox adds the typed text as a new entry when Return is pressed,
    // so the count would be 3 unless the window prevents it.
    QTest::keyClick(names->lineEdit(), Qt::Key_Return);
    QCOMPARE(names->count(), 2);
    QCOMPARE(library->rowCount(), 3);
}

void TestEditorWindow::libraryFileProblems_data()
{
    // "log" is the message expected at startup, empty for none. "Couldn't" at its start means a
    // warning and other texts a debug message.
    QTest::addColumn<QByteArray>("content");   // "<missing>": no file
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("libraries");
    QTest::addColumn<int>("rows");

    QTest::newRow("missing file") << QByteArray("<missing>") << "Couldn't open internalLib file." << 0 << 0;
    QTest::newRow("no version") << QByteArray(R"({"listes":[{"Liste":"x","Memoires":[]}]})")
                                << "Pas trouvé QZRLib_V" << 0 << 0;
    QTest::newRow("not JSON") << QByteArray("\x01\xff garbage") << "Pas trouvé QZRLib_V" << 0 << 0;
    // Valid JSON with wrong types: a number in place of a list, and a list whose name, times and
    // memories are not what they should be. Both entries still count as libraries, so indexes in
    // the combo box match the file.
    QTest::newRow("odd entries") << QByteArray(R"({"QZRLib_V":5,"listes":[7,{"Liste":3,"Memoires":[
        {"Nom":1,"Tps":[],"DMX":"x"},{"DMX":[1,"2",-3,1e300,300]},9]}]})")
                                 << "" << 2 << 0;
}

void TestEditorWindow::libraryFileProblems()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, log);
    QFETCH(int, libraries);
    QFETCH(int, rows);
    // init() has already written a good library file, so it must go first; otherwise the "missing
    // file" row would test nothing.
    QFile::remove(path("internalLib.json"));
    if (content != "<missing>")
        QVERIFY(writeAll(path("internalLib.json"), content));
    // The library is read while the window is being built, so the message has to be announced
    // before start(). The text is passed as UTF-8 because of the accented letter.
    if (log.startsWith("Couldn't"))
        QTest::ignoreMessage(QtWarningMsg, log.toUtf8().constData());
    else if (!log.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
    auto w = start();
    auto *names = child<QComboBox>("libNameComboBox");
    auto *library = child<QTableWidget>("libTableWidget");
    QCOMPARE(names->count(), libraries);
    if (libraries == 0) {
        QCOMPARE(library->rowCount(), rows);
    } else {
        // Entries that are not lists show as empty libraries; odd memories read as zeros.
        QCOMPARE(library->rowCount(), 0);
        names->setCurrentIndex(1);
        // Values are reduced to one byte: -3 becomes 256 - 3 = 253 and 300 becomes 300 - 256 = 44.
        // The string "2" and the huge 1e300 read as 0, and missing values are filled with zeros up
        // to sixteen.
        QCOMPARE(tableRows(library), (QStringList{"||0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                                  "||1,0,253,0,44,0,0,0,0,0,0,0,0,0,0,0",
                                                  "||0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}));
        QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier,
                          library->visualItemRect(library->item(1, 0)).center());
        // The panel shows the same reduced values as the table text.
        QCOMPARE(channels(), (QVector<int>{1, 0, 253, 0, 44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    // Everything else works.
    child<QCheckBox>("librairieCheckBox")->click();
    QTRY_VERIFY(child<QDockWidget>("dockWidget")->isVisible());
    // Eight values are enough, because the action that follows copies only the first eight
    // channels.
    setChannels({3, 4, 5, 6, 7, 8, 9, 10});
    child<QAction>("actionCopy8")->trigger();
    QCOMPARE(clipboardText(), QStringLiteral("3\t4\t5\t6\t7\t8\t9\t10"));
}

// The window is 860 wide alone and 1000 with the docked library, so showing the dock adds 140
// pixels and hiding or floating it takes them away again.
void TestEditorWindow::dockWidening()
{
    auto w = start();
    auto *dock = child<QDockWidget>("dockWidget");
    auto *box = child<QCheckBox>("librairieCheckBox");
    QVERIFY(!dock->isVisible());
    QCOMPARE(w->width(), 860);

    box->click();
    QTRY_VERIFY(dock->isVisible());
    // Resizing goes through the event loop, so the width is polled instead of read once.
    QTRY_COMPARE(w->width(), 1000);
    QCOMPARE(w->height(), 590);   // the window's minimum height

    // A floating dock takes no room inside the window, so the width goes back although the library
    // is still visible.
    dock->setFloating(true);
    QTRY_COMPARE(w->width(), 860);
    dock->setFloating(false);
    QTRY_COMPARE(w->width(), 1000);

    box->click();
    QTRY_VERIFY(!dock->isVisible());
    QTRY_COMPARE(w->width(), 860);
    // The width is already right here; the pause lets queued events run, so that a late second
    // resize would be caught by the next line.
    QTest::qWait(50);
    QCOMPARE(w->width(), 860);
}

// ---- Modulation dialog, help tool, documentation ------------------------------------------------------------

void TestEditorWindow::modulationDialogSetsChannels()
{
    auto w = start();
    QTest::keyClick(w.get(), Qt::Key_G, Qt::ControlModifier);
    graphicDialog *dialog = w->modulationDialog();
    QVERIFY(dialog->isVisible());
    dialog->findChild<QSpinBox *>("DecCanalSpinBox")->setValue(3);
    dialog->findChild<QComboBox *>("typeComboBox")->setCurrentIndex(2);
    dialog->findChild<QComboBox *>("OuvertureComboBox")->setCurrentIndex(1);
    dialog->findChild<QSlider *>("C10HorizontalSlider")->setValue(77);
    dialog->findChild<QRadioButton *>("C14RadioButton2")->setChecked(true);
    dialog->findChild<QSlider *>("C14HorizontalSlider")->setValue(5);
    // 99, 98 and 97 are distinct markers on channels 8, 9 and 13. After the click only the 99 has
    // become 0, which shows that the other two still wait for the timer.
    setChannels({0, 0, 0, 0, 0, 0, 0, 0, 99, 98, 0, 0, 0, 97});

    dialog->findChild<QPushButton *>("pushButton")->click();
    QCOMPARE(w->channelValue(8), 0);
    QCOMPARE(w->channelValue(9), 98);
    QCOMPARE(w->channelValue(13), 97);
    QVERIFY(dialog->sendTimer()->isActive());
    QCOMPARE(dialog->sendTimer()->interval(), 300);
    // Called directly instead of waiting 300 ms. No events are processed since the click, so the
    // timer cannot have fired before.
    dialog->timerfunc();
    QVERIFY(!dialog->sendTimer()->isActive());
    // Channels count from 0, so the C10 slider's 77 arrives at index 9, and the C14 controls act
    // on index 13.
    QCOMPARE(w->channelValue(9), 77);
    QCOMPARE(w->channelValue(13), 250);
    QCOMPARE(w->channelValue(8), 35);
}

void TestEditorWindow::helpToolOffsetAndSave()
{
    auto w = start();
    helpTool *tool = w->helpToolWindow();
    // kShow has no offset entries, so this is the tool's own default.
    QCOMPARE(tool->offset(), QPoint(100, 550));
    w->move(40, 30);
    // The window system may apply a move late, and the origin taken below must belong to the final
    // position.
    QTRY_COMPARE(w->pos(), QPoint(40, 30));
    child<QAction>("actionAide")->trigger();
    QVERIFY(tool->isVisible());
    // The offset is measured from the window's content area, not from its frame, so a title bar
    // does not shift the tool.
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    QCOMPARE(tool->pos(), origin + QPoint(100, 550));

    // Dragging by 20 pixels to the right.
    const QPoint grab = tool->mapToGlobal(QPoint(300, 100));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 100), QPointF(300, 100), QPointF(grab),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tool, &press);
    // Both distances count from the grab point, not from the previous step. The tool must
    // therefore end at 100 + 20 = 120; adding the steps up would give 127.
    for (int dx : {7, 20}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(300 + dx, 100), QPointF(300 + dx, 100),
                         QPointF(grab + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tool, &move);
    }
    // Offset and position are checked separately: the first is what gets saved, the second is what
    // the user sees.
    QCOMPARE(tool->offset(), QPoint(120, 550));
    QCOMPARE(tool->pos(), origin + QPoint(120, 550));

    // Moving without a button held changes nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(0, 0), QPointF(0, 0), QPointF(grab + QPoint(90, 90)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tool, &hover);
    QCOMPARE(tool->offset(), QPoint(120, 550));

    child<QAction>("actionSave")->trigger();
    // Read from the file on disk, since the offset must survive the program and not only reach the
    // show in memory.
    const QJsonObject saved = QJsonDocument::fromJson(readAll(path("show.qzr"))).object();
    // The keys are spelled "hepl" in the show file, and the numbers are stored as strings.
    QCOMPARE(saved.value("heplToolDx").toString(), QStringLiteral("120"));
    QCOMPARE(saved.value("heplToolDy").toString(), QStringLiteral("550"));

    // The next "Aide" uses the new offset.
    tool->close();
    child<QAction>("actionAide")->trigger();
    QCOMPARE(tool->pos(), origin + QPoint(120, 550));
}

void TestEditorWindow::helpToolFollowsWindow()
{
    auto w = start();
    helpTool *tool = w->helpToolWindow();
    child<QAction>("actionAide")->trigger();
    // "X" closes the tool, never the program; "Aide" brings it back.
    QVERIFY(!tool->testAttribute(Qt::WA_QuitOnClose));
    // The tool is only hidden, not destroyed: the same pointer is used after "Aide" brings it
    // back.
    tool->findChild<QPushButton *>("closePushButton")->click();
    QVERIFY(!tool->isVisible());
    child<QAction>("actionAide")->trigger();
    QVERIFY(tool->isVisible());
    const QPoint placed = tool->pos();

    // The events are sent by hand, so the case does not depend on a second window or on how the
    // platform hands out focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(w.get(), &deactivate);
    // While the program is in the background the tool must not cover other windows, yet it stays
    // open. Qt hides a widget whose window flags change, so visibility and position are checked
    // after both switches.
    QVERIFY(!tool->isAboveAll());
    QVERIFY(tool->isVisible());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.get(), &activate);
    QVERIFY(tool->isAboveAll());
    QVERIFY(tool->isVisible());
    QCOMPARE(tool->pos(), placed);

    w->move(w->x() + 33, w->y() + 21);
    // The x value comes from the frame and the y value from the content area, so the height of a
    // title bar is left out. The wait covers a move event that arrives late.
    QTRY_COMPARE(tool->pos(), QPoint(w->x(), w->geometry().y()) + tool->offset());

    // Hiding (as minimising does) closes the tool; showing the window again does not bring it back.
    w->hide();
    // Checked without a wait, since hide() delivers its event before it returns.
    QVERIFY(!tool->isVisible());
    w->show();
    QVERIFY(!tool->isVisible());
}

void TestEditorWindow::documentationWindow()
{
    auto w = start();
    auto *action = child<QAction>("actionDocumentation");
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F1));
    // The window object exists before it is first asked for; the action only shows it.
    QVERIFY(!w->documentationWindow()->isVisible());
    action->trigger();
    QVERIFY(w->documentationWindow()->isVisible());
}

int main(int argc, char *argv[])
{
    // Resources linked in from a static library are not registered by themselves. They must be
    // available before the first window is built.
    Q_INIT_RESOURCE(resources);
    // Has to exist before any widget or the clipboard is used, and it removes the options meant
    // for Qt from the arguments before Qt Test reads the rest.
    QApplication app(argc, argv);
    TestEditorWindow test;
    // The return value is the number of failed cases, so the process exits with 0 only when none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_editorwindow.moc"
