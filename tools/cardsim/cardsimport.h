#pragma once

#include "ftdiport.h"

#include <QByteArray>

class CardSimBus;

// An interface wired straight to a simulated line, in the same thread: every write is answered at once.
// For tests that exercise the DMX output, the RDM transport and discovery without sockets.
class CardSimDirectPort : public FtdiPort
{
    Q_OBJECT
public:
    explicit CardSimDirectPort(CardSimBus *bus, QObject *parent = nullptr);

    // Plugs or unplugs the interface: unplugged, the device count is 0 and I/O fails.
    void setPlugged(bool plugged);
    int openCount() const { return m_openCount; }
    int closeCount() const { return m_closeCount; }
    int breakCount() const { return m_breaks; }

    int deviceCount(unsigned *count) override;
    int open(int index) override;
    int close() override;
    bool isOpen() const override { return m_open; }
    int reset() override;
    int setDivisor(int divisor) override;
    int setDataCharacteristics(int wordLength, int stopBits, int parity) override;
    int setFlowControl(int flowControl, int xon, int xoff) override;
    int clrRts() override;
    int purge(int mask) override;
    int setTimeouts(int readTimeoutMs, int writeTimeoutMs) override;
    int setBreakOn() override;
    int setBreakOff() override;
    int write(const unsigned char *data, int length, int *written) override;
    int read(unsigned char *data, int length, int *received) override;
    QString description() const override { return QStringLiteral("in-process card simulator"); }

    int divisor() const { return m_divisor; }
    int readTimeout() const { return m_readTimeout; }

private:
    int ready() const;

    CardSimBus *m_bus;
    bool m_plugged = true;
    bool m_open = false;
    QByteArray m_rx;
    int m_openCount = 0;
    int m_closeCount = 0;
    int m_breaks = 0;
    int m_divisor = 0;
    int m_readTimeout = 0;
};
