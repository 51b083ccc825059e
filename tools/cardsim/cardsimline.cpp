/*
 * Serves a CardSimBus over TCP as a virtual line: the bytes of the one connected client are cut
 * into messages, data messages go through the bus, and the answers are sent back. CardSimThread
 * runs that server in a thread of its own and reaches it through blocking queued calls, so the
 * sockets are used only there. CardSimControl works on the same bus with text commands that
 * silence, revive or remove cards. None of the classes deletes the bus, so it must outlive them.
 */
#include "cardsimline.h"

#include "cardsimbus.h"
#include "virtuallineport.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

// True means a message was consumed, even if there is nothing to send, so callers loop until
// false. Each data message yields a closing Idle, also when the cards stay silent or the packet
// was a DMX frame.
bool takeLineMessage(CardSimBus &bus, QByteArray &incoming, QByteArray *out)
{
    unsigned char type = 0;
    QByteArray payload;
    out->clear();
    if (!virtualline::takeMessage(incoming, &type, &payload))
        return false;
    if (type != virtualline::Data)
        return true;
    const QByteArray answer = bus.handlePacket(payload);
    if (!answer.isEmpty())
        *out += virtualline::encodeMessage(virtualline::Rx, answer);
    *out += virtualline::encodeMessage(virtualline::Idle);
    return true;
}

CardSimLineServer::CardSimLineServer(CardSimBus *bus, QObject *parent) : QObject(parent), m_bus(bus) {}

CardSimLineServer::~CardSimLineServer()
{
    dropLine();
}

bool CardSimLineServer::listen(const QHostAddress &address, quint16 port)
{
    delete m_server;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &CardSimLineServer::onNewConnection);
    if (!m_server->listen(address, port)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_address = address;
    // Port 0 lets the system choose, so the real port is kept here and restoreLine can reopen the
    // same one.
    m_port = m_server->serverPort();
    return true;
}

void CardSimLineServer::dropLine()
{
    if (m_client) {
        // Cutting the connections first keeps abort from running the disconnected handler set in
        // onNewConnection. The client goes before the server because accepted sockets are children
        // of the QTcpServer and are deleted with it.
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    // The address and port are left alone, since restoreLine needs them.
    m_incoming.clear();
}

bool CardSimLineServer::restoreLine()
{
    if (m_server)
        return true;
    return listen(m_address, m_port);
}

// The previous client may have gone without its disconnection processed yet (a program restarting its line
// connects again at once): only a connection that is still open holds the line.
bool CardSimLineServer::clientAlive(QTcpSocket *client)
{
    if (client->state() != QAbstractSocket::ConnectedState)
        return false;
    const qintptr fd = client->socketDescriptor();
    if (fd < 0)
        return false;
    char byte = 0;
    // Peeking leaves the byte for the normal read. 0 means that the peer has closed, while EAGAIN
    // means an open connection with nothing to read; MSG_DONTWAIT keeps the call from blocking.
    const ssize_t n = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return true;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void CardSimLineServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client && clientAlive(m_client)) {
            // Like a real interface, the line serves one program at a time: the newcomer is told why and
            // closed, the program already on it keeps its line.
            std::fprintf(stderr, "glintrow-cardsim: refused a second client of the virtual line (in use)\n");
            socket->write(virtualline::encodeMessage(virtualline::Busy, QByteArrayLiteral(
                                                         "line in use by another program")));
            // The close waits for the Busy message to be written. If the socket is already
            // unconnected, no disconnected signal will follow, so it is scheduled for deletion
            // directly.
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                socket->deleteLater();
            else
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            ++m_refusedClients;
            continue;
        }
        if (m_client) {
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        // Turns off the collecting of small packets, so short answers leave at once.
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Half a message from the previous client must not be joined to the first bytes of this
        // one.
        m_incoming.clear();
        connect(socket, &QTcpSocket::readyRead, this, &CardSimLineServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Clears the pointer only if it still means this socket, so a late signal cannot drop
            // a newer client.
            if (m_client == socket)
                m_client = nullptr;
            socket->deleteLater();
        });
    }
}

