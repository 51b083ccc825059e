/*
 * Turns edits of the show into undo steps that replay a change forwards or backwards through a
 * ShowEditor. A command stores row or list positions and copies of the content, so these only fit
 * the document if steps are undone and redone in stack order. QUndoStack calls redo() as soon as a
 * command is pushed, so the push applies the step, except for a memory edit built with `done`. The
 * commands do not own the editor, which must outlive their use.
 */
#include "showcommands.h"

#include <QCoreApplication>
#include <QUndoStack>

namespace showcmd {

namespace {

// The step names, translated in the "ShowCommands" context; in the order of `Step`.
const char *const kStepNames[] = {
    QT_TRANSLATE_NOOP("ShowCommands", "nouvelle mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "enregistrer la mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "effacer la mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "trier A->Z"),
    QT_TRANSLATE_NOOP("ShowCommands", "trier Z->A"),
    QT_TRANSLATE_NOOP("ShowCommands", "monter la mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "descendre la mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "insérer une ligne"),
    QT_TRANSLATE_NOOP("ShowCommands", "coller la mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "coller la liste"),
    QT_TRANSLATE_NOOP("ShowCommands", "déposer les mémoires"),
    QT_TRANSLATE_NOOP("ShowCommands", "déplacer les mémoires"),
    QT_TRANSLATE_NOOP("ShowCommands", "déposer la liste"),
    QT_TRANSLATE_NOOP("ShowCommands", "renommer la mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "changer la durée"),
    QT_TRANSLATE_NOOP("ShowCommands", "modifier la mémoire"),
    QT_TRANSLATE_NOOP("ShowCommands", "nouvelle liste"),
    QT_TRANSLATE_NOOP("ShowCommands", "effacer la liste"),
    QT_TRANSLATE_NOOP("ShowCommands", "renommer la liste"),
};
// Compares only the count, and relies on RenameList staying the last enumerator; two names in
// swapped order would still compile and mislabel both steps.
static_assert(sizeof(kStepNames) / sizeof(kStepNames[0]) == int(Step::RenameList) + 1, "one name per step");

// Compares the texts as they stand: "1, 2" and "1,2" differ here although they read as the same
// channel values.
bool sameRow(const showdoc::MemoryRow &a, const showdoc::MemoryRow &b)
{
    return a.nom == b.nom && a.tps == b.tps && a.dmx == b.dmx;
}

} // namespace

QString stepName(Step step)
{
    return QCoreApplication::translate("ShowCommands", kStepNames[int(step)]);
}

ShowEditor::~ShowEditor() = default;

ShowCommand::ShowCommand(ShowEditor *editor, Step step)
    : m_editor(editor)
    , m_step(step)
{
    retranslate();
}

void ShowCommand::retranslate()
{
    setText(stepName(m_step));
}

// Visits top-level commands only; one that is not a ShowCommand fails the cast and keeps its text.
void retranslateSteps(QUndoStack *stack)
{
    // The stack hands its commands out read-only; their names are not part of its state.
    for (int i = 0; i < stack->count(); ++i) {
        if (auto *command = dynamic_cast<const ShowCommand *>(stack->command(i)))
            const_cast<ShowCommand *>(command)->retranslate();
    }
}

// ---- Memories -----------------------------------------------------------------------------------------------

MemoriesCommand *MemoriesCommand::fromRows(ShowEditor *editor, Step step, int list,
                                           const QVector<showdoc::MemoryRow> &before,
                                           const QVector<showdoc::MemoryRow> &after, int focus, bool done)
{
    // Trims the equal rows at both ends. From A,B,C to A,X,C, head is 1 and tail is 1, so the step
    // keeps B and X at row 1.
    int head = 0;
    const int shorter = qMin(before.size(), after.size());
    while (head < shorter && sameRow(before.at(head), after.at(head)))
        ++head;
    if (head == before.size() && head == after.size())
        return nullptr;
    int tail = 0;
    // The bound stops the tail from reusing rows the head already counted. From A,A to A, head is
    // 1 and no row is left for the tail: the step removes row 1. Without it the length for `after`
    // would be -1, which mid() takes as "to the end".
    while (tail < shorter - head
           && sameRow(before.at(before.size() - 1 - tail), after.at(after.size() - 1 - tail)))
        ++tail;
    return new MemoriesCommand(editor, step, list, head, before.mid(head, before.size() - head - tail),
                               after.mid(head, after.size() - head - tail), focus, done);
}

MemoriesCommand::MemoriesCommand(ShowEditor *editor, Step step, int list, int first,
                                 QVector<showdoc::MemoryRow> before, QVector<showdoc::MemoryRow> after, int focus,
                                 bool done)
    : ShowCommand(editor, step)
    , m_list(list)
    , m_first(first)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_focus(focus < 0 ? first : focus)
    , m_skipRedo(done)
{
}

void MemoriesCommand::undo()
{
    // The range holds m_after at this point, so its size is the count to replace. An inserted row
    // has an empty m_before and is simply taken out.
    m_editor->replaceMemories(m_list, m_first, m_after.size(), m_before);
    // m_focus counts rows of the list after the step, so it may name another row, or none, once
    // the step is undone.
    m_editor->revealMemory(m_list, m_first);
}

void MemoriesCommand::redo()
{
    // The push of an edit already on screen ends here. The flag is dropped at once, so a redo that
    // follows an undo does the work.
    if (m_skipRedo) {
        m_skipRedo = false;
        return;
    }
    m_editor->replaceMemories(m_list, m_first, m_before.size(), m_after);
    m_editor->revealMemory(m_list, m_focus);
}

// ---- Lists --------------------------------------------------------------------------------------------------

RenameListCommand::RenameListCommand(ShowEditor *editor, int list, const QString &before, const QString &after)
    : ShowCommand(editor, Step::RenameList)
    , m_list(list)
    , m_before(before)
    , m_after(after)
{
}

void RenameListCommand::undo()
{
    m_editor->setListName(m_list, m_before);
}

void RenameListCommand::redo()
{
    m_editor->setListName(m_list, m_after);
}

ListCommand::ListCommand(ShowEditor *editor, Step step, bool removal, int index, const QJsonObject &content,
                         int shownOtherwise)
    : ShowCommand(editor, step)
    , m_removal(removal)
    , m_index(index)
    , m_content(content)
    , m_shownOtherwise(shownOtherwise)
{
}

// m_content can stay as it was at construction: later edits of the list are undone before this
// step is, so the list matches it again when it is put back.
void ListCommand::add()
{
    m_editor->insertList(m_index, m_content);
}

// m_shownOtherwise is counted in the lists that remain, without the one removed here.
void ListCommand::remove()
{
    m_editor->removeList(m_index, m_shownOtherwise);
}

void ListCommand::undo()
{
    if (m_removal)
        add();
    else
        remove();
}

void ListCommand::redo()
{
    if (m_removal)
        remove();
    else
        add();
}

} // namespace showcmd
