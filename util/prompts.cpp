/*
 * Asks the user for messages, decisions, file names, values and menu choices, either through real
 * Qt dialogs or from answers prepared in advance. QtPrompts blocks in a modal dialog and passes
 * its result back. ScriptedPrompts shows nothing: it records each call in m_calls, then takes the
 * next answer from the queue for that kind of question, so answers must be queued in the order the
 * questions come. An empty queue counts as a cancelled dialog.
 */
#include "prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

Prompts::~Prompts() = default;

// Answers as if the menu had been closed without a choice, with the same -1 the other versions
// use.
int Prompts::menuChoice(QWidget *, const QPoint &, const QStringList &)
{
    return -1;
}

// Answers as if cancelled: ok becomes false and the starting value comes back unchanged.
int Prompts::intInput(QWidget *, const QString &, const QString &, int value, int, int, int, bool *ok)
{
    if (ok)
        *ok = false;
    return value;
}

void QtPrompts::message(QWidget *parent, const QString &text, const QString &title, QMessageBox::Icon icon)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QMessageBox::StandardButton QtPrompts::ask(QWidget *parent, const QString &text, const QString &informativeText,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    // Built step by step because the static QMessageBox functions take no informative text.
    QMessageBox box(parent);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString QtPrompts::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // An empty string means the user cancelled.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtPrompts::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtPrompts::textInput(QWidget *parent, const QString &title, const QString &label, const QString &text,
                             bool *ok)
{
    // On cancel Qt returns a null string, not the text passed in, so callers must look at ok to
    // tell that from an empty entry.
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

int QtPrompts::intInput(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                        int step, bool *ok)
{
    return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

int QtPrompts::menuChoice(QWidget *parent, const QPoint &globalPos, const QStringList &entries)
{
    QMenu menu(parent);
    QList<QAction *> actions;
    for (const QString &entry : entries)
        actions.append(menu.addAction(entry));
    // exec() returns null when the menu is closed without a choice; null is not in the list, so
    // indexOf gives -1. Searching by action rather than by text keeps entries with equal text
    // apart.
    return actions.indexOf(menu.exec(globalPos));
}

// Returns the main text of each recorded call of this kind, in call order: the caption for file
// dialogs, the title for inputs, the joined entries for menus.
QStringList ScriptedPrompts::texts(Kind kind) const
{
    QStringList result;
    for (const Call &call : m_calls) {
        if (call.kind == kind)
            result.append(call.text);
    }
    return result;
}

void ScriptedPrompts::message(QWidget *, const QString &text, const QString &, QMessageBox::Icon)
{
    m_calls.append({Kind::Message, text, QString()});
}

QMessageBox::StandardButton ScriptedPrompts::ask(QWidget *, const QString &text, const QString &informativeText,
                                                 QMessageBox::StandardButtons, QMessageBox::StandardButton)
{
    m_calls.append({Kind::Ask, text, informativeText});
    // The fallback is Cancel even if the caller did not offer that button.
    return m_asks.isEmpty() ? QMessageBox::Cancel : m_asks.takeFirst();
}

QString ScriptedPrompts::openFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter)
{
    m_calls.append({Kind::OpenFile, caption, filter, dir});
    return m_openFiles.isEmpty() ? QString() : m_openFiles.takeFirst();
}

QString ScriptedPrompts::saveFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter)
{
    m_calls.append({Kind::SaveFile, caption, filter, dir});
    return m_saveFiles.isEmpty() ? QString() : m_saveFiles.takeFirst();
}

QString ScriptedPrompts::textInput(QWidget *, const QString &title, const QString &label, const QString &text,
                                   bool *ok)
{
    m_calls.append({Kind::TextInput, title, label, text});
    // Read before takeFirst() empties the queue, since both ok and the return value depend on it.
    // Without an answer the starting text comes back with ok false.
    const bool answered = !m_texts.isEmpty();
    if (ok)
        *ok = answered;
    return answered ? m_texts.takeFirst() : text;
}

int ScriptedPrompts::intInput(QWidget *, const QString &title, const QString &label, int value, int min, int max,
                              int, bool *ok)
{
    // The starting value is recorded, not the answer. With a range of 1 to 10, a queued 50 is
    // returned as 10.
    m_calls.append({Kind::IntInput, title, label, QString::number(value)});
    const bool answered = !m_ints.isEmpty();
    if (ok)
        *ok = answered;
    // Like the real dialog, the answer never leaves the range.
    return answered ? qBound(min, m_ints.takeFirst(), max) : value;
}

int ScriptedPrompts::menuChoice(QWidget *, const QPoint &, const QStringList &entries)
{
    m_calls.append({Kind::Menu, entries.join(QLatin1Char('|')), QString()});
    // The queued choice is used up even when it does not fit: with three entries, 3 is taken from
    // the queue and returned as -1.
    const int choice = m_menuChoices.isEmpty() ? -1 : m_menuChoices.takeFirst();
    return choice >= 0 && choice < entries.size() ? choice : -1;
}
