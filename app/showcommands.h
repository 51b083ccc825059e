#pragma once

// The undoable steps of show editing. Every change of the show's content is one of these commands on the main
// window's undo stack; the stack's clean state is the show's modified flag.

#include "showdocument.h"

#include <QJsonObject>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class QUndoStack;

namespace showcmd {

// The history keeps this many steps; older ones are forgotten (a show edited for hours keeps a flat memory).
constexpr int kUndoLimit = 500;

// What a step did, named in the Edit menu ("Annuler : coller la liste").
enum class Step {
    NewMemory,
    RecordMemory,
    DeleteMemory,
    SortAscending,
    SortDescending,
    MoveUp,
    MoveDown,
    InsertRow,
    PasteMemory,
    PasteList,
    DropMemories,
    MoveMemories,
    DropList,
    RenameMemory,
    ChangeDuration,
    EditMemory,
    NewList,
    DeleteList,
    RenameList,
};

// The step's name in the current language.
QString stepName(Step step);

// What the commands act on: the show document as the main window holds it (the shown list in the memory table,
// the others in the lists array). Every call that names a list first makes that list the one shown.
class ShowEditor
{
public:
    virtual ~ShowEditor();

    // Rows [first, first + count) of list `list` are replaced by `rows`.
    virtual void replaceMemories(int list, int first, int count, const QVector<showdoc::MemoryRow> &rows) = 0;
    // List `list` and its memory `row` become current and visible: the panel recalls the memory (a row past the
    // end means the last one; an empty list recalls nothing).
    virtual void revealMemory(int list, int row) = 0;
    virtual void setListName(int list, const QString &name) = 0;
    // Puts `content` (a list object) at `index` and shows it.
    virtual void insertList(int index, const QJsonObject &content) = 0;
    // Removes list `index` and shows list `shown` of what remains.
    virtual void removeList(int index, int shown) = 0;
};

// A step of the show: its name follows the language of the menus.
class ShowCommand : public QUndoCommand
{
public:
    ShowCommand(ShowEditor *editor, Step step);
    Step step() const { return m_step; }
    void retranslate();

protected:
    ShowEditor *m_editor;

private:
    Step m_step;
};

// Memories of one list changed: rows [first, first + before.size()) became `after`. Only the rows that differ are
// kept, so a step costs what it changed, not the whole list.
class MemoriesCommand : public ShowCommand
{
public:
    // The step that turns `before` (the list's whole rows) into `after`; null when they are equal. `focus` is the
    // row shown after the step is done again (-1: the first changed row). An edit already on screen (`done`) is
    // not applied a second time when the command is pushed.
    static MemoriesCommand *fromRows(ShowEditor *editor, Step step, int list,
                                     const QVector<showdoc::MemoryRow> &before,
                                     const QVector<showdoc::MemoryRow> &after, int focus, bool done);

    void undo() override;
    void redo() override;

    int list() const { return m_list; }
    int first() const { return m_first; }
    const QVector<showdoc::MemoryRow> &rowsBefore() const { return m_before; }
    const QVector<showdoc::MemoryRow> &rowsAfter() const { return m_after; }

private:
    MemoriesCommand(ShowEditor *editor, Step step, int list, int first, QVector<showdoc::MemoryRow> before,
                    QVector<showdoc::MemoryRow> after, int focus, bool done);

    int m_list;
    int m_first;
    QVector<showdoc::MemoryRow> m_before;
    QVector<showdoc::MemoryRow> m_after;
    int m_focus;
    bool m_skipRedo;
};

class RenameListCommand : public ShowCommand
{
public:
    RenameListCommand(ShowEditor *editor, int list, const QString &before, const QString &after);
    void undo() override;
    void redo() override;

private:
    int m_list;
    QString m_before;
    QString m_after;
};

// A list added at `index` (redo) or removed from there (undo); with `removal` the other way round.
class ListCommand : public ShowCommand
{
public:
    // `content` is the list object; `shownOtherwise` the list shown while it is not in the show.
    ListCommand(ShowEditor *editor, Step step, bool removal, int index, const QJsonObject &content,
                int shownOtherwise);
    void undo() override;
    void redo() override;

private:
    void add();
    void remove();

    bool m_removal;
    int m_index;
    QJsonObject m_content;
    int m_shownOtherwise;
};

// The names of every step on `stack` in the current language (after a language switch).
void retranslateSteps(QUndoStack *stack);

} // namespace showcmd
