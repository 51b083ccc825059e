// The show's undo steps on their own, against a show held in plain vectors: a step keeps only the rows it changed,
// and undo and redo give back exactly the rows before and after, in any list, through a real QUndoStack.
#include "showcommands.h"

#include <QUndoStack>
#include <QtTest>

using showdoc::MemoryRow;
using Rows = QVector<MemoryRow>;

namespace {

// Turns each character into one row, in order: "AB" gives rows named A and B, with the same time
// and the character code as text, "65" and "66". Equal letters therefore make equal rows, which
// the cases with repeated letters rely on; an empty string gives an empty list.
Rows rowsOf(const QString &names)
{
    Rows rows;
    for (const QChar c : names)
        rows.append({QString(c), QStringLiteral("0:01"), QString::number(c.unicode())});
    return rows;
}

// Reads back only the names, so a whole list can be compared as one short string; the other fields
// of a row are not checked through it.
QString namesOf(const Rows &rows)
{
    QString names;
    for (const MemoryRow &row : rows)
        names += row.nom;
    return names;
}

// The show as the commands see it, with a record of what was revealed.
class FakeShow : public showcmd::ShowEditor
{
public:
    // Runs parallel to names: an index means the same list in both, so inserting or removing a
    // list has to change both.
    QVector<Rows> lists;
    QStringList names;
    int shown = 0;
    int revealedRow = -1;

    void replaceMemories(int list, int first, int count, const Rows &rows) override
    {
        shown = list;
        Rows &target = lists[list];
        // The old rows go first, then the new ones enter at rising positions, which keeps their
        // order. With ABCD, first 1, count 2 and rows CB, the list becomes AD, then ACD, then
        // ACBD. A count of 0 makes it a pure insertion.
        target.remove(first, count);
        for (int i = 0; i < rows.size(); ++i)
            target.insert(first + i, rows.at(i));
    }
    void revealMemory(int list, int row) override
    {
        shown = list;
        revealedRow = row;
    }
    void setListName(int list, const QString &name) override
    {
        shown = list;
        names[list] = name;
    }
    void insertList(int index, const QJsonObject &content) override
    {
        // "rows" is this test's shorthand for a list's memories, expanded by rowsOf; the commands
        // get it inside the content object and hand it back here.
        lists.insert(index, rowsOf(content.value("rows").toString()));
        names.insert(index, content.value("Liste").toString());
        shown = index;
    }
    void removeList(int index, int shownAfter) override
    {
        lists.remove(index);
        names.removeAt(index);
        // Clamped after the removal, so the bound is the last list that is left.
        shown = qBound(0, shownAfter, lists.size() - 1);
    }
};

} // namespace

// QtTest runs the private slots in order of declaration and pairs a slot with its table through
// the _data suffix, so the two names must change together.
class TestShowCommands : public QObject
{
    Q_OBJECT

private slots:
    void memoriesStepKeepsOnlyTheChange_data();
    void memoriesStepKeepsOnlyTheChange();
    void stepsInOtherListsAndListSteps();
    void stepNamesFollowTheLanguage();
};

void TestShowCommands::memoriesStepKeepsOnlyTheChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("first");      // -1: no step at all
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("inserted");

    QTest::newRow("nothing changed") << "ABC" << "ABC" << -1 << "" << "";
    QTest::newRow("insert at start") << "ABC" << "XABC" << 0 << "" << "X";
    QTest::newRow("insert in the middle") << "ABC" << "ABXYC" << 2 << "" << "XY";
    QTest::newRow("append") << "ABC" << "ABCX" << 3 << "" << "X";
    QTest::newRow("delete the last") << "ABC" << "AB" << 2 << "C" << "";
    QTest::newRow("delete the only one") << "A" << "" << 0 << "A" << "";
    QTest::newRow("into an empty list") << "" << "XY" << 0 << "" << "XY";
    QTest::newRow("replace one") << "ABC" << "AXC" << 1 << "B" << "X";
    // A and D match at the two ends, so only the middle pair is kept, starting at row 1.
    QTest::newRow("exchange two") << "ABCD" << "ACBD" << 1 << "BC" << "CB";
    QTest::newRow("sorted") << "CAB" << "ABC" << 0 << "CAB" << "ABC";
    // All rows are equal, so the expected position shows that matching runs from the start first:
    // three rows match and the fourth is the insertion.
    QTest::newRow("repeated rows") << "AAA" << "AAAA" << 3 << "" << "A";
    // A step holds one unbroken span. B is unchanged but lies between P and Q, so it is counted as
    // both removed and inserted.
    QTest::newRow("pasted around an old row") << "ABC" << "APBQC" << 1 << "B" << "PBQ";
}

