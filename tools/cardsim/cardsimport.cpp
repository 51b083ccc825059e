/*
 * Answers FTDI-style calls from memory: each write passes one packet to the bus and appends its
 * answer to a receive buffer, which read then empties. Nothing waits and no thread is involved, so
 * an answer is ready as soon as write returns.
 */
#include "cardsimport.h"

#include "cardsimbus.h"

#include <algorithm>
#include <cstring>

CardSimDirectPort::CardSimDirectPort(CardSimBus *bus, QObject *parent) : FtdiPort(parent), m_bus(bus) {}

void CardSimDirectPort::setPlugged(bool plugged)
{
    m_plugged = plugged;
    if (!plugged)
        m_rx.clear();
}

// A closed port is reported before an unplugged one. Unplugging leaves the port open, so after
// plugging in again calls succeed without a new open, though the buffered answers are gone.
int CardSimDirectPort::ready() const
{
    if (!m_open)
        return FtInvalidHandle;
    return m_plugged ? FtOk : FtIoError;
}

int CardSimDirectPort::deviceCount(unsigned *count)
{
    if (!count)
        return FtInvalidHandle;
    *count = m_plugged ? 1 : 0;
    return FtOk;
}

int CardSimDirectPort::open(int index)
{
    // Opening an open port closes it first, which also raises the close count.
    if (m_open)
        close();
    if (!m_plugged || index != 0)
        return FtDeviceNotFound;
    m_open = true;
    ++m_openCount;
    m_rx.clear();
    return FtOk;
}

int CardSimDirectPort::close()
{
    if (m_open)
        ++m_closeCount;
    m_open = false;
    return FtOk;
}

int CardSimDirectPort::reset()
{
    return ready();
}

int CardSimDirectPort::setDivisor(int divisor)
{
    // Stored even when the port is closed or unplugged; only the return value tells.
    m_divisor = divisor;
    return ready();
}

int CardSimDirectPort::setDataCharacteristics(int, int, int)
{
    return ready();
}

int CardSimDirectPort::setFlowControl(int, int, int)
{
    return ready();
}

int CardSimDirectPort::clrRts()
{
    return ready();
}

int CardSimDirectPort::purge(int mask)
{
    if (ready() == FtOk && (mask & FtPurgeRx))
        m_rx.clear();
    return ready();
}

int CardSimDirectPort::setTimeouts(int readTimeoutMs, int)
{
    m_readTimeout = readTimeoutMs;
    return ready();
}

int CardSimDirectPort::setBreakOn()
{
    if (ready() == FtOk)
        ++m_breaks;
    return ready();
}

int CardSimDirectPort::setBreakOff()
{
    return ready();
}

int CardSimDirectPort::write(const unsigned char *data, int length, int *written)
{
    if (written)
        *written = 0;
    if (ready() != FtOk)
        return ready();
    if (!data || length < 0)
        return FtInvalidHandle;
    m_rx += m_bus->handlePacket(QByteArray(reinterpret_cast<const char *>(data), length));
    if (written)
        *written = length;
    return FtOk;
}

int CardSimDirectPort::read(unsigned char *data, int length, int *received)
{
    if (received)
        *received = 0;
    if (ready() != FtOk)
        return ready();
    if (!data || length < 0)
        return FtInvalidHandle;
    // Returns what is there at once, whatever the timeout: asking for 10 bytes with 4 buffered
    // gives 4, and an empty buffer gives 0 with FtOk.
    const int n = std::min(length, int(m_rx.size()));
    if (n > 0)
        std::memcpy(data, m_rx.constData(), size_t(n));
    m_rx.remove(0, n);
    if (received)
        *received = n;
    return FtOk;
}
