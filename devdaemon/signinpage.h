#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// The page a browser shows while the daemon waits for a sign-in: a minimal HTTP/1.1
// server on 127.0.0.1 with one Confirm button. Each sign-in gets its own unguessable
// address, valid until it is confirmed or closed.
class SignInPage : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxRequestBytes = 16 * 1024;

    explicit SignInPage(QObject *parent = nullptr);

    // Starts a new sign-in, replacing a pending one; empty when no port could be opened.
    QUrl open();
    // Ends the pending sign-in: its address answers that the link is no longer valid.
    void close();
    bool isPending() const { return !m_signInId.isEmpty(); }

signals:
    void confirmed();

private:
    struct Request
    {
        QByteArray method;
        QByteArray path;
    };

    bool listen();
    void onNewConnection();
    void onRequestBytes(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void respond(QTcpSocket *socket, int code, const QByteArray &reason, const QByteArray &body);

    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_received;
    QString m_signInId;
};
