#pragma once

#include <QByteArrayList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QTemporaryDir>

// The daemon's side of the pipe, inside the test process: a real local server that
// records every line it receives and sends what the test tells it to.
class FakeDaemon : public QObject
{
public:
    FakeDaemon() { m_server.setSocketOptions(QLocalServer::UserAccessOption); }

    QString path() const { return m_dir.filePath(QStringLiteral("daemon.sock")); }

    bool listen()
    {
        QLocalServer::removeServer(path());
        connect(&m_server, &QLocalServer::newConnection, this, &FakeDaemon::accept,
                Qt::UniqueConnection);
        return m_server.listen(path());
    }

    // Stops listening and closes the current connection, as a daemon that goes away.
    void stop()
    {
        m_server.close();
        dropConnection();
    }

    void dropConnection()
    {
        if (m_connection)
            m_connection->disconnectFromServer();
    }

    void send(const QByteArray &bytes)
    {
        m_connection->write(bytes);
        m_connection->flush();
    }

    // A daemon that refuses every handshake: it closes each connection on its first line.
    void setRefusesHandshakes(bool refuses) { m_refusesHandshakes = refuses; }

    int connectionCount() const { return m_connectionCount; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    QByteArrayList lines() const { return m_lines; }
    int count(const QByteArray &line) const { return int(m_lines.count(line)); }
    void clearLines() { m_lines.clear(); }

private:
    void accept()
    {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            ++m_connectionCount;
            m_connection = socket;
            m_pending.clear();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QLocalSocket *socket)
    {
        const QByteArray bytes = socket->readAll();
        m_bytesReceived += bytes.size();
        m_pending += bytes;
        qsizetype lineFeed;
        while ((lineFeed = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(m_pending.left(lineFeed));
            m_pending.remove(0, lineFeed + 1);
            if (m_refusesHandshakes) {
                socket->disconnectFromServer();
                return;
            }
        }
    }

    QTemporaryDir m_dir;
    QLocalServer m_server;
    QLocalSocket *m_connection = nullptr;
    QByteArray m_pending;
    QByteArrayList m_lines;
    int m_connectionCount = 0;
    qint64 m_bytesReceived = 0;
    bool m_refusesHandshakes = false;
};