void TestShowCommands::memoriesStepKeepsOnlyTheChange()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, first);
    QFETCH(QString, removed);
    QFETCH(QString, inserted);

    FakeShow show;
    show.lists = {rowsOf("zz"), rowsOf(before)};
    show.names = QStringList{"L1", "L2"};
    // The command stays owned here until it is pushed, and may be null when before and after are
    // equal. The -1 names no row to reveal, and false says the edit has not been applied yet.
    std::unique_ptr<showcmd::MemoriesCommand> command(
        showcmd::MemoriesCommand::fromRows(&show, showcmd::Step::PasteList, 1, rowsOf(before), rowsOf(after), -1,
                                           false));
    if (first < 0) {
        QVERIFY(!command);
        return;
    }
    QVERIFY(command);
    QCOMPARE(command->first(), first);
    QCOMPARE(namesOf(command->rowsBefore()), removed);
    QCOMPARE(namesOf(command->rowsAfter()), inserted);

    QUndoStack stack;
    // The stack takes ownership, hence the release; everything read from the command has to be
    // read before this line.
    stack.push(command.release());               // not done yet: the push does it
    QCOMPARE(namesOf(show.lists.at(1)), after);
    QCOMPARE(show.shown, 1);
    QCOMPARE(show.revealedRow, first);
    // Moves the view away, so the next check on shown proves that undo itself returns to list 1.
    show.shown = 0;
    stack.undo();
    QCOMPARE(namesOf(show.lists.at(1)), before);
    QCOMPARE(show.shown, 1);
    stack.redo();
    QCOMPARE(namesOf(show.lists.at(1)), after);
    QCOMPARE(namesOf(show.lists.at(0)), QStringLiteral("zz"));
}

void TestShowCommands::stepsInOtherListsAndListSteps()
{
    FakeShow show;
    show.lists = {rowsOf("AB"), rowsOf("CD")};
    show.names = QStringList{"L1", "L2"};
    QUndoStack stack;

    // An edit already on screen is recorded, not applied a second time.
    show.lists[0] = rowsOf("BA");
    stack.push(showcmd::MemoriesCommand::fromRows(&show, showcmd::Step::MoveDown, 0, rowsOf("AB"), rowsOf("BA"), 1,
                                                  true));
    QCOMPARE(namesOf(show.lists.at(0)), QStringLiteral("BA"));
    stack.push(new showcmd::RenameListCommand(&show, 1, "L2", "Fin"));
    QCOMPARE(show.names.at(1), QStringLiteral("Fin"));
    stack.push(new showcmd::ListCommand(&show, showcmd::Step::NewList, false, 2,
                                        QJsonObject{{"Liste", "3"}, {"rows", "I"}}, 1));
    QCOMPARE(show.lists.size(), 3);
    QCOMPARE(show.shown, 2);
    // The content must match the list as it stands now, name L1 and rows BA, because undo rebuilds
    // the list from it.
    stack.push(new showcmd::ListCommand(&show, showcmd::Step::DeleteList, true, 0,
                                        QJsonObject{{"Liste", "L1"}, {"rows", "BA"}}, 0));
    QCOMPARE(show.names, (QStringList{"Fin", "3"}));

    stack.undo(); // the deleted list comes back, shown
    QCOMPARE(show.names, (QStringList{"L1", "Fin", "3"}));
    QCOMPARE(namesOf(show.lists.at(0)), QStringLiteral("BA"));
    QCOMPARE(show.shown, 0);
    stack.undo(); // the new list goes, the list shown before comes back
    QCOMPARE(show.names, (QStringList{"L1", "Fin"}));
    QCOMPARE(show.shown, 1);
    stack.undo();
    QCOMPARE(show.names, (QStringList{"L1", "L2"}));
    stack.undo();
    QCOMPARE(namesOf(show.lists.at(0)), QStringLiteral("AB"));
    QCOMPARE(show.revealedRow, 0);
    QVERIFY(!stack.canUndo());
    for (int i = 0; i < 4; ++i)
        stack.redo();
    QCOMPARE(show.names, (QStringList{"Fin", "3"}));
    // With L1 deleted again, index 0 is the former second list, hence CD.
    QCOMPARE(namesOf(show.lists.at(0)), QStringLiteral("CD"));
    QCOMPARE(show.revealedRow, 1); // the redone move showed the moved memory
}

void TestShowCommands::stepNamesFollowTheLanguage()
{
    FakeShow show;
    show.lists = {rowsOf("A")};
    show.names = QStringList{"L1"};
    QUndoStack stack;
    stack.push(new showcmd::RenameListCommand(&show, 0, "L1", "L"));
    // Without a translator the names are the French ones.
    QCOMPARE(stack.undoText(), QStringLiteral("renommer la liste"));
    QCOMPARE(showcmd::stepName(showcmd::Step::PasteList), QStringLiteral("coller la liste"));
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/text/Dmx2Kalto_en")));
    QCoreApplication::installTranslator(&english);
    // A pushed command stores its text as a string, so installing a translator alone would leave
    // the earlier step in French. stepName needs no such refresh, since it looks the name up at
    // each call.
    showcmd::retranslateSteps(&stack);
    QCOMPARE(stack.undoText(), QStringLiteral("rename list"));
    QCOMPARE(showcmd::stepName(showcmd::Step::PasteList), QStringLiteral("paste list"));
    QCoreApplication::removeTranslator(&english);
}

int main(int argc, char *argv[])
{
    // Registers the compiled-in resources; the English translation is loaded from one of them by
    // its ":/" path.
    Q_INIT_RESOURCE(resources);
    QCoreApplication app(argc, argv);
    TestShowCommands test;
    // The result is the number of failed tests, so the process exits with 0 only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_showcommands.moc"
