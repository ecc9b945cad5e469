/*
 * Serves the client pipe protocol and drives a Tunnel, a sign-in page, a staged update download
 * and a diagnostics archive writer from its commands. Start-up writes a random token to a file,
 * opens a loopback endpoint and listens on a local socket. Each client then passes through stages:
 * handshake with magic, version and token, an optional delayed ready, then JSON commands. Changes
 * are pushed as JSON to every ready session, and faults such as refused handshakes, slow ready or
 * logout, failed downloads and dropped pipes are set through public methods. Every event goes into
 * a bounded in-memory log.
 */
#include "devdaemon/devdaemon.h"

#include "devdaemon/pipesession.h"
#include "devdaemon/signinpage.h"
#include "devdaemon/ziparchive.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The accepted values for kill switch mode, connect transport, split routes and split rule types.
// oneOf quotes them for error messages.
const QStringList killSwitchModes = { u"never"_s, u"on_connect"_s, u"always"_s };
const QStringList transports = { u"tls"_s, u"reality"_s };
const QStringList routes = { u"vpn"_s, u"direct"_s };
const QStringList ruleTypes = { u"app"_s, u"domain"_s };

QString randomToken()
{
    // 24 bytes from the system random generator, hex-encoded into a 48-character token.
    QByteArray raw(24, Qt::Uninitialized);
    for (char &byte : raw)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QString rfc3339(const QDateTime &time)
{
    // Converted to UTC first, so the text ends in Z instead of an offset.
    return time.toUTC().toString(Qt::ISODate);
}

QString oneOf(const QStringList &values)
{
    // For tls and reality this gives "tls" or "reality", each value in double quotes.
    return u"\""_s + values.join(u"\" or \""_s) + u'"';
}

// Why a connect payload cannot be used, or an empty string when it can. Members and
// types are those the client sends; values outside the shared value sets are refused.
QString connectPayloadProblem(const QJsonValue &payload)
{
    if (!payload.isObject())
        return u"payload must be an object"_s;
    const QJsonObject object = payload.toObject();
    // Both flags must be present and boolean. A missing member reads as undefined and fails the
    // same test.
    for (const auto key : { "whitelist"_L1, "games"_L1 }) {
        if (!object.value(key).isBool())
            return u"\"%1\" must be a boolean"_s.arg(key);
    }
    const QJsonValue route = object.value("split_default_route"_L1);
    if (!route.isString() || !routes.contains(route.toString()))
        return u"\"split_default_route\" must be "_s + oneOf(routes);
    if (object.contains("transport"_L1)) {
        const QJsonValue transport = object.value("transport"_L1);
        if (!transport.isString() || !transports.contains(transport.toString()))
            return u"\"transport\" must be "_s + oneOf(transports);
    }
    const QJsonValue rules = object.value("split_rules"_L1);
    if (!rules.isArray())
        return u"\"split_rules\" must be an array"_s;
    const QJsonArray ruleList = rules.toArray();
    for (qsizetype index = 0; index < ruleList.size(); ++index) {
        const QString where = u"split_rules[%1]"_s.arg(index);
        if (!ruleList.at(index).isObject())
            return where + u" must be an object"_s;
        const QJsonObject rule = ruleList.at(index).toObject();
        for (const auto key : { "id"_L1, "type"_L1, "value"_L1, "route"_L1 }) {
            if (!rule.value(key).isString())
                return where + u".%1 must be a string"_s.arg(key);
        }
        // Emptiness is checked after the type checks, so a rule with a numeric id reports the type
        // error first.
        if (rule.value("id"_L1).toString().isEmpty() || rule.value("value"_L1).toString().isEmpty())
            return where + u" needs an id and a value"_s;
        if (!ruleTypes.contains(rule.value("type"_L1).toString()))
            return where + u".type must be "_s + oneOf(ruleTypes);
        if (!routes.contains(rule.value("route"_L1).toString()))
            return where + u".route must be "_s + oneOf(routes);
    }
    return {};
}

} // namespace

