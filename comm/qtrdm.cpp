/*
 * Runs blocking RDM exchanges over the port held in m_handle. The request calls fill the shared
 * m_request buffer, sendRequest stamps and writes it, and the answer lands in the equally shared
 * m_reply, which the rdm codec functions judge. Ordinary requests go through WriteRDM; discovery
 * reads and decodes its differently shaped answer itself. Each exchange overwrites m_reply, so
 * callers copy what they need before starting another.
 */
#include "qtrdm.h"

#include "ftdiport.h"
#include "waits.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {
void debugLine(const QString &text)
{
    qDebug().noquote() << text;
}
constexpr int kRdmReplyWaitMs = 150;
} // namespace

qtRdm::qtRdm(QObject *parent) : QObject(parent)
{
    // Writes the fields that stay the same for the object's life; later requests replace only the
    // destination, command, data, transaction number, length and checksum.
    rdm::initRequest(m_request);
    std::memset(m_reply, 0xFF, sizeof m_reply);
}

// A new handle starts with a clear failure flag; a null one still counts as down because lineDown
// also tests the pointer.
void qtRdm::setHandle(FtdiPort *handle)
{
    m_handle = handle;
    m_lineDown = false;
}

FtdiPort *qtRdm::handle() const
{
    return m_handle.data();
}

// Only ever sets the flag. A good read after a failed write therefore leaves it set until
// sendRequest clears it for the next exchange.
void qtRdm::noteLineStatus(int status)
{
    if (status == FtOk)
        return;
    m_lineDown = true;
    emit lineFailed();
}

// Transaction number, length and checksum, then purge, break and write. Returns the port's write status.
int qtRdm::sendRequest(int *written, bool dump)
{
    // The 8-bit counter wraps from 255 to 0 and advances even when there is no port.
    ++m_transaction;
    m_lineDown = false; // this exchange decides
    // Must come before the dump, so that the dump shows the final length and checksum.
    const int size = rdm::finishRequest(m_request, m_transaction);
    if (dump)
        DumpMessage();
    *written = 0;
    FtdiPort *port = m_handle.data();
    if (!port)
        return FtInvalidHandle;
    // Drops bytes left from an earlier exchange, which could otherwise be read as the answer to
    // this one.
    port->purge(FtPurgeRx);
    port->purge(FtPurgeTx);
    port->setBreakOn();
    port->setBreakOff();
    return port->write(m_request, size, written);
}

int qtRdm::WriteRDM()
{
    int written = 0;
    const int sent = sendRequest(&written);
    if (sent != FtOk) {
        debugLine(QStringLiteral("message cannot be sent"));
        noteLineStatus(sent);
    }
    debugLine(QStringLiteral("qtRdm::WriteRDM sent %1 bytes").arg(written));

    // Gives the responder time to answer before the port is read.
    glintrowSleepMs(kRdmReplyWaitMs);

    std::memset(m_reply, 0xFF, sizeof m_reply);
    m_replyLength = 0;
    // Fetched again after the wait: the QPointer reads null if the port object was destroyed in
    // the meantime.
    FtdiPort *port = m_handle.data();
    int status = FtInvalidHandle;
    int received = 0;
    if (port) {
        // The first byte is the break that precedes the responder's packet.
        unsigned char dropped = 0;
        int droppedCount = 0;
        port->read(&dropped, 1, &droppedCount);
        status = port->read(m_reply, rdm::kMaxReplyRead, &received);
    }
    noteLineStatus(status);
    if (status != FtOk) {
        debugLine(QStringLiteral("no OpenRDM widget found"));
        return rdm::ReplyNone;
    }
    received = std::clamp(received, 0, rdm::kMaxReplyRead);
    m_replyLength = received;
    debugLine(QStringLiteral("Received : %1").arg(received));
    // Covers silence and line noise alike; both give the same code as a port failure, and lineDown
    // tells them apart.
    if (received < 1 || m_reply[0] != rdm::kStartCode) {
        debugLine(QStringLiteral("no response"));
        return rdm::ReplyNone;
    }
    return rdm::checkReply(m_reply, received);
}

int qtRdm::GetParameter(quint64 uid, int pid, unsigned char *data)
{
    return GetParameterWithData(uid, pid, data, 0, nullptr);
}

// A return of 0 can mean a failed exchange or an ACK without data. Without requestData the length
// is ignored and the request carries no data.
int qtRdm::GetParameterWithData(quint64 uid, int pid, unsigned char *data, int length,
                                const unsigned char *requestData)
{
    rdm::setRequest(m_request, uid, rdm::GetCommand, quint16(pid), requestData, requestData ? length : 0);
    if (WriteRDM() != rdm::ReplyAck)
        return 0;
    const int pdl = std::min(rdm::replyPdl(m_reply), rdm::kMaxPdl);
    if (data && pdl > 0)
        std::memcpy(data, m_reply + rdm::kHeaderSize, size_t(pdl));
    return pdl;
}

