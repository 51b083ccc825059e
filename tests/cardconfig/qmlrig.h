// A QML configuration dialog shown offscreen on a virtual DMX line, with waits recorded instead of slept, scripted
// prompts and every log line collected; helpers to reach the panel's editors and to type into them as a user does.
#pragma once

#include "cardsimbus.h"
#include "cardsimport.h"
#include "dmxoutput.h"
#include "prompts.h"
#include "qmlconfig.h"
#include "qtrdm.h"
#include "waits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QStatusBar>
#include <QtTest>

namespace qmlrig {

constexpr quint64 kUid = 0x7A7000000042ULL;

inline QStringList &debugLines()
{
    static QStringList lines;
    return lines;
}
inline QStringList &warningLines()
{
    static QStringList lines;
    return lines;
}

inline void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    (type == QtDebugMsg || type == QtInfoMsg ? debugLines() : warningLines()) << message;
}

// Collects the log lines written while it lives.
struct LogCapture
{
    QtMessageHandler previous;
    LogCapture()
    {
        debugLines().clear();
        warningLines().clear();
        previous = qInstallMessageHandler(collect);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

inline QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

inline QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline QJsonArray ints(std::initializer_list<int> values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// The 20 bytes of a line test request.
inline QByteArray lineTestBytes(int line, int size, const QList<int> &sizes)
{
    QByteArray b(20, '\0');
    b[0] = char(line);
    b[2] = char(size & 0xFF);
    b[3] = char(size >> 8);
    for (int i = 0; i < sizes.size() && i < 8; ++i) {
        b[4 + 2 * i] = char(sizes[i] & 0xFF);
        b[5 + 2 * i] = char(sizes[i] >> 8);
    }
    return b;
}

struct Rig
{
    LogCapture log;
    QList<int> waits;
    ScopedGlintrowSleep sleep{[this](int ms) { waits << ms; }};
    CardSimBus bus;
    qtRdm rdm;
    DmxOutput out{std::make_unique<CardSimDirectPort>(&bus), &rdm};
    ScriptedPrompts prompts;
    QmlConfig dialog;

    // The form's width; `height` tall enough shows every editor of a record without scrolling, so clicks land
    // where a user's would.
    explicit Rig(int height = 1900)
    {
        QVERIFY(out.openDmxWidget());
        dialog.setRdm(&rdm);
        dialog.setPrompts(&prompts);
        dialog.setUid(kUid);
        dialog.resize(793, height);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QVERIFY(root());
    }

    void addCard(int model = 4, const QByteArray &json = QByteArray())
    {
        SimCard c;
        c.uid = kUid;
        c.model = model;
        c.version = 0x00030202;
        c.jsonConfig = json;
        bus.addCard(c);
    }
    SimCard card() const { return bus.card(kUid); }

    QQuickItem *root() { return dialog.rootItem(); }
    QQuickWidget *view() { return dialog.quickWidget(); }

    bool load(const QJsonObject &record) { return load(compact(record)); }
    bool load(const QByteArray &text)
    {
        const bool ok = dialog.loadConfig(text);
        settle();
        return ok;
    }
    // Lets destroyed editors go and the view lay itself out.
    void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QJsonObject record() { return parse(dialog.jsonConfig()); }
    QVariant prop(const char *name) { return root()->property(name); }

    QQuickItem *editor(const QString &file)
    {
        QVariant found;
        QMetaObject::invokeMethod(root(), "editorFor", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, file));
        return qobject_cast<QQuickItem *>(found.value<QObject *>());
    }
    // Editors of the current record in display order (visible or not).
    QStringList editorFiles()
    {
        QStringList files;
        const QVariantList list = prop("componentList").toList();
        for (const QVariant &entry : list)
            files << entry.toList().value(1).toString();
        return files;
    }
    QStringList visibleEditors()
    {
        QStringList files;
        for (const QString &file : editorFiles()) {
            if (editor(file)->isVisible())
                files << file;
        }
        return files;
    }

    static QQuickItem *child(QObject *parent, const QString &name)
    {
        if (!parent)
            return nullptr;
        return parent->findChild<QQuickItem *>(name);
    }
    QQuickItem *field(const QString &file, const QString &name) { return child(editor(file), name); }

    QPoint centreOf(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY2(QRect(QPoint(), view()->size()).contains(centreOf(item)), "item outside the view");
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, centreOf(item));
        settle();
    }
    // Gives the field keyboard focus (its text selected), then types.
    void type(QQuickItem *item, const QString &text)
    {
        QVERIFY(item);
        view()->setFocus();
        item->forceActiveFocus();
        QVERIFY(item->hasActiveFocus());
        QMetaObject::invokeMethod(item, "selectAll");
        QTest::keyClicks(view(), text);
        settle();
    }
    // Enter finishes an edit, as does leaving the field.
    void finish(QQuickItem *item)
    {
        QVERIFY(item);
        QVERIFY(item->hasActiveFocus());
        QTest::keyClick(view(), Qt::Key_Return);
        settle();
    }
    static QString text(QQuickItem *item) { return item ? item->property("text").toString() : QStringLiteral("<none>"); }

    // The warnings the QML engine wrote (binding loops, undefined properties, missing files...).
    static QStringList qmlWarnings()
    {
        QStringList found;
        for (const QString &w : warningLines()) {
            if (w.contains(QLatin1String("qrc:/")) || w.contains(QLatin1String("QML"))
                || w.contains(QLatin1String("Error")))
                found << w;
        }
        return found;
    }
    static bool logged(const QString &text)
    {
        for (const QString &line : debugLines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
};

} // namespace qmlrig
