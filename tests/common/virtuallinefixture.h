// What the window tests on the card line share: a fresh working folder, scripted prompts, protocol waits skipped,
// and the simulated cards of a cards file served on an in-process virtual line (loopback). A test class derives
// from it beside QObject, calls startLine() in init() and stopLine() in cleanup().
#pragma once

#include "cardsimbus.h"
#include "cardsimline.h"
#include "prompts.h"
#include "waits.h"
#include "workingfolder.h"

#include <QString>

#include <memory>

class MainWindow;

class VirtualLineFixture
{
protected:
    bool startLine(const QString &cardsFile)
    {
        m_dir = std::make_unique<WorkingFolder>();
        if (!m_dir->isValid())
            return false;
        m_prompts = ScriptedPrompts();
        m_noWaits = std::make_unique<ScopedGlintrowSleep>([](int) {});
        m_bus = std::make_unique<CardSimBus>();
        if (!m_bus->loadCardsFile(cardsFile))
            return false;
        m_line = std::make_unique<CardSimThread>(m_bus.get());
        return m_line->start();
    }

    void stopLine()
    {
        m_window = nullptr;
        m_line.reset();
        m_bus.reset();
        m_noWaits.reset();
        m_dir.reset();
    }

    // The "dmxWidget" setting that opens the virtual line.
    QString lineSetting() const { return QStringLiteral("tcp:127.0.0.1:%1").arg(m_line->port()); }

    std::unique_ptr<WorkingFolder> m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<ScopedGlintrowSleep> m_noWaits;
    std::unique_ptr<CardSimBus> m_bus;
    std::unique_ptr<CardSimThread> m_line;
    MainWindow *m_window = nullptr;
};