int qtRdm::SetParameter(quint64 uid, int pid, int length, const unsigned char *data)
{
    rdm::setRequest(m_request, uid, rdm::SetCommand, quint16(pid), data, data ? length : 0);
    const int code = WriteRDM();
    debugLine(QStringLiteral("Return writeRDM : %1").arg(code));
    return code;
}

// An empty string can be a real empty label or a failure; replyCode separates the two.
QString qtRdm::GetDeviceLabel(quint64 uid, int *replyCode)
{
    rdm::setRequest(m_request, uid, rdm::GetCommand, rdm::PidDeviceLabel, nullptr, 0);
    const int code = WriteRDM();
    if (replyCode)
        *replyCode = code;
    if (code != rdm::ReplyAck)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(m_reply + rdm::kHeaderSize),
                               std::min(rdm::replyPdl(m_reply), rdm::kMaxPdl));
}

int qtRdm::GetDmxStartAddress(quint64 uid)
{
    rdm::setRequest(m_request, uid, rdm::GetCommand, rdm::PidDmxStartAddress, nullptr, 0);
    // An address takes two data bytes, high byte first: 0x01 0x05 gives 256 + 5 = 261.
    if (WriteRDM() != rdm::ReplyAck || rdm::replyPdl(m_reply) < 2)
        return 0;
    return (m_reply[rdm::kHeaderSize] << 8) | m_reply[rdm::kHeaderSize + 1];
}

// A muted responder stays silent in later DiscUniqueBranch calls, which lets the remaining ones be
// found.
int qtRdm::DiscMute(quint64 uid)
{
    rdm::setRequest(m_request, uid, rdm::DiscoveryCommand, rdm::PidDiscMute, nullptr, 0);
    return WriteRDM();
}

int qtRdm::DiscUnMute(quint64 uid)
{
    rdm::setRequest(m_request, uid, rdm::DiscoveryCommand, rdm::PidDiscUnMute, nullptr, 0);
    return WriteRDM();
}

int qtRdm::Identify(quint64 uid, bool on)
{
    const unsigned char value = on ? 1 : 0;
    rdm::setRequest(m_request, uid, rdm::SetCommand, rdm::PidIdentifyDevice, &value, 1);
    return WriteRDM();
}

int qtRdm::DiscUniqueBranch(quint64 lowerUid, quint64 upperUid, quint64 *uid)
{
    unsigned char bounds[12];
    rdm::putUid(bounds, lowerUid);
    rdm::putUid(bounds + 6, upperUid);
    // Broadcast, because the 12 data bytes choose who answers: the lower UID in bytes 0 to 5, the
    // upper in 6 to 11.
    rdm::setRequest(m_request, rdm::kBroadcastUid, rdm::DiscoveryCommand, rdm::PidDiscUniqueBranch, bounds, 12);
    int written = 0;
    const int sent = sendRequest(&written, true);
    if (sent != FtOk) {
        debugLine(QStringLiteral("Discovery msg was not sent"));
        noteLineStatus(sent);
    }

    // Discovery answers come without a break and without the 150 ms wait.
    std::memset(m_reply, 0xFF, sizeof m_reply);
    m_replyLength = 0;
    FtdiPort *port = m_handle.data();
    int received = 0;
    const int status = port ? port->read(m_reply, rdm::kDubReplyRead, &received) : int(FtInvalidHandle);
    noteLineStatus(status);
    if (status != FtOk)
        return rdm::ReplyNone;
    received = std::clamp(received, 0, rdm::kDubReplyRead);
    m_replyLength = received;
    if (received > 0)
        debugLine(QStringLiteral("recu %1").arg(received));

    // A separator found with a bad checksum typically means that several responders answered at
    // once, so the caller gets ReplyNotAck and *uid stays untouched.
    const rdm::DubDecode decoded = rdm::decodeDiscoveryResponse(m_reply, received);
    if (decoded.separator >= 0) {
        debugLine(QStringLiteral("Discovery Response received"));
        if (decoded.result != rdm::ReplyAck) {
            debugLine(QStringLiteral("CRC Err  Calc=%1    cs=%2").arg(decoded.computed).arg(decoded.received));
            return rdm::ReplyNotAck;
        }
        if (uid)
            *uid = decoded.uid;
        debugLine(QStringLiteral("Addr OK"));
        return rdm::ReplyAck;
    }
    if (decoded.result == rdm::ReplyNotAck)
        debugLine(QStringLiteral("No Header but ... continue"));
    return decoded.result;
}

void qtRdm::DumpMessage()
{
    debugLine(rdm::dumpRequest(m_request));
}
