/*
 * Keeps the shared part of the single-instance server: the count of open callers against
 * maxConnections and the queue of adopted sockets. Each socket lowers the count when destroyed,
 * whoever deletes it.
 */
#include "app/instanceserver.h"

#include <QLocalSocket>

InstanceServer::InstanceServer(QObject *parent)
    : QObject(parent)
{
}

InstanceServer::~InstanceServer()
{
    close();
}

InstanceServer::ListenResult InstanceServer::listen(const QString &name)
{
    close();
    return startListening(name);
}

void InstanceServer::adopt(QLocalSocket *socket)
{
    if (!hasRoom()) {
        socket->abort();
        delete socket;
        return;
    }
    socket->setParent(this);
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    m_pending.append(socket);
    emit newConnection();
}

QLocalSocket *InstanceServer::nextPendingConnection()
{
    // A socket destroyed while queued leaves a null entry, which is skipped.
    while (!m_pending.isEmpty()) {
        if (QLocalSocket *socket = m_pending.takeFirst())
            return socket;
    }
    return nullptr;
}

bool InstanceServer::hasPendingConnections() const
{
    for (const QPointer<QLocalSocket> &socket : m_pending) {
        if (socket)
            return true;
    }
    return false;
}
