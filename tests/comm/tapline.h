#pragma once

// An interface wired to in-process virtual cards that records every RDM request and lets a test replace the line's
// answer to any of them (a NACK on one page, a truncated reply, garbage during discovery...).
#include "cardsimbus.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "waits.h"

#include <QByteArray>
#include <QList>
#include <QtTest>

#include <functional>
#include <memory>

class TapPort : public FtdiPort
{
public:
    // Returns true and fills *answer to replace what the cards would answer (an empty answer: silence).
    using Intercept = std::function<bool(const rdm::Message &request, QByteArray *answer)>;

    explicit TapPort(CardSimBus *bus) : m_bus(bus) {}

    QList<rdm::Message> requests; // every RDM request, in order (DMX frames are not kept)
    Intercept intercept;
    int writesBeforeDeath = -1;   // >= 0: writes that still go through before the line dies (unplugged)

    int deviceCount(unsigned *count) override
    {
        *count = 1;
        return FtOk;
    }
    int open(int) override
    {
        m_open = true;
        return FtOk;
    }
    int close() override
    {
        m_open = false;
        return FtOk;
    }
    bool isOpen() const override { return m_open; }
    int reset() override { return FtOk; }
    int setDivisor(int) override { return FtOk; }
    int setDataCharacteristics(int, int, int) override { return FtOk; }
    int setFlowControl(int, int, int) override { return FtOk; }
    int clrRts() override { return FtOk; }
    int purge(int mask) override
    {
        if (mask & FtPurgeRx)
            m_rx.clear();
        return FtOk;
    }
    int setTimeouts(int, int) override { return FtOk; }
    int setBreakOn() override { return FtOk; }
    int setBreakOff() override { return FtOk; }
    int write(const unsigned char *data, int length, int *written) override
    {
        const QByteArray packet(reinterpret_cast<const char *>(data), length);
        *written = 0;
        if (writesBeforeDeath == 0)
            return FtIoError;
        if (writesBeforeDeath > 0)
            --writesBeforeDeath;
        *written = length;
        rdm::Message request;
        const bool isRdm = rdm::parseMessage(data, length, &request);
        if (isRdm)
            requests.append(request);
        QByteArray answer;
        if (isRdm && intercept && intercept(request, &answer)) {
            m_rx += answer;
            return FtOk;
        }
        m_rx += m_bus->handlePacket(packet);
        return FtOk;
    }
    int read(unsigned char *data, int length, int *received) override
    {
        const int n = std::min(length, int(m_rx.size()));
        std::copy_n(m_rx.constData(), n, data);
        m_rx.remove(0, n);
        *received = n;
        return FtOk;
    }
    QString description() const override { return QStringLiteral("tap"); }

    // The requests with this PID, in order.
    QList<rdm::Message> withPid(int pid) const
    {
        QList<rdm::Message> out;
        for (const rdm::Message &m : requests)
            if (m.pid == pid)
                out.append(m);
        return out;
    }

private:
    CardSimBus *m_bus;
    bool m_open = false;
    QByteArray m_rx;
};

// A reply as a card puts it on the line (the break byte first), to a request.
inline QByteArray cardReply(const rdm::Message &request, quint64 from, int responseType, const QByteArray &data)
{
    rdm::Message m;
    m.destination = request.source;
    m.source = from;
    m.transaction = request.transaction;
    m.portOrResponseType = quint8(responseType);
    m.commandClass = quint8(request.commandClass + 1);
    m.pid = request.pid;
    m.data = data;
    return QByteArray(1, '\0') + rdm::buildMessage(m);
}

inline QByteArray nackReply(const rdm::Message &request)
{
    return cardReply(request, request.destination, rdm::ResponseNackReason, QByteArray(2, '\0'));
}

// The virtual cards, the transport over the tap, and every protocol wait recorded instead of slept.
struct TapLine
{
    CardSimBus bus;
    qtRdm rdm;
    TapPort *port = nullptr;
    std::unique_ptr<DmxOutput> out;
    QList<int> waits;
    ScopedGlintrowSleep sleeps{[this](int ms) { waits.append(ms); }};

    TapLine()
    {
        auto tap = std::make_unique<TapPort>(&bus);
        port = tap.get();
        out = std::make_unique<DmxOutput>(std::move(tap), &rdm);
        out->openDmxWidget();
    }
};

inline SimCard simCard(quint64 uid, int model, const QString &version, int address = 1)
{
    SimCard c;
    c.uid = uid;
    c.model = model;
    parseVersion(version, &c.version);
    c.dmxAddress = address;
    c.label = QStringLiteral("Carte %1").arg(uid, 0, 16);
    c.record = buildCardRecord(c, QJsonObject());
    return c;
}
