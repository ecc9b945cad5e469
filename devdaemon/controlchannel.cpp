/*
 * Serves a line-based command interface on a local socket. Each connection gets its own
 * LineFramer, and each complete line goes through execute, whose one-line answer is written back
 * at once. execute splits the line into words, dispatches on the first one, and calls into
 * DevDaemon to change tunnel, sign-in, update and pipe behaviour or to report its state. The
 * "after" command feeds a later line back through execute itself.
 */
#include "devdaemon/controlchannel.h"

#include "devdaemon/devdaemon.h"
#include "ipc/lineframer.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString ok = u"ok"_s;

// The words of a line and, for commands that take free text, everything after the first.
struct ControlLine
{
    QStringList words;
    QString rest;

    explicit ControlLine(const QString &line)
    {
        // simplified collapses whitespace runs and trims, so the first space separates the command
        // from its text. For "fail  server   down", words are fail, server, down and rest is
        // "server down".
        const QString simplified = line.simplified();
        words = simplified.split(u' ', Qt::SkipEmptyParts);
        const qsizetype space = simplified.indexOf(u' ');
        rest = space < 0 ? QString() : simplified.mid(space + 1);
    }
    // QStringList::value gives an empty string past the end, so a missing argument reads as empty
    // instead of failing.
    QString word(int index) const { return words.value(index); }
};

bool parseCount(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    // Rejects both text that is not an integer and negative numbers. *value is written either way.
    return ok && *value >= 0;
}

} // namespace

ControlChannel::ControlChannel(DevDaemon *daemon, QObject *parent)
    : QObject(parent)
    , m_daemon(daemon)
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ControlChannel::onNewConnection);
}

ControlChannel::~ControlChannel()
{
    m_server->close();
}

QString ControlChannel::defaultPath(const QString &socketPath)
{
    return socketPath + u".control"_s;
}

bool ControlChannel::listen(const QString &path, QString *error)
{
    // Removes a leftover socket of the same name first, since it would make listen fail. On
    // failure, error receives the reason and must not be null.
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return true;
    *error = u"cannot listen for control on "_s + path + u": "_s + m_server->errorString();
    return false;
}

void ControlChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The framer is captured by the readyRead handler, so a line split across reads is kept
        // until its end arrives.
        auto framer = std::make_shared<LineFramer>();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, framer] {
            framer->feed(socket->readAll(), [this, socket](QByteArrayView line) {
                const QString answer = execute(QString::fromUtf8(line));
                // One newline-terminated answer per request line, flushed so the client need not
                // wait for the event loop.
                socket->write(answer.toUtf8() + '\n');
                socket->flush();
            });
        });
    }
}

QString ControlChannel::execute(const QString &line)
{
    const ControlLine request(line);
    const QString command = request.word(0);
    int number = 0;
    QString error;

    if (command.isEmpty() || command == "help"_L1)
        return help();
    if (command == "state"_L1)
        return QString::fromUtf8(QJsonDocument(m_daemon->report()).toJson(QJsonDocument::Compact));
    if (command == "connect"_L1)
        return m_daemon->startTunnel(request.word(1), &error) ? ok : u"error: "_s + error;
    if (command == "disconnect"_L1) {
        m_daemon->tunnel()->stop();
        return ok;
    }
    if (command == "reconnect"_L1) {
        // With no argument, reconnect means three attempts. A second word "fail" is passed to the
        // tunnel as a flag.
        if (!parseCount(request.word(1).isEmpty() ? u"3"_s : request.word(1), &number))
            return u"error: reconnect takes a number of attempts"_s;
        m_daemon->tunnel()->reconnect(number, request.word(2) == "fail"_L1);
        return ok;
    }
    if (command == "fail"_L1) {
        m_daemon->tunnel()->fail(request.rest.isEmpty() ? u"server unreachable"_s : request.rest);
        return ok;
    }
    if (command == "tunnel-error"_L1) {
        m_daemon->tunnel()->setErrorText(request.rest);
        return ok;
    }
    if (command == "error"_L1) {
        m_daemon->pushError(request.rest);
        return ok;
    }
    if (command == "update-available"_L1) {
        if (request.word(1).isEmpty())
            return u"error: update-available takes a version"_s;
        m_daemon->announceUpdate(request.word(1));
        return ok;
    }
    if (command == "fail-update"_L1) {
        m_daemon->failNextUpdate(true);
        return ok;
    }
    if (command == "apply-update"_L1) {
        const QString how = request.word(1);
        if (!how.isEmpty() && how != "hold"_L1)
            return u"error: apply-update takes nothing or hold"_s;
        return m_daemon->applyUpdate(how == "hold"_L1, &error) ? ok : u"error: "_s + error;
    }
    if (command == "slow-logout"_L1) {
        if (!parseCount(request.word(1), &number))
            return u"error: slow-logout takes milliseconds"_s;
        m_daemon->setLogoutDelay(number);
        return ok;
    }
    if (command == "drop"_L1) {
        m_daemon->dropPipes();
        return ok;
    }
    if (command == "refuse-handshakes"_L1) {
        if (!parseCount(request.word(1).isEmpty() ? u"1"_s : request.word(1), &number))
            return u"error: refuse-handshakes takes a count"_s;
        m_daemon->refuseHandshakes(number);
        return ok;
    }
    if (command == "slow-ready"_L1) {
        if (!parseCount(request.word(1), &number))
            return u"error: slow-ready takes milliseconds"_s;
        m_daemon->setReadyDelay(number);
        return ok;
    }
    if (command == "kill-switch"_L1) {
        if (!m_daemon->setKillSwitchMode(request.word(1)))
            return u"error: kill-switch takes never, on_connect or always"_s;
        m_daemon->broadcastStatus();
        return ok;
    }
    if (command == "sign-in"_L1) {
        // Without a name, the username of default DevDaemonOptions is used.
        m_daemon->signIn(request.rest.isEmpty() ? DevDaemonOptions().username : request.rest);
        m_daemon->broadcastStatus();
        return ok;
    }
    if (command == "sign-out"_L1) {
        m_daemon->signOut();
        m_daemon->broadcastStatus();
        return ok;
    }
    if (command == "after"_L1) {
        // For "after 500 connect tls", word 1 is the delay, and rest minus its first section is
        // "connect tls", which execute runs 500 ms later. Its answer is discarded, and the timer
        // belongs to this channel.
        if (!parseCount(request.word(1), &number) || request.words.size() < 3)
            return u"error: after takes milliseconds and a command"_s;
        const QString later = request.rest.section(u' ', 1);
        QTimer::singleShot(number, this, [this, later] { execute(later); });
        return ok;
    }
    if (command == "shutdown"_L1) {
        // Deferred to the event loop, so this answer is written before the daemon starts shutting
        // down.
        QTimer::singleShot(0, m_daemon, &DevDaemon::shutdown);
        return ok;
    }
    // Only the first 64 characters of an unknown command are echoed.
    return u"error: unknown control command \"%1\" (try help)"_s.arg(command.left(64));
}

QString ControlChannel::help()
{
    return u"commands: state | connect [tls|reality] | disconnect | reconnect [N] [fail] | "
           "fail [TEXT] | tunnel-error [TEXT] | error TEXT | update-available VERSION | "
           "fail-update | apply-update [hold] | slow-logout MS | drop | refuse-handshakes [N] | "
           "slow-ready MS | "
           "kill-switch never|on_connect|always | sign-in [NAME] | sign-out | "
           "after MS COMMAND | shutdown"_s;
}