DevDaemon::DevDaemon(const DevDaemonOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_server(new QLocalServer(this))
    , m_endpointListener(new QTcpServer(this))
    , m_tunnel(new Tunnel(options.tunnel, this))
    , m_signInPage(new SignInPage(this))
    , m_statusPushTimer(new QTimer(this))
    , m_signInExpiry(new QTimer(this))
    , m_updateTimer(new QTimer(this))
    , m_version(options.daemonVersion)
    , m_authenticated(options.signedIn)
    , m_username(options.signedIn ? options.username : QString())
    , m_killSwitchMode(options.killSwitchMode)
    , m_refuseHandshakes(options.refuseHandshakes)
    , m_readyDelayMs(options.readyDelayMs)
{
    // Only the current user may connect to the pipe. The sign-in expiry fires once, with its
    // lifetime converted from seconds to milliseconds; 300 s gives 300000 ms.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_statusPushTimer->setInterval(options.statusPushMs);
    m_signInExpiry->setSingleShot(true);
    m_signInExpiry->setInterval(options.signInLifetimeSecs * 1000);
    m_updateTimer->setInterval(options.updateStepMs);

    connect(m_server, &QLocalServer::newConnection, this, &DevDaemon::onNewConnection);
    connect(m_endpointListener, &QTcpServer::newConnection, this, [this] {
        // The latency probe only measures how long a connection takes to open.
        while (QTcpSocket *probe = m_endpointListener->nextPendingConnection()) {
            connect(probe, &QTcpSocket::disconnected, probe, &QObject::deleteLater);
            // Each probe is closed at once and deleted when it reports disconnected.
            probe->disconnectFromHost();
        }
    });
    connect(m_tunnel, &Tunnel::changed, this, &DevDaemon::onTunnelChanged);
    connect(m_statusPushTimer, &QTimer::timeout, this, &DevDaemon::broadcastStatus);
    connect(m_signInPage, &SignInPage::confirmed, this, &DevDaemon::onSignInConfirmed);
    connect(m_signInExpiry, &QTimer::timeout, this, &DevDaemon::onSignInExpired);
    connect(m_updateTimer, &QTimer::timeout, this, &DevDaemon::onUpdateStep);

    // An update given at start-up is announced before any client exists, so this broadcast reaches
    // nobody. Clients learn of it later in sendReady.
    if (!options.updateVersion.isEmpty())
        announceUpdate(options.updateVersion);
}

DevDaemon::~DevDaemon()
{
    m_server->close();
}

bool DevDaemon::start(QString *error)
{
    if (!m_endpointListener->listen(QHostAddress::LocalHost, 0)) {
        *error = u"cannot open the tunnel endpoint on 127.0.0.1: "_s +
                m_endpointListener->errorString();
        return false;
    }
    m_tunnel->setEndpoint(u"127.0.0.1:%1"_s.arg(m_endpointListener->serverPort()));
    // The token is written before the socket listens, so a client that finds the pipe can already
    // read the token. Either failure stops start with error set.
    if (!writeToken(error) || !listen(error))
        return false;
    // startConnected only takes effect when the options also mark the daemon signed in, since
    // startTunnel refuses otherwise and start then fails.
    if (m_options.startConnected && !startTunnel(QString(), error))
        return false;
    return true;
}

bool DevDaemon::writeToken(QString *error)
{
    // A fresh token on each call, so after restartAfterUpdate a token read earlier no longer
    // passes the handshake.
    m_token = randomToken();
    const QFileInfo file(m_options.tokenPath);
    if (!QDir().mkpath(file.absolutePath())) {
        *error = u"cannot create "_s + file.absolutePath();
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so no partial
    // token is ever left at the path.
    QSaveFile token(file.absoluteFilePath());
    if (!token.open(QIODevice::WriteOnly) || token.write(m_token.toLatin1() + '\n') < 0 ||
        !token.commit()) {
        *error = u"cannot write the token to "_s + file.absoluteFilePath();
        return false;
    }
    QFile::setPermissions(file.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

bool DevDaemon::listen(QString *error)
{
    const QString path = m_options.socketPath;
    QLocalSocket probe;
    // If a connection succeeds within 200 ms, another process already serves this name, and listen
    // is refused instead of removing that socket below.
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
        *error = u"another daemon is already serving "_s + path;
        return false;
    }
    // A socket file left by a daemon that died would refuse the listen.
    QLocalServer::removeServer(path);
    // A Unix socket's folder may not exist yet; Windows pipe names have no folder.
    const QFileInfo socketFile(path);
    if (socketFile.isAbsolute() && !path.startsWith(R"(\\.\)"_L1))
        QDir().mkpath(socketFile.absolutePath());
    if (!m_server->listen(path)) {
        *error = u"cannot listen on "_s + path + u": "_s + m_server->errorString();
        return false;
    }
    log(u"serving %1 as daemon %2, token in %3, endpoint %4"_s.arg(
            path, m_version, m_options.tokenPath, m_tunnel->endpoint()));
    return true;
}

QJsonObject DevDaemon::report() const
{
    QJsonObject counts;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        counts.insert(it.key(), it.value());
    QJsonObject commands;
    for (auto it = m_commandCounts.cbegin(); it != m_commandCounts.cend(); ++it)
        commands.insert(it.key(), it.value());
    int readySessions = 0;
    for (const PipeSession *session : m_sessions)
        readySessions += session->isReady() ? 1 : 0;
    // Indexed by the UpdateStage value, so these names must stay in the enum's order.
    static const char *const stages[] = { "none", "available", "downloading", "ready", "applying" };
    return QJsonObject {
        { u"version"_s, m_version },
        { u"listening"_s, m_server->isListening() },
        { u"sessions"_s, int(m_sessions.size()) },
        { u"ready_sessions"_s, readySessions },
        { u"counts"_s, counts },
        { u"commands"_s, commands },
        { u"vpn_state"_s, m_tunnel->state() },
        { u"kill_switch_mode"_s, m_killSwitchMode },
        { u"authenticated"_s, m_authenticated },
        { u"sign_in_pending"_s, m_signInPage->isPending() },
        { u"update"_s, QString::fromLatin1(stages[int(m_updateStage)]) },
        { u"endpoint"_s, m_tunnel->endpoint() },
    };
}

// --- The pipe ----------------------------------------------------------------------

void DevDaemon::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each accepted socket becomes a PipeSession with an increasing id, which the log uses to
        // tell clients apart.
        auto *session = new PipeSession(m_nextSessionId++, socket, this);
        m_sessions.append(session);
        ++m_counts[u"connections"_s];
        log(u"client %1 connected"_s.arg(session->id()));
        connect(session, &PipeSession::lineReceived, this, &DevDaemon::onLine);
        connect(session, &PipeSession::lineSent, this,
                [this](PipeSession *from, const QByteArray &line) {
                    log(u"client %1 <- %2"_s.arg(from->id()).arg(QString::fromUtf8(line)), false);
                });
        connect(session, &PipeSession::closed, this, [this](PipeSession *closed) {
            // A session no longer in the list has already been handled, so it is neither logged
            // nor deleted a second time.
            if (!m_sessions.removeOne(closed))
                return;
            log(u"client %1 gone"_s.arg(closed->id()));
            closed->deleteLater();
        });
        // A client that never introduces itself does not hold a pipe open forever.
        QTimer::singleShot(m_options.handshakeTimeoutMs, session, [this, session] {
            // The timer belongs to the session, so it never fires after the session is deleted. A
            // session that has moved past the handshake is left alone.
            if (session->stage() == PipeSession::Stage::AwaitingHandshake)
                refuse(session, u"handshake timed out"_s);
        });
    }
}

void DevDaemon::onLine(PipeSession *session, const QByteArray &line)
{
    // The token stays out of the log, and so out of the diagnostics archive.
    const bool handshake = session->stage() == PipeSession::Stage::AwaitingHandshake;
    log(u"client %1 -> %2"_s.arg(session->id())
                .arg(handshake ? u"(handshake)"_s : QString::fromUtf8(line)),
        false);
    // The stage decides what a line means: the first is the handshake, lines before ready are held
    // back, and lines after closing are ignored.
    switch (session->stage()) {
    case PipeSession::Stage::AwaitingHandshake:
        onHandshake(session, line);
        break;
    case PipeSession::Stage::AwaitingReady:
        session->hold(line);
        break;
    case PipeSession::Stage::Ready:
        onCommand(session, line);
        break;
    case PipeSession::Stage::Closing:
        break;
    }
}

void DevDaemon::onHandshake(PipeSession *session, const QByteArray &line)
{
    // Text that is not JSON yields a null document with an empty object(). The isObject check
    // catches that as well as arrays.
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject handshake = document.object();
    if (!document.isObject()) {
        refuse(session, u"not a handshake"_s);
        return;
    }
    if (handshake.value("magic"_L1).toString() != "TOVIVPN_IPC"_L1) {
        refuse(session, u"wrong magic"_s);
        return;
    }
    const QJsonValue version = handshake.value("version"_L1);
    // JSON numbers arrive as doubles, and only exactly 1 passes; "1" as a string or 1.5 is
    // refused.
    if (!version.isDouble() || version.toDouble() != 1) {
        refuse(session, u"unsupported version"_s);
        return;
    }
    if (!handshake.value("token"_L1).isString() ||
        handshake.value("token"_L1).toString() != m_token) {
        refuse(session, u"wrong token"_s);
        return;
    }
    // Checked after the token, so only otherwise valid handshakes use up the count from
    // refuseHandshakes. With a count of 2, the next two good handshakes get "daemon busy".
    if (m_refuseHandshakes > 0) {
        --m_refuseHandshakes;
        refuse(session, u"daemon busy"_s);
        return;
    }
    ++m_counts[u"handshakes_accepted"_s];
    session->setStage(PipeSession::Stage::AwaitingReady);
    if (m_readyDelayMs <= 0) {
        sendReady(session);
        return;
    }
    // The delayed ready belongs to the session and is dropped if the session is deleted first.
    // sendReady rechecks the stage in case the session moved on.
    QTimer::singleShot(m_readyDelayMs, session, [this, session] { sendReady(session); });
}

void DevDaemon::refuse(PipeSession *session, const QString &reason)
{
    ++m_counts[u"handshakes_refused"_s];
    log(u"client %1 refused: %2"_s.arg(session->id()).arg(reason));
    // The refusal reason is sent before the pipe closes, so the client learns why its connection
    // ended.
    session->sendAndClose(QJsonObject {
            { u"type"_s, u"error"_s },
            { u"error"_s, u"handshake refused: "_s + reason },
    });
}

void DevDaemon::sendReady(PipeSession *session)
{
    // A session that left AwaitingReady in the meantime, for example by closing, gets no ready.
    if (session->stage() != PipeSession::Stage::AwaitingReady)
        return;
    session->setStage(PipeSession::Stage::Ready);
    ++m_counts[u"ready_sent"_s];
    session->send(QJsonObject { { u"type"_s, u"ready"_s }, { u"version"_s, m_version } });
    // A pending update is announced to every client that arrives.
    if (m_updateStage != UpdateStage::None && m_updateStage != UpdateStage::Applying)
        session->send(QJsonObject { { u"type"_s, u"update_available"_s },
                                    { u"update_version"_s, m_updateVersion } });
    if (m_updateStage == UpdateStage::Ready)
        session->send(QJsonObject { { u"type"_s, u"update_ready"_s } });
    // Lines that arrived while waiting for ready now run in order, after the ready and update
    // messages.
    for (const QByteArray &line : session->takeHeld())
        onCommand(session, line);
}

void DevDaemon::onCommand(PipeSession *session, const QByteArray &line)
{
    if (!session->isReady())
        return; // an earlier line on this pipe ended it
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // Counts and answers both unparsable text and valid JSON that is not an object, such as an
        // array.
        ++m_counts[u"malformed_lines"_s];
        sendError(session, u"malformed line: expected one JSON object"_s);
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue command = message.value("cmd"_L1);
    if (!command.isString() || command.toString().isEmpty()) {
        ++m_counts[u"malformed_lines"_s];
        sendError(session, u"malformed command: \"cmd\" must be a non-empty string"_s);
        return;
    }
    // Counted before dispatch, so unknown names show up in the per-command counts too.
    ++m_commandCounts[command.toString()];
    runCommand(session, command.toString(), message.value("payload"_L1));
}

void DevDaemon::runCommand(PipeSession *session, const QString &command, const QJsonValue &payload)
{
    if (command == "status"_L1)
        session->send(statusReport());
    else if (command == "ping"_L1)
        session->send(QJsonObject { { u"type"_s, u"pong"_s }, { u"version"_s, m_version } });
    else if (command == "login_start"_L1)
        onLoginStart(session);
    else if (command == "login_cancel"_L1)
        onLoginCancel(session);
    else if (command == "logout"_L1)
        onLogout();
    else if (command == "connect"_L1)
        onConnect(session, payload);
    else if (command == "disconnect"_L1)
        m_tunnel->stop();
    else if (command == "set_kill_switch"_L1)
        onSetKillSwitch(session, payload);
    else if (command == "get_diag"_L1)
        onGetDiag(session);
    else if (command == "install_update"_L1)
        onInstallUpdate(session);
    else if (command == "apply_update"_L1)
        onApplyUpdate(session);
    else if (command == "shutdown"_L1)
        shutdown();
    else {
        ++m_counts[u"unknown_commands"_s];
        // The name in the reply is cut to 64 characters.
        sendError(session, u"unknown command: "_s + command.left(64));
    }
}

void DevDaemon::sendError(PipeSession *session, const QString &text)
{
    ++m_counts[u"errors_sent"_s];
    session->send(QJsonObject { { u"type"_s, u"error"_s }, { u"error"_s, text } });
}

void DevDaemon::broadcast(const QJsonObject &message)
{
    // Only sessions past the handshake receive broadcasts. as_const keeps the loop from detaching
    // the shared list.
    for (PipeSession *session : std::as_const(m_sessions)) {
        if (session->isReady())
            session->send(message);
    }
}

void DevDaemon::broadcastStatus()
{
    broadcast(statusReport());
}

QJsonObject DevDaemon::statusReport() const
{
    // The endpoint is blanked while disconnected. up and down become doubles, since JSON numbers
    // are doubles.
    return QJsonObject {
        { u"type"_s, u"status"_s },
        { u"authenticated"_s, m_authenticated },
        { u"kill_switch_mode"_s, m_killSwitchMode },
        { u"username"_s, m_username },
        { u"status"_s, m_tunnel->state() },
        { u"ip"_s, m_tunnel->address() },
        { u"transport"_s, m_tunnel->transport() },
        { u"endpoint"_s,
          m_tunnel->state() == "disconnected"_L1 ? QString() : m_tunnel->endpoint() },
        { u"attempt"_s, m_tunnel->attempt() },
        { u"error"_s, m_tunnel->errorText() },
        { u"up"_s, double(m_tunnel->up()) },
        { u"down"_s, double(m_tunnel->down()) },
        { u"connected_since"_s, m_tunnel->connectedSince() },
    };
}

void DevDaemon::onTunnelChanged()
{
    log((u"tunnel %1 %2 %3"_s.arg(m_tunnel->state(), m_tunnel->address(), m_tunnel->errorText()))
                .simplified());
    broadcastStatus();
    // The periodic status push runs only while the tunnel is active, and it is started only when
    // not already running.
    if (!m_tunnel->isActive())
        m_statusPushTimer->stop();
    else if (!m_statusPushTimer->isActive())
        m_statusPushTimer->start();
}

// --- Sign-in -----------------------------------------------------------------------

void DevDaemon::onLoginStart(PipeSession *session)
{
    const QUrl page = m_signInPage->open();
    // An empty URL means the sign-in page could not be opened, and no expiry timer is started.
    if (page.isEmpty()) {
        sendError(session, u"sign-in page unavailable"_s);
        return;
    }
    m_signInExpiry->start();
    // expires_at uses the same lifetime as the expiry timer, with milliseconds dropped before
    // formatting. A second login_start restarts that timer.
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addSecs(m_options.signInLifetimeSecs);
    log(u"sign-in page at "_s + page.toString());
    session->send(QJsonObject {
            { u"type"_s, u"browser_opened"_s },
            { u"login_url"_s, page.toString() },
            { u"expires_at"_s, rfc3339(expiry.addMSecs(-expiry.time().msec())) },
    });
}

void DevDaemon::onLoginCancel(PipeSession *session)
{
    // Cancelling with nothing pending answers only the asking session. A real cancel goes to every
    // ready session.
    if (!m_signInPage->isPending()) {
        session->send(QJsonObject { { u"type"_s, u"login_failed"_s },
                                    { u"error"_s, u"no sign-in in progress"_s } });
        return;
    }
    m_signInPage->close();
    m_signInExpiry->stop();
    broadcast(QJsonObject { { u"type"_s, u"login_failed"_s },
                            { u"error"_s, u"sign-in cancelled"_s } });
}

void DevDaemon::onSignInConfirmed()
{
    // The expiry is stopped first so it cannot report failure for a finished sign-in.
    // login_complete then goes out before the status carrying the new username.
    m_signInExpiry->stop();
    signIn(m_options.username);
    broadcast(QJsonObject { { u"type"_s, u"login_complete"_s } });
    broadcastStatus();
}

// The expiry failure goes to every ready session, not only the one that asked for the page.
void DevDaemon::onSignInExpired()
{
    m_signInPage->close();
    broadcast(
            QJsonObject { { u"type"_s, u"login_failed"_s }, { u"error"_s, u"sign-in expired"_s } });
}

void DevDaemon::onLogout()
{
    const auto answer = [this] {
        signOut();
        broadcast(QJsonObject { { u"type"_s, u"logged_out"_s } });
    };
    // With a logout delay set, both the sign-out and its broadcast wait. The asking session gets
    // no separate answer before then.
    if (m_logoutDelayMs == 0) {
        answer();
        return;
    }
    log(u"logout answered in %1 ms"_s.arg(m_logoutDelayMs));
    QTimer::singleShot(m_logoutDelayMs, this, answer);
}

void DevDaemon::signIn(const QString &username)
{
    m_authenticated = true;
    m_username = username;
    log(u"signed in as "_s + username);
}

void DevDaemon::signOut()
{
    m_authenticated = false;
    m_username.clear();
    // A signed-out account has no tunnel.
    if (m_tunnel->state() != "disconnected"_L1)
        m_tunnel->stop();
    log(u"signed out"_s);
}

// --- Tunnel and kill switch ---------------------------------------------------------

bool DevDaemon::startTunnel(const QString &transport, QString *error)
{
    // Refused while signed out, so neither the pipe nor the control channel can start a tunnel
    // without an account.
    if (!m_authenticated) {
        *error = u"not signed in"_s;
        return false;
    }
    m_tunnel->start(transport.isEmpty() ? u"tls"_s : transport);
    return true;
}

void DevDaemon::onConnect(PipeSession *session, const QJsonValue &payload)
{
    const QString problem = connectPayloadProblem(payload);
    if (!problem.isEmpty()) {
        sendError(session, u"connect: "_s + problem);
        return;
    }
    QString error;
    // A missing transport member reads as an empty string, which startTunnel turns into tls.
    if (!startTunnel(payload.toObject().value("transport"_L1).toString(), &error))
        sendError(session, u"connect: "_s + error);
}

bool DevDaemon::setKillSwitchMode(const QString &mode)
{
    // A mode other than never, on_connect or always is refused and leaves the current mode as it
    // was. The change is not broadcast here.
    if (!killSwitchModes.contains(mode))
        return false;
    m_killSwitchMode = mode;
    log(u"kill switch "_s + mode);
    return true;
}

void DevDaemon::onSetKillSwitch(PipeSession *session, const QJsonValue &payload)
{
    // value on a non-object payload reads as undefined, so a bad payload and a bad mode both get
    // the same error.
    const QJsonValue mode = payload.toObject().value("mode"_L1);
    if (!payload.isObject() || !mode.isString() || !setKillSwitchMode(mode.toString()))
        sendError(session, u"set_kill_switch: \"mode\" must be "_s + oneOf(killSwitchModes));
}

// --- Diagnostics -------------------------------------------------------------------

QString DevDaemon::diagFolder() const
{
    if (!m_options.diagFolder.isEmpty())
        return m_options.diagFolder;
    // Without a configured folder, archives go to a diag folder beside the token file.
    return QFileInfo(m_options.tokenPath).absoluteDir().filePath(u"diag"_s);
}

QByteArray DevDaemon::effectiveConfiguration() const
{
    // Everything that shapes this daemon's behaviour, but never the token itself.
    const QJsonObject configuration {
        { u"daemon"_s, u"tovivpn-devdaemon"_s },
        { u"version"_s, m_version },
        { u"socket"_s, m_options.socketPath },
        { u"token_file"_s, m_options.tokenPath },
        { u"kill_switch_mode"_s, m_killSwitchMode },
        { u"authenticated"_s, m_authenticated },
        { u"username"_s, m_username },
        { u"tunnel"_s,
          QJsonObject { { u"state"_s, m_tunnel->state() },
                        { u"transport"_s, m_tunnel->transport() },
                        { u"endpoint"_s, m_tunnel->endpoint() } } },
        { u"status_push_ms"_s, m_options.statusPushMs },
        { u"connect_delay_ms"_s, m_options.tunnel.connectDelayMs },
    };
    return QJsonDocument(configuration).toJson(QJsonDocument::Indented);
}

void DevDaemon::onGetDiag(PipeSession *session)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDir folder(diagFolder());
    // The name includes milliseconds, so two requests in the same second get different files.
    const QString path = folder.absoluteFilePath(
            u"tovivpn-diag-%1.zip"_s.arg(now.toString(u"yyyyMMdd-HHmmsszzz"_s)));
    log(u"writing diagnostics to "_s + path);

    ZipArchive archive;
    // The log holds at most maxLogLines lines, joined with newlines and ending with one.
    archive.addFile(u"daemon.log"_s, m_log.join(u'\n').toUtf8() + '\n');
    archive.addFile(u"config.json"_s, effectiveConfiguration());
    QSaveFile file(path);
    // With QSaveFile, no partial archive is left at the path when any step fails.
    if (!QDir().mkpath(folder.absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(archive.bytes()) < 0 || !file.commit()) {
        sendError(session, u"diagnostics could not be written"_s);
        return;
    }
    // The interface copies the archive as the signed-in user.
    QFile::setPermissions(
            path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    session->send(QJsonObject { { u"type"_s, u"diag_ready"_s }, { u"diag_path"_s, path } });
}

// --- Updates -----------------------------------------------------------------------

void DevDaemon::announceUpdate(const QString &version)
{
    m_updateVersion = version;
    m_updateStage = UpdateStage::Available;
    m_updateProgress = 0;
    // A new announcement restarts the cycle: a running download stops and progress returns to 0.
    m_updateTimer->stop();
    log(u"update %1 available"_s.arg(version));
    broadcast(
            QJsonObject { { u"type"_s, u"update_available"_s }, { u"update_version"_s, version } });
}

void DevDaemon::onInstallUpdate(PipeSession *session)
{
    switch (m_updateStage) {
    case UpdateStage::None:
        sendError(session, u"update not available"_s);
        return;
    case UpdateStage::Available:
        m_updateStage = UpdateStage::Downloading;
        m_updateProgress = 0;
        // Progress 0 is sent at once, and each timer tick then adds 10.
        broadcast(QJsonObject { { u"type"_s, u"update_progress"_s }, { u"update_progress"_s, 0 } });
        m_updateTimer->start();
        return;
    case UpdateStage::Ready:
        session->send(QJsonObject { { u"type"_s, u"update_ready"_s } });
        return;
    case UpdateStage::Downloading:
    case UpdateStage::Applying:
        return; // already on its way; progress keeps coming
    }
}

void DevDaemon::onUpdateStep()
{
    // Each tick adds 10, capped at 100, so ten ticks from 0 finish the download. With
    // failNextUpdate set, the fourth tick, at 40, fails instead and the stage returns to
    // Available, so install_update can start over. The flag clears, so the next attempt succeeds.
    m_updateProgress = qMin(100, m_updateProgress + 10);
    if (m_failNextUpdate && m_updateProgress >= 40) {
        m_failNextUpdate = false;
        m_updateTimer->stop();
        m_updateStage = UpdateStage::Available;
        log(u"update download failed on request"_s);
        broadcast(QJsonObject { { u"type"_s, u"error"_s },
                                { u"error"_s, u"update download failed"_s } });
        return;
    }
    broadcast(QJsonObject { { u"type"_s, u"update_progress"_s },
                            { u"update_progress"_s, m_updateProgress } });
    if (m_updateProgress < 100)
        return;
    m_updateTimer->stop();
    m_updateStage = UpdateStage::Ready;
    broadcast(QJsonObject { { u"type"_s, u"update_ready"_s } });
}

void DevDaemon::onApplyUpdate(PipeSession *session)
{
    QString error;
    if (!applyUpdate(false, &error))
        sendError(session, error);
}

bool DevDaemon::applyUpdate(bool hold, QString *error)
{
    if (m_updateStage != UpdateStage::Ready) {
        *error = u"update not ready"_s;
        return false;
    }
    startApplying(hold);
    return true;
}

void DevDaemon::startApplying(bool hold)
{
    // Clients are told before anything stops. With hold, the daemon stays in Applying until it is
    // shut down, and no restart follows.
    m_updateStage = UpdateStage::Applying;
    broadcast(QJsonObject { { u"type"_s, u"updating"_s } });
    if (hold) {
        log(u"applying update %1: holding until shut down"_s.arg(m_updateVersion));
        return;
    }
    log(u"applying update %1: stopping, back in %2 ms"_s.arg(m_updateVersion)
                .arg(m_options.restartDelayMs));
    // As the installer would: the service stops, taking its tunnel and pipes with it.
    QTimer::singleShot(100, this, [this] {
        // Runs 100 ms after applying begins: sessions and listener close, and restartDelayMs later
        // restartAfterUpdate brings the daemon back.
        stopServing();
        QTimer::singleShot(m_options.restartDelayMs, this, &DevDaemon::restartAfterUpdate);
    });
}

void DevDaemon::restartAfterUpdate()
{
    // The announced version becomes the daemon's own, and a new token is written before listening
    // again, so clients must read the token again.
    m_version = m_updateVersion;
    m_updateVersion.clear();
    m_updateStage = UpdateStage::None;
    m_updateProgress = 0;
    QString error;
    if (!writeToken(&error) || !listen(&error)) {
        log(u"restart failed: "_s + error);
        // If the restart fails, the daemon ends through finished.
        emit finished();
    }
}

// --- Shutdown ----------------------------------------------------------------------

void DevDaemon::shutdown()
{
    log(u"shutting down on request"_s);
    stopServing();
    emit finished();
}

void DevDaemon::stopServing()
{
    // Iterates over a copy, so m_sessions may change while sessions close.
    const QList<PipeSession *> sessions = m_sessions;
    for (PipeSession *session : sessions)
        session->close();
    m_server->close();
    if (m_tunnel->state() != "disconnected"_L1)
        m_tunnel->stop();
}

void DevDaemon::dropPipes()
{
    log(u"dropping every pipe"_s);
    const QList<PipeSession *> sessions = m_sessions;
    for (PipeSession *session : sessions)
        session->drop();
}

void DevDaemon::refuseHandshakes(int count)
{
    // Negative counts become 0, which turns the fault off.
    m_refuseHandshakes = qMax(0, count);
}

void DevDaemon::setReadyDelay(int milliseconds)
{
    m_readyDelayMs = qMax(0, milliseconds);
}

void DevDaemon::pushError(const QString &text)
{
    // Sent to every ready session as an error message, without counting it in errors_sent.
    broadcast(QJsonObject { { u"type"_s, u"error"_s }, { u"error"_s, text } });
}

// --- Log ---------------------------------------------------------------------------

void DevDaemon::log(const QString &text, bool always)
{
    const QString line = QDateTime::currentDateTimeUtc().toString(u"HH:mm:ss.zzz"_s) + u' ' + text;
    m_log.append(line);
    // Keeps only the newest maxLogLines lines, dropping the oldest as each new one arrives.
    if (m_log.size() > maxLogLines)
        m_log.removeFirst();
    // quiet silences stderr entirely. Otherwise, lines logged with always false reach stderr only
    // in verbose mode, while every line still goes into the in-memory log.
    if (m_options.quiet || (!always && !m_options.verbose))
        return;
    std::fprintf(stderr, "devdaemon %s\n", qUtf8Printable(line));
    std::fflush(stderr);
}
