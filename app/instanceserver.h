#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalSocket;

// The listening end of the single-instance server. It stays reachable whatever callers do:
// at most `maxConnections` callers are open at once and the rest are turned away, and an
// accept that fails (for want of file descriptors, say) turns one caller away instead of
// closing the server.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    enum class ListenResult {
        Listening,
        TakenByAnother, // a live server of this user already answers under the name
        Failed,
    };

    static constexpr int maxConnections = 8;

    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;

    // Listens under `name`, replacing an entry that no server answers on any more.
    ListenResult listen(const QString &name);
    // Stops listening; the entry goes only while it is still this server's own.
    void close();
    bool isListening() const;

    // The next caller not yet taken; it belongs to the server until the taker reparents it,
    // and counts against the cap until it is destroyed.
    QLocalSocket *nextPendingConnection();
    bool hasPendingConnections() const;
    int openConnections() const { return m_open; }

signals:
    void newConnection();

private:
    // The platform's listening end; deleted where it is defined, so that the shared part
    // builds without it.
    struct Listener;
    struct DeleteListener
    {
        void operator()(Listener *listener) const;
    };
    using ListenerPointer = std::unique_ptr<Listener, DeleteListener>;

    // Takes a connected caller, or turns it away when the cap is reached.
    void adopt(QLocalSocket *socket);
    // The platform side: listens with no listener open, takes the callers waiting at the
    // listener, and makes room when it cannot take them.
    ListenResult startListening(const QString &name);
    void acceptCallers();
    void turnOneAway();
    bool hasRoom() const { return m_open < maxConnections; }

    ListenerPointer m_listener;
    QList<QPointer<QLocalSocket>> m_pending;
    int m_open = 0;
};
