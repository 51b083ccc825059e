#include "cardsimline.h"

#include "cardsimbus.h"
#include "virtuallineport.h"

#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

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
    m_port = m_server->serverPort();
    return true;
}

void CardSimLineServer::dropLine()
{
    if (m_client) {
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
    m_incoming.clear();
}

bool CardSimLineServer::restoreLine()
{
    if (m_server)
        return true;
    return listen(m_address, m_port);
}

void CardSimLineServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client) {
            m_client->disconnect(this);
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_incoming.clear();
        connect(socket, &QTcpSocket::readyRead, this, &CardSimLineServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_client == socket)
                m_client = nullptr;
            socket->deleteLater();
        });
    }
}

void CardSimLineServer::onReadyRead()
{
    if (!m_client)
        return;
    m_incoming.append(m_client->readAll());
    unsigned char type = 0;
    QByteArray payload;
    while (m_client && virtualline::takeMessage(m_incoming, &type, &payload)) {
        if (type != virtualline::Data)
            continue; // BREAK only marks the start of the next packet
        const QByteArray answer = m_bus->handlePacket(payload);
        QByteArray out;
        if (!answer.isEmpty())
            out += virtualline::encodeMessage(virtualline::Rx, answer);
        out += virtualline::encodeMessage(virtualline::Idle);
        m_client->write(out);
        m_client->flush();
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
    m_server = new CardSimLineServer(m_bus);
    m_server->moveToThread(m_thread);
    bool ok = false;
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
