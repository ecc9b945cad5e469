#include "app/instanceserver.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

// How long to wait before listening again when the pipe server has closed itself.
constexpr int relistenMs = 200;

} // namespace

struct InstanceServer::Listener
{
    QString name;
    QLocalServer server;
    QTimer retry;
};

void InstanceServer::DeleteListener::operator()(Listener *listener) const
{
    delete listener;
}

InstanceServer::ListenResult InstanceServer::startListening(const QString &name)
{
    ListenerPointer listener(new Listener);
    listener->name = name;
    listener->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!listener->server.listen(name)) {
        qWarning("single-instance server cannot listen at %ls (%ls)", qUtf16Printable(name),
                 qUtf16Printable(listener->server.errorString()));
        return listener->server.serverError() == QAbstractSocket::AddressInUseError
                ? ListenResult::TakenByAnother
                : ListenResult::Failed;
    }
    connect(&listener->server, &QLocalServer::newConnection, this, [this] { acceptCallers(); });
    listener->retry.setSingleShot(true);
    listener->retry.setInterval(relistenMs);
    connect(&listener->retry, &QTimer::timeout, this, [this] {
        if (!m_listener->server.listen(m_listener->name))
            m_listener->retry.start();
    });
    m_listener = std::move(listener);
    return ListenResult::Listening;
}

void InstanceServer::acceptCallers()
{
    if (!m_listener)
        return;
    while (QLocalSocket *socket = m_listener->server.nextPendingConnection())
        adopt(socket);
    // A pipe server that failed to make its next pipe instance has closed itself.
    if (!m_listener->server.isListening())
        turnOneAway();
}

void InstanceServer::turnOneAway()
{
    // Listened again shortly, under the same name; a failure tries again.
    m_listener->retry.start();
}

void InstanceServer::close()
{
    m_listener.reset();
}

bool InstanceServer::isListening() const
{
    return m_listener && m_listener->server.isListening();
}
