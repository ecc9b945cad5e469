#pragma once

#include "fakedaemon.h"
#include "ipc/pipeclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryDir>
#include <QVariantMap>

// The daemon as the interface tests see it. The documents bind to the real pipe client;
// a test's reports go in through the client's own byte input, exactly as the daemon's
// lines would, and the commands the client writes arrive at a real local server in this
// process. A change of the client's properties, signals or protocol breaks the tests.
class DaemonFeed : public QObject
{
    Q_OBJECT

public:
    explicit DaemonFeed(PipeClient *client, QObject *parent = nullptr)
        : QObject(parent)
        , m_client(client)
    {
        // The client's clock is the test's, so speeds come out exact.
        m_platform.now = [this] {
            return m_nowMs;
        };
        m_client->setPlatform(m_platform);
    }

    // Connects the client to the server with a token of this process, and waits until
    // its handshake has arrived.
    bool start()
    {
        if (!m_programData.isValid() || !m_daemon.listen())
            return false;
        qputenv("PROGRAMDATA", QFile::encodeName(m_programData.path()));
        QDir(m_programData.path()).mkpath(QStringLiteral("ToviVPN"));
        QFile token(m_programData.filePath(QStringLiteral("ToviVPN/pipe.token")));
        if (!token.open(QIODevice::WriteOnly) || token.write("token-of-the-tests") < 0)
            return false;
        token.close();
        m_platform.pipeName = m_daemon.path();
        m_client->setPlatform(m_platform);
        m_client->connectToPipe();
        const QDeadlineTimer deadline(10000);
        while (m_daemon.lines().isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        m_daemon.clearLines();
        return !deadline.hasExpired();
    }

    // One message from the daemon, as one line of compact JSON.
    Q_INVOKABLE void report(const QVariantMap &message)
    {
        m_client->receiveBytes(
                QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact) +
                '\n');
    }

    // A status report: `members` over a signed-in, disconnected account.
    Q_INVOKABLE void status(const QVariantMap &members)
    {
        QVariantMap message { { QStringLiteral("type"), QStringLiteral("status") },
                              { QStringLiteral("status"), QStringLiteral("disconnected") },
                              { QStringLiteral("authenticated"), true } };
        message.insert(members);
        report(message);
    }

    // The commands the client has written since the last `forget`, by name ("cmd"),
    // each followed by the payload's values where one is sent, space-separated.
    Q_INVOKABLE QStringList commands()
    {
        QCoreApplication::processEvents();
        QStringList names;
        for (const QByteArray &line : m_daemon.lines()) {
            const QJsonObject command = QJsonDocument::fromJson(line).object();
            QStringList words { command.value(QStringLiteral("cmd")).toString() };
            const QJsonObject payload = command.value(QStringLiteral("payload")).toObject();
            for (const char *member : { "mode", "transport", "split_default_route" }) {
                const QJsonValue value = payload.value(QLatin1StringView(member));
                if (value.isString())
                    words.append(value.toString());
            }
            if (words.constFirst() != QLatin1StringView("status")) // the client's own poll
                names.append(words.join(u' '));
        }
        return names;
    }

    Q_INVOKABLE void forget() { m_daemon.clearLines(); }

    // Moves the client's clock on.
    Q_INVOKABLE void advance(int ms) { m_nowMs += ms; }

private:
    PipeClient *m_client;
    PipeClient::Platform m_platform = PipeClient::systemPlatform();
    FakeDaemon m_daemon;
    QTemporaryDir m_programData;
    qint64 m_nowMs = 1'000'000;
};
