#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QList>
#include <QPoint>

class QWidget;

// Every modal interaction of the program (message boxes, file dialogs, input dialogs, questions) goes through
// this interface. The main window owns one; the Qt implementation is the default, tests script the answers.
class Prompts
{
public:
    virtual ~Prompts();

    // A message box with one OK button; returns once it is closed.
    virtual void message(QWidget *parent, const QString &text, const QString &title = QString(),
                         QMessageBox::Icon icon = QMessageBox::NoIcon) = 0;
    // A message box with the given buttons; returns the button chosen.
    virtual QMessageBox::StandardButton ask(QWidget *parent, const QString &text, const QString &informativeText,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    // A one-line text input; *ok is false when cancelled.
    virtual QString textInput(QWidget *parent, const QString &title, const QString &label, const QString &text,
                              bool *ok) = 0;
    // An integer input limited to min..max; *ok is false when cancelled.
    virtual int intInput(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                         int step, bool *ok);
    // A pop-up menu at a screen position; returns the index of the chosen entry, -1 when closed without choice.
    // Implementations that cannot show one close it at once.
    virtual int menuChoice(QWidget *parent, const QPoint &globalPos, const QStringList &entries);
};

// The real dialogs.
class QtPrompts : public Prompts
{
public:
    void message(QWidget *parent, const QString &text, const QString &title, QMessageBox::Icon icon) override;
    QMessageBox::StandardButton ask(QWidget *parent, const QString &text, const QString &informativeText,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString textInput(QWidget *parent, const QString &title, const QString &label, const QString &text,
                      bool *ok) override;
    int intInput(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                 int step, bool *ok) override;
    int menuChoice(QWidget *parent, const QPoint &globalPos, const QStringList &entries) override;
};

// Answers given in advance, for tests: every call is recorded, and each question takes the next queued answer
// of its kind. An unscripted question gets the cancelling answer (Cancel, empty file name, cancelled input).
class ScriptedPrompts : public Prompts
{
public:
    enum class Kind { Message, Ask, OpenFile, SaveFile, TextInput, Menu, IntInput };
    struct Call
    {
        Kind kind;
        QString text;      // message or question text, file dialog or input caption, menu entries joined by "|"
        QString detail;    // informative text, file filter or input label
        QString extra{};   // the text an input proposes; the folder a file dialog starts in
    };

    void queueAsk(QMessageBox::StandardButton answer) { m_asks.append(answer); }
    void queueOpenFile(const QString &name) { m_openFiles.append(name); }
    void queueSaveFile(const QString &name) { m_saveFiles.append(name); }
    void queueTextInput(const QString &text) { m_texts.append(text); }
    void queueIntInput(int value) { m_ints.append(value); }
    // -1 closes the menu without a choice.
    void queueMenuChoice(int index) { m_menuChoices.append(index); }

    const QList<Call> &calls() const { return m_calls; }
    QStringList texts(Kind kind) const;
    void clearCalls() { m_calls.clear(); }

    void message(QWidget *parent, const QString &text, const QString &title, QMessageBox::Icon icon) override;
    QMessageBox::StandardButton ask(QWidget *parent, const QString &text, const QString &informativeText,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString textInput(QWidget *parent, const QString &title, const QString &label, const QString &text,
                      bool *ok) override;
    int intInput(QWidget *parent, const QString &title, const QString &label, int value, int min, int max,
                 int step, bool *ok) override;
    int menuChoice(QWidget *parent, const QPoint &globalPos, const QStringList &entries) override;

private:
    QList<Call> m_calls;
    QList<QMessageBox::StandardButton> m_asks;
    QStringList m_openFiles;
    QStringList m_saveFiles;
    QStringList m_texts;
    QList<int> m_menuChoices;
    QList<int> m_ints;
};
