/*
 * Walks the UID range with DISC_UNIQUE_BRANCH and hands out one responder per clean answer.
 * start() has to run first, since step() returns Idle until then, and run() merely repeats step(),
 * dropping each outcome other than Found. The three bounds persist between calls, so a step
 * resumes where the last one narrowed.
 */
#include "rdmdiscovery.h"

#include "qtrdm.h"

#include <QDebug>

void RdmDiscovery::resetRange()
{
    m_lower = kFullLower;
    m_upper = kFullUpper;
    m_middle = kFullMiddle;
}

void RdmDiscovery::start()
{
    m_rdm.DiscUnMute(rdm::kBroadcastUid);
    resetRange();
    m_rdm.DiscUnMute(rdm::kBroadcastUid);
    m_running = true;
}

RdmDiscovery::StepResult RdmDiscovery::step(quint64 *found)
{
    if (!m_running)
        return Idle;
    quint64 uid = 0;
    bool upperHalf = false;
    int r = m_rdm.DiscUniqueBranch(m_lower, m_middle, &uid);
    if (r == rdm::ReplyNone) {
        qDebug().noquote() << QStringLiteral("bas : Rien trouvé");
        upperHalf = true;
        r = m_rdm.DiscUniqueBranch(m_middle, m_upper, &uid);
        if (r == rdm::ReplyNone) {
            qDebug().noquote() << QStringLiteral("haut : Rien trouvé");
            m_running = false;
            return Finished;
        }
    }
    if (r == rdm::ReplyNotAck) {
        qDebug().noquote() << QStringLiteral("trouvé quelque chose");
        if (upperHalf)
            m_lower = m_middle;
        else
            m_upper = m_middle;
        // Both halves include m_middle, so no UID falls between them. A first collision in the
        // lower half leaves 0..0x7FFFFFFFFFFF with the middle at 0x3FFFFFFFFFFF.
        m_middle = (m_lower + m_upper) / 2;
        if (m_upper - m_lower <= 1) {
            m_running = false;
            return GaveUp;
        }
        return Narrowed;
    }
    if (found)
        *found = uid;
    m_rdm.DiscMute(uid);
    resetRange();
    return Found;
}

QList<quint64> RdmDiscovery::run(int maxSteps)
{
    QList<quint64> cards;
    for (int i = 0; i < maxSteps && m_running; ++i) {
        quint64 uid = 0;
        if (step(&uid) == Found)
            cards.append(uid);
    }
    return cards;
}
