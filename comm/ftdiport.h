#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Status codes of the port operations; 0 is success, as with the FTDI D2XX driver.
enum FtdiStatus : int {
    FtOk = 0,
    FtInvalidHandle = 1,
    FtDeviceNotFound = 2,
    FtDeviceNotOpened = 3,
    FtIoError = 4,
    FtOtherError = 18,
};

// Purge masks (same values as D2XX).
enum FtdiPurge : int {
    FtPurgeRx = 1,
    FtPurgeTx = 2,
};

// The USB DMX/RDM interface seen by the DMX output and the RDM transport: exactly the driver operations they
// use. An open port is "the handle"; a port that is not open fails every I/O call with a non-zero status.
class FtdiPort : public QObject
{
    Q_OBJECT
public:
    explicit FtdiPort(QObject *parent = nullptr) : QObject(parent) {}
    ~FtdiPort() override = default;

    virtual int deviceCount(unsigned *count) = 0;
    // Opening a port that is already open closes the old connection first.
    virtual int open(int index) = 0;
    virtual int close() = 0;
    virtual bool isOpen() const = 0;
    virtual int reset() = 0;
    virtual int setDivisor(int divisor) = 0;
    virtual int setDataCharacteristics(int wordLength, int stopBits, int parity) = 0;
    virtual int setFlowControl(int flowControl, int xon, int xoff) = 0;
    virtual int clrRts() = 0;
    virtual int purge(int mask) = 0;
    virtual int setTimeouts(int readTimeoutMs, int writeTimeoutMs) = 0;
    virtual int setBreakOn() = 0;
    virtual int setBreakOff() = 0;
    virtual int write(const unsigned char *data, int length, int *written) = 0;
    // Returns when `length` bytes arrived or the read timeout expired (FtOk with fewer bytes).
    virtual int read(unsigned char *data, int length, int *received) = 0;

    // Short human-readable name of the backend and device, for logs.
    virtual QString description() const = 0;
};

// A port without any device behind it ("dmxWidget": "none", or a refused setting).
class NullFtdiPort : public FtdiPort
{
    Q_OBJECT
public:
    using FtdiPort::FtdiPort;
    int deviceCount(unsigned *count) override;
    int open(int) override { return FtDeviceNotFound; }
    int close() override { return FtOk; }
    bool isOpen() const override { return false; }
    int reset() override { return FtInvalidHandle; }
    int setDivisor(int) override { return FtInvalidHandle; }
    int setDataCharacteristics(int, int, int) override { return FtInvalidHandle; }
    int setFlowControl(int, int, int) override { return FtInvalidHandle; }
    int clrRts() override { return FtInvalidHandle; }
    int purge(int) override { return FtInvalidHandle; }
    int setTimeouts(int, int) override { return FtInvalidHandle; }
    int setBreakOn() override { return FtInvalidHandle; }
    int setBreakOff() override { return FtInvalidHandle; }
    int write(const unsigned char *, int, int *written) override;
    int read(unsigned char *, int, int *received) override;
    QString description() const override { return QStringLiteral("none"); }
};

// Builds the port chosen by the "dmxWidget" setting: "ftdi" (also when empty), "tcp:HOST:PORT" (virtual DMX
// line, loopback hosts only) or "none". A refused or unknown value gives a port without device and, when
// `error` is given, a message saying why.
std::unique_ptr<FtdiPort> createFtdiPort(const QString &dmxWidget, QString *error = nullptr);

// True when the libftdi1 backend was compiled in.
bool ftdiBackendAvailable();
