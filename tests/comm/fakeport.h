/*
 * Replaces the device behind FtdiPort with memory. Apart from close, isOpen and description, each
 * operation appends an entry to a call log, then looks its name up in a failure table and returns
 * the status found there, FtOk by default. Written frames are kept only when the write succeeds,
 * and reads drain a queue the test fills beforehand. A scripted failure stays in force until the
 * test removes its entry.
 */
#pragma once

// A scripted interface for tests: records every call, fails the operations it is told to fail, and serves
// reads from a byte queue filled by the test.
#include "ftdiport.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>

class FakePort : public FtdiPort
{
    Q_OBJECT
public:
    QStringList calls;
    // Keys are the log names without arguments, such as "divisor" for setDivisor or "data" for
    // setDataCharacteristics.
    QHash<QString, int> failures; // operation name -> status to return
    unsigned devices = 1;
    QByteArray rx;                // bytes the next reads return
    QList<QByteArray> written;
    bool open_ = false;

    // Leaves failures, rx and the open state alone, so a test can drop the setup calls and carry
    // on.
    void clearLog() { calls.clear(); written.clear(); }

    int deviceCount(unsigned *count) override
    {
        calls << QStringLiteral("deviceCount");
        *count = devices;
        return status("deviceCount");
    }
    int open(int index) override
    {
        calls << QStringLiteral("open %1").arg(index);
        const int s = status("open");
        // A failed open also clears the flag left by an earlier successful one.
        open_ = s == FtOk;
        return s;
    }
    // Does not consult the failure table: an entry for "close" has no effect.
    int close() override
    {
        calls << QStringLiteral("close");
        open_ = false;
        return FtOk;
    }
    bool isOpen() const override { return open_; }
    int reset() override { return log("reset"); }
    int setDivisor(int d) override { return log("divisor", QStringLiteral(" %1").arg(d)); }
    int setDataCharacteristics(int w, int s, int p) override
    {
        return log("data", QStringLiteral(" %1 %2 %3").arg(w).arg(s).arg(p));
    }
    int setFlowControl(int f, int x, int y) override
    {
        return log("flow", QStringLiteral(" %1 %2 %3").arg(f).arg(x).arg(y));
    }
    int clrRts() override { return log("clrRts"); }
    // Only logged: bytes waiting in rx survive a purge, whatever the mask.
    int purge(int mask) override { return log("purge", QStringLiteral(" %1").arg(mask)); }
    int setTimeouts(int r, int w) override { return log("timeouts", QStringLiteral(" %1 %2").arg(r).arg(w)); }
    int setBreakOn() override { return log("breakOn"); }
    int setBreakOff() override { return log("breakOff"); }
    int write(const unsigned char *data, int length, int *w) override
    {
        const int s = log("write", QStringLiteral(" %1").arg(length));
        *w = s == FtOk ? length : 0;
        if (s == FtOk)
            written << QByteArray(reinterpret_cast<const char *>(data), length);
        return s;
    }
    int read(unsigned char *data, int length, int *got) override
    {
        const int s = log("read", QStringLiteral(" %1").arg(length));
        *got = 0;
        if (s != FtOk)
            return s;
        // Gives a short read when the queue holds less than asked: 10 wanted with 3 queued returns
        // 3, and an empty queue returns FtOk with 0 bytes.
        const int n = std::min(length, int(rx.size()));
        if (n > 0)
            std::memcpy(data, rx.constData(), size_t(n));
        rx.remove(0, n);
        *got = n;
        return FtOk;
    }
    QString description() const override { return QStringLiteral("fake"); }

private:
    int status(const char *op) const { return failures.value(QString::fromLatin1(op), FtOk); }
    int log(const char *op, const QString &args = QString())
    {
        // Logged before the status is looked up, so a failing call still shows. The arguments
        // bring their own leading space: the entry is "write 3", the key "write".
        calls << QString::fromLatin1(op) + args;
        return status(op);
    }
};
