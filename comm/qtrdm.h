#pragma once

#include "rdmcodec.h"

#include <QObject>
#include <QPointer>
#include <QString>

class FtdiPort;

// RDM transport over the USB DMX/RDM interface: one blocking request/reply exchange at a time. The interface
// handle comes from the DMX output when it opens the interface (DmxOutput::openDmxWidget calls setHandle);
// with no handle or a stale one every exchange ends with reply code 0.
class qtRdm : public QObject
{
    Q_OBJECT
public:
    explicit qtRdm(QObject *parent = nullptr);

    void setHandle(FtdiPort *handle);
    FtdiPort *handle() const;

    // Sends the request in the buffer and reads the reply; returns a reply code (0, 1, 2).
    int WriteRDM();

    // GET with no data; copies the reply's parameter data to `data` (room for rdm::kMaxPdl bytes) and returns
    // its size, 0 unless the reply is an ACK.
    int GetParameter(quint64 uid, int pid, unsigned char *data);
    int GetParameterWithData(quint64 uid, int pid, unsigned char *data, int length, const unsigned char *requestData);
    int SetParameter(quint64 uid, int pid, int length, const unsigned char *data);
    QString GetDeviceLabel(quint64 uid, int *replyCode = nullptr);
    int GetDmxStartAddress(quint64 uid);
    int DiscMute(quint64 uid);
    int DiscUnMute(quint64 uid);
    int Identify(quint64 uid, bool on);
    // 0: nothing answered, 1: something answered but no clean UID, 2: one clean answer, placed in *uid.
    int DiscUniqueBranch(quint64 lowerUid, quint64 upperUid, quint64 *uid);
    void DumpMessage();

    // The line itself failed: no interface, or the port refused the last exchange's write or read (as opposed to
    // a card that did not answer).
    bool lineDown() const { return m_lineDown || m_handle.isNull(); }

    quint8 transactionNumber() const { return m_transaction; }
    const unsigned char *requestBuffer() const { return m_request; }
    const unsigned char *replyBuffer() const { return m_reply; }
    int replyLength() const { return m_replyLength; } // bytes of the last reply read

signals:
    // A write or read on the port failed (each time): the DMX output forgets the interface, as after a failed
    // frame write, and its retry step reopens it.
    void lineFailed();

private:
    int sendRequest(int *written, bool dump = false);
    void noteLineStatus(int status);

    QPointer<FtdiPort> m_handle;
    unsigned char m_request[rdm::kBufferSize];
    unsigned char m_reply[rdm::kBufferSize];
    quint8 m_transaction = 0;
    int m_replyLength = 0;
    bool m_lineDown = false;
};
