#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class InstanceServer;

// Requests to the running instance over its single-instance server: one JSON object on one
// line in, one JSON object on one line out, one request per connection. The plain knock of
// a later start, "show" or a connection that closes without a word, asks for the window.
// Only a peer of the same user is heard, and a caller only trusts a server of the same user.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    using PeerCheck = std::function<bool(const QLocalSocket &)>;

    // What the channel asks of the system; tests stand in for the check of a caller's user.
    struct Platform
    {
        PeerCheck peerIsTrusted;
    };
    static Platform systemPlatform();

    // The answer to one request; it may be given later, and goes nowhere once the caller
    // has hung up.
    class Reply
    {
    public:
        explicit Reply(QLocalSocket *socket = nullptr)
            : m_socket(socket)
        {
        }
        void send(const QJsonObject &answer) const;
        bool callerGone() const { return m_socket.isNull(); }

    private:
        QPointer<QLocalSocket> m_socket;
    };
    using Handler = std::function<void(const QJsonObject &request, const Reply &reply)>;

    // What a caller got back.
    enum class Outcome { NoInstance, Untrusted, NoAnswer, Answered };
    struct Answer
    {
        Outcome outcome = Outcome::NoInstance;
        QJsonObject message;
    };

    static constexpr int maxRequestBytes = 4096;
    // What a caller sends that only wants to know whether an instance runs: any connection
    // that closes without a word would ask for the window.
    static constexpr char quietKnock[] = "{\"command\":\"ping\"}\n";
    static constexpr int requestWaitMs = 5000;

    // What the bytes a caller has sent so far amount to.
    enum class Heard {
        Incomplete, // wait for more
        Request, // `request` holds it
        Malformed,
        TooLong,
        Nothing, // the caller left in the middle of a line
    };
    struct Parsed
    {
        Heard heard = Heard::Incomplete;
        QJsonObject request;
    };
    // Reads the request out of the first bytes of a connection (anything after its line is
    // never looked at); `callerClosed` when no more will come.
    static Parsed parseRequest(QByteArrayView received, bool callerClosed);

    // Serves the connections of a listening server; the handler sees only well-formed
    // requests: JSON objects with a string "command" (a knock arrives as "show").
    InstanceChannel(InstanceServer &server, Handler handler, QObject *parent = nullptr);
    void setPlatform(Platform platform) { m_platform = std::move(platform); }

    // Sends one request and waits for its answer (answerMs < 0: as long as it takes).
    static Answer ask(const QString &serverName, const QJsonObject &request, int connectMs,
                      int answerMs, const PeerCheck &peerCheck);

    static QJsonObject done(QJsonObject members = {});
    static QJsonObject failed(const QString &reason);
    static QJsonObject usageError(const QString &reason);

private:
    void onNewConnection();
    void serve(QLocalSocket *socket);

    InstanceServer &m_server;
    Handler m_handler;
    Platform m_platform;
};
