/*
 * Declares the libftdi1 implementation of FtdiPort, which owns one library context and remembers
 * the line settings between calls.
 */
#pragma once

#include "ftdiport.h"

// Declared here only, so that users of this header do not need ftdi.h.
struct ftdi_context;

// Port backend for FTDI-based DMX/RDM interfaces on Linux through libftdi1.
class LibFtdiPort : public FtdiPort
{
    Q_OBJECT
public:
    explicit LibFtdiPort(QObject *parent = nullptr);
    ~LibFtdiPort() override;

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
    QString description() const override;

private:
    int check(int result, const char *call);
    // Sends word length, stop bits, parity and break as one setting; call it after changing any of
    // those members.
    int applyLineProperties();

    ftdi_context *m_ctx = nullptr;
    bool m_open = false;
    int m_wordLength = 8;
    int m_stopBits = 2;
    int m_parity = 0;
    bool m_break = false;
    // Limit for a whole read() call, not for a single USB transfer.
    int m_readTimeoutMs = 100;
};