// One read may hold several messages or part of one; an incomplete rest waits in m_incoming for
// the next call.
void CardSimLineServer::onReadyRead()
{
    if (!m_client)
        return;
    m_incoming.append(m_client->readAll());
    QByteArray out;
    // m_client is tested on each round because the body clears it when it drops the client.
    while (m_client && takeLineMessage(*m_bus, m_incoming, &out)) {
        if (out.isEmpty())
            continue;
        m_client->write(out);
        m_client->flush();
        // Bytes left after the flush mean that the client is not reading. Past m_maxPending it is
        // cut off, so the backlog cannot grow without limit.
        if (m_client->bytesToWrite() > m_maxPending) {
            ++m_dropped;
            QTcpSocket *client = m_client;
            m_client = nullptr;
            client->disconnect(this);
            client->abort();
            client->deleteLater();
            m_incoming.clear();
        }
    }
}

CardSimThread::CardSimThread(CardSimBus *bus) : m_bus(bus) {}

CardSimThread::~CardSimThread()
{
    stop();
}

bool CardSimThread::start(quint16 port)
{
    stop();
    m_thread = new QThread;
    m_thread->start();
    // Created without a parent, because a QObject that has one cannot be moved to another thread.
    m_server = new CardSimLineServer(m_bus);
    m_server->moveToThread(m_thread);
    bool ok = false;
    // The blocking call makes ok valid on return and lets the lambda capture locals by reference.
    // Called from the worker thread itself, it would deadlock.
    QMetaObject::invokeMethod(
        m_server, [&] { ok = m_server->listen(QHostAddress(QHostAddress::LocalHost), port); },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        stop();
        return false;
    }
    m_port = m_server->port();
    return true;
}

void CardSimThread::dropLine()
{
    if (m_server)
        QMetaObject::invokeMethod(m_server, [this] { m_server->dropLine(); }, Qt::BlockingQueuedConnection);
}

bool CardSimThread::restoreLine()
{
    bool ok = false;
    if (m_server)
        QMetaObject::invokeMethod(m_server, [&] { ok = m_server->restoreLine(); }, Qt::BlockingQueuedConnection);
    return ok;
}

// The order matters: the server is deleted while the worker's event loop still runs, and only then
// is the loop ended and the thread joined. It does nothing without a thread, so start and the
// destructor can call it freely.
void CardSimThread::stop()
{
    if (!m_thread)
        return;
    // The server and its sockets belong to the worker thread: delete them there.
    QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_server = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

CardSimControl::CardSimControl(CardSimBus *bus, QObject *parent) : QObject(parent), m_bus(bus) {}

// Blank input gives an empty reply. The UID is parsed before the verb is looked at, so a bad UID
// yields the general usage error; "silence 7a7000000001" gives "ok silence 7a7000000001" if the
// card exists.
QString CardSimControl::execute(const QString &command)
{
    const QStringList words = command.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    quint64 uid = 0;
    if (words.size() != 2 || !parseUid(words.at(1), &uid))
        return QStringLiteral("error: expected \"silence UID\", \"answer UID\" or \"remove UID\"");
    const QString verb = words.at(0);
    bool known = false;
    if (verb == QLatin1String("silence"))
        known = m_bus->setSilent(uid, true);
    else if (verb == QLatin1String("answer"))
        known = m_bus->setSilent(uid, false);
    else if (verb == QLatin1String("remove"))
        known = m_bus->removeCard(uid);
    else
        return QStringLiteral("error: unknown command %1").arg(verb);
    if (!known)
        return QStringLiteral("error: no card %1").arg(words.at(1));
    return QStringLiteral("ok %1 %2").arg(verb, words.at(1));
}

void CardSimControl::attachStdin()
{
    if (m_notifier)
        return;
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CardSimControl::readStdin);
}

// Reads once per notification, so it does not block waiting for more; an unfinished line stays in
// m_pending.
void CardSimControl::readStdin()
{
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // At end of input the descriptor stays readable, so an enabled notifier would fire again
        // and again.
        m_notifier->setEnabled(false); // end of input: the cards keep running
        return;
    }
    m_pending.append(buffer, int(n));
    if (m_pending.size() > 4096 && !m_pending.contains('\n'))
        m_pending.clear(); // a line that long is no command
    int newline = 0;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
        const QString answer = execute(line);
        if (!answer.isEmpty()) {
            std::printf("%s\n", qPrintable(answer));
            // Output to a pipe is buffered in full, so without the flush a program waiting for the
            // reply might not see it.
            std::fflush(stdout);
        }
    }
}
