#include "ipc/pipeclient.h"

#include "ipc/diagarchive.h"
#include "ipc/jsonfields.h"
#include "ipc/pipecommands.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(pipeLog, "tovivpn.pipe")

namespace {

template<typename T> bool assignIfChanged(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

PipeClient::Platform PipeClient::systemPlatform()
{
    return {
        PipeEndpoint::daemonPipeName(),
        [] { return QDateTime::currentMSecsSinceEpoch(); },
        &PipeEndpoint::servingPeer,
    };
}

PipeClient::PipeClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
    , m_reconnectTimer(new QTimer(this))
    , m_statusPollTimer(new QTimer(this))
    , m_nextSliceTimer(new QTimer(this))
{
    m_reconnectTimer->setObjectName(u"reconnectTimer"_s);
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(reconnectDelayMs);
    m_statusPollTimer->setInterval(statusPollIntervalMs);
    m_nextSliceTimer->setSingleShot(true);
    m_nextSliceTimer->setInterval(0);
    // What the socket holds beyond this waits in the pipe, so a flooding daemon is
    // slowed down rather than filling this process's memory.
    m_socket->setReadBufferSize(bytesPerTurn);

    connect(m_socket, &QLocalSocket::connected, this, &PipeClient::onConnected);
    connect(m_socket, &QLocalSocket::disconnected, this, &PipeClient::onDisconnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &PipeClient::onReadyRead);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &PipeClient::onError);
    connect(m_reconnectTimer, &QTimer::timeout, this, &PipeClient::tryReconnect);
    connect(m_statusPollTimer, &QTimer::timeout, this, &PipeClient::sendStatusQuery);
    connect(m_nextSliceTimer, &QTimer::timeout, this, &PipeClient::handleLines);
}

// --- Connection lifecycle ---------------------------------------------------------

void PipeClient::connectToPipe()
{
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->disconnectFromServer();
    // After the disconnection above, which counts its own loss: this is a fresh start.
    resetRetryBudget();
    m_reconnectTimer->stop();
    if (m_stage == Stage::NotStarted)
        m_stage = Stage::Closed;
    setStatus(u"connecting..."_s);
    if (!m_accountKnown)
        QTimer::singleShot(accountWaitMs, this, &PipeClient::setAccountKnown);
    m_socket->connectToServer(m_platform.pipeName, QIODevice::ReadWrite);
}

void PipeClient::retryNow()
{
    if (m_stage == Stage::NotStarted || m_socket->state() != QLocalSocket::UnconnectedState)
        return;
    m_retryPolicy.restartSlowPauses();
    m_reconnectTimer->stop();
    m_socket->connectToServer(m_platform.pipeName, QIODevice::ReadWrite);
}

void PipeClient::tryReconnect()
{
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        m_socket->connectToServer(m_platform.pipeName, QIODevice::ReadWrite);
}

void PipeClient::resetRetryBudget()
{
    m_retryPolicy.reset();
    m_accessDeniedRaised = false;
}

// Every failed attempt spends the budget: an error, a refused peer, or a connection
// that ends before the daemon's "ready". Once it is spent the client keeps trying,
// ever more slowly, so a daemon that comes back late is still found.
void PipeClient::scheduleRetry()
{
    if (m_shutdownSent)
        return;
    m_reconnectTimer->start(m_retryPolicy.pauseAfterFailure());
}

bool PipeClient::reachingDaemon() const
{
    return m_socket->state() != QLocalSocket::UnconnectedState && m_stage != Stage::Ready;
}

QString PipeClient::daemonProblem() const
{
    if (m_stage == Stage::AwaitingReady && m_daemonProblem.isEmpty())
        return u"the daemon took the connection but has not said it is ready"_s;
    return m_daemonProblem;
}

// A refusal the daemon explained, or a fault of the socket, keeps its explanation.
void PipeClient::noteClosedBeforeReady()
{
    if (m_stage == Stage::AwaitingReady && m_daemonProblem.isEmpty())
        m_daemonProblem = u"the daemon closed the connection before it was ready"_s;
}

// The socket layer's own descriptions ("QLocalSocket::connectToServer: Invalid name") say
// little to a user; these say what is wrong and where.
void PipeClient::setDaemonProblem(QLocalSocket::LocalSocketError error)
{
    switch (error) {
    case QLocalSocket::ServerNotFoundError:
        m_daemonProblem =
                u"the daemon is not running (nothing listens at %1)"_s.arg(m_platform.pipeName);
        break;
    case QLocalSocket::ConnectionRefusedError:
        m_daemonProblem =
                u"the daemon is not running (%1 refuses connections)"_s.arg(m_platform.pipeName);
        break;
    case QLocalSocket::SocketAccessError:
        m_daemonProblem =
                u"this user may not open the daemon's socket %1"_s.arg(m_platform.pipeName);
        break;
    case QLocalSocket::SocketTimeoutError:
        m_daemonProblem =
                u"the daemon's socket %1 did not answer in time"_s.arg(m_platform.pipeName);
        break;
    case QLocalSocket::PeerClosedError:
        noteClosedBeforeReady();
        break;
    default:
        m_daemonProblem = u"the daemon's socket %1 cannot be used (%2)"_s.arg(
                m_platform.pipeName, m_socket->errorString());
        break;
    }
}

void PipeClient::onConnected()
{
    // Whatever a dropped connection left half-received must not prefix this one's lines.
    m_reader.clear();
    m_nextSliceTimer->stop();
    ++m_connectionSerial;
    m_signIn = SignIn::None;
    m_diagRequests = 0;

    // The token goes only to a pipe served by the system or by this user.
    const PipeEndpoint::Peer peer = m_platform.servingPeer(m_socket->socketDescriptor());
    if (!peer.trusted) {
        refusePeer(peer);
        return;
    }
    m_stage = Stage::AwaitingReady;
    m_daemonProblem.clear();
    setStatus(u"connected — sending handshake"_s);
    writeMessage(PipeCommands::handshake(PipeEndpoint::readToken()));
}

void PipeClient::refusePeer(const PipeEndpoint::Peer &peer)
{
    const QString who = peer.identity.isEmpty() ? u"an unknown user"_s : peer.identity;
    qCWarning(pipeLog).noquote() << "Not talking to the daemon's pipe" << m_platform.pipeName
                                 << "- it is served by" << who
                                 << "rather than by the system or this user; nothing was sent";
    m_stage = Stage::PeerRefused;
    m_daemonProblem = u"the daemon's socket %1 is served by another user (%2), not by the "
                      "system; nothing was sent to it"_s.arg(m_platform.pipeName, who);
    setStatus(u"error: the daemon's pipe is served by another user ("_s + who +
              u"), not by the system; nothing was sent to it"_s);
    // The disconnection that follows counts the attempt against the budget.
    m_socket->abort();
}

void PipeClient::onDisconnected()
{
    // Whatever the daemon said before closing is heard first, in order.
    const quint64 serial = m_connectionSerial;
    if (!m_handlingLines)
        dispatchAll();
    if (serial != m_connectionSerial)
        return; // a handler has already opened the next connection
    m_nextSliceTimer->stop();
    m_reader.clear();
    ++m_connectionSerial;

    const bool wasReady = m_stage == Stage::Ready;
    const bool peerRefused = m_stage == Stage::PeerRefused;
    if (wasReady)
        m_daemonProblem = u"the daemon closed the connection"_s;
    else
        noteClosedBeforeReady();
    m_stage = Stage::Closed;
    m_signIn = SignIn::None;
    m_diagRequests = 0;

    m_statusPollTimer->stop();
    if (m_authenticated) {
        m_authenticated = false;
        emit authenticatedChanged();
    }
    setAccountKnown();
    setVpnState(VpnState::disconnected, QString(), QString());
    if (m_shutdownSent) {
        // The daemon was told to stop; a retry queued by the error that may precede
        // this notification must not bring the connection back.
        m_reconnectTimer->stop();
    } else if (wasReady) {
        // A daemon that served us and went away (a restart, an update) gets a fresh budget.
        resetRetryBudget();
        m_reconnectTimer->start(reconnectDelayMs);
    } else {
        scheduleRetry();
    }
    m_shutdownSent = false;
    // A refused peer keeps its reason in view.
    if (!peerRefused)
        setStatus(u"disconnected"_s);
}

void PipeClient::onError(QLocalSocket::LocalSocketError error)
{
    setAccountKnown();
    setDaemonProblem(error);
    setStatus(u"error: "_s + m_socket->errorString());
    // The peer closing an open pipe is followed by the disconnection, which counts it.
    if (error != QLocalSocket::PeerClosedError)
        scheduleRetry();
    if (error == QLocalSocket::SocketAccessError && !m_accessDeniedRaised) {
        m_accessDeniedRaised = true;
        emit accessDenied();
    }
}

// --- Transport and framing --------------------------------------------------------

bool PipeClient::isConnected() const
{
    return m_socket->state() == QLocalSocket::ConnectedState;
}

void PipeClient::writeMessage(const QJsonObject &message)
{
    m_socket->write(PipeCommands::line(message));
    m_socket->flush();
}

void PipeClient::onReadyRead()
{
    handleLines();
}

void PipeClient::receiveBytes(const QByteArray &bytes)
{
    m_reader.append(bytes);
    handleLines();
}

// One slice of the received lines; the rest waits for the next turn of the event loop,
// so the window stays responsive under a flood.
void PipeClient::handleLines()
{
    if (m_handlingLines)
        return; // a handler waited on the socket: the running slice or the next one picks it up
    if (handleSlice())
        m_nextSliceTimer->start();
}

// Returns whether more may be waiting.
bool PipeClient::handleSlice()
{
    m_handlingLines = true;
    m_reader.pullFrom(*m_socket);
    dispatchSlice(m_reader.takeSlice());
    m_handlingLines = false;
    return m_reader.hasCompleteLine() || m_socket->bytesAvailable() > 0;
}

void PipeClient::dispatchSlice(const InboundReader::Slice &slice)
{
    const quint64 serial = m_connectionSerial;
    for (size_t i = 0; i < slice.size(); ++i) {
        const InboundReader::Inbound &inbound = slice[i];
        if (inbound.report) {
            // Reports that arrived together: the interface shows the latest.
            if (!InboundReader::isSuperseded(slice, i))
                onStatusReport(*inbound.report);
        } else {
            dispatch(inbound.message);
        }
        if (serial != m_connectionSerial)
            return; // a handler started a new connection: the rest belongs to the old one
    }
}

void PipeClient::dispatchAll()
{
    while (handleSlice()) { }
}

// --- Outbound commands ------------------------------------------------------------

bool PipeClient::sendWhileConnected(const QJsonObject &message)
{
    if (!isConnected()) {
        setStatus(u"not connected"_s);
        return false;
    }
    writeMessage(message);
    return true;
}

void PipeClient::sendPing()
{
    sendWhileConnected(PipeCommands::plain(u"ping"_s));
}
void PipeClient::sendLoginStart()
{
    if (sendWhileConnected(PipeCommands::plain(u"login_start"_s)))
        m_signIn = SignIn::Started;
}
void PipeClient::sendLoginCancel()
{
    if (sendWhileConnected(PipeCommands::plain(u"login_cancel"_s)))
        m_signIn = SignIn::None;
}
void PipeClient::sendLogout()
{
    sendWhileConnected(PipeCommands::plain(u"logout"_s));
}
void PipeClient::sendDisconnect()
{
    sendWhileConnected(PipeCommands::plain(u"disconnect"_s));
}
void PipeClient::sendStatusQuery()
{
    sendWhileConnected(PipeCommands::plain(u"status"_s));
}
void PipeClient::sendGetDiag()
{
    if (sendWhileConnected(PipeCommands::plain(u"get_diag"_s)))
        ++m_diagRequests;
}
void PipeClient::sendInstallUpdate()
{
    sendWhileConnected(PipeCommands::plain(u"install_update"_s));
}

void PipeClient::sendSetKillSwitchMode(const QString &mode)
{
    // The mode changes only when the daemon's report confirms it.
    if (sendWhileConnected(PipeCommands::setKillSwitch(mode)))
        sendStatusQuery();
}

void PipeClient::sendConnectWithSplit(bool whitelist, bool games, const QString &transport,
                                      const QString &defaultRoute, const QVariantList &rules)
{
    sendWhileConnected(PipeCommands::connect(whitelist, games, transport, defaultRoute, rules));
}

void PipeClient::sendConnect(bool whitelist, bool games, const QString &transport)
{
    sendConnectWithSplit(whitelist, games, transport, u"vpn"_s, {});
}

void PipeClient::sendConnect(bool whitelist, bool games)
{
    sendConnect(whitelist, games, QString());
}

void PipeClient::sendConnect(bool whitelist)
{
    sendConnect(whitelist, false);
}

void PipeClient::sendConnect()
{
    sendConnect(false);
}

bool PipeClient::sendAndWait(const QString &name)
{
    if (!isConnected())
        return false;
    writeMessage(PipeCommands::plain(name));
    // Sent while the process may be about to exit: give the bytes a moment to leave.
    if (isConnected() && m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(quitWriteWaitMs);
    return true;
}

void PipeClient::sendShutdown()
{
    if (!isConnected())
        return;
    m_shutdownSent = true;
    sendAndWait(u"shutdown"_s);
}

void PipeClient::sendApplyUpdate()
{
    if (!isConnected())
        return;
    m_applyingUpdate = true;
    sendAndWait(u"apply_update"_s);
}

void PipeClient::onAboutToQuit()
{
    if (!m_applyingUpdate && m_killSwitchMode == "never"_L1)
        sendShutdown();
}

// --- Client state -----------------------------------------------------------------

void PipeClient::setAccountKnown()
{
    if (m_accountKnown)
        return;
    m_accountKnown = true;
    emit accountKnownChanged();
}

void PipeClient::setStatus(const QString &text)
{
    if (assignIfChanged(m_status, text))
        emit statusChanged();
}

void PipeClient::setVpnState(const QString &state, const QString &address, const QString &transport)
{
    bool changed = assignIfChanged(m_vpnState, state);
    changed |= assignIfChanged(m_vpnIp, address);
    changed |= assignIfChanged(m_transport, transport);
    if (changed)
        emit vpnStateChanged();

    const bool active = VpnState::isActive(state);
    if (!active && m_traffic.rest())
        emit trafficChanged();

    if (active && !m_statusPollTimer->isActive())
        m_statusPollTimer->start();
    else if (!active)
        m_statusPollTimer->stop();
}

// --- Inbound messages -------------------------------------------------------------

void PipeClient::dispatch(const QJsonObject &message)
{
    const QString type = JsonField::string(message, "type"_L1);
    if (type == "ready"_L1)
        onReady(message);
    else if (type == "pong"_L1)
        onPong(message);
    else if (type == "browser_opened"_L1)
        onBrowserOpened(message);
    else if (type == "login_complete"_L1)
        onLoginComplete();
    else if (type == "login_failed"_L1) {
        m_signIn = SignIn::None;
        emit loginFailed(JsonField::displayText(message, "error"_L1));
    } else if (type == "logged_out"_L1)
        onLoggedOut();
    else if (type == "status"_L1)
        onStatusReport(StatusReport::read(message));
    else if (type == "diag_ready"_L1)
        onDiagReady(message);
    else if (type == "update_available"_L1)
        onUpdateAvailable(message);
    else if (type == "update_progress"_L1)
        onUpdateProgress(message);
    else if (type == "update_ready"_L1)
        onUpdateReady();
    else if (type == "updating"_L1)
        onUpdating();
    else if (type == "error"_L1)
        onDaemonError(message);
}

void PipeClient::onReady(const QJsonObject &message)
{
    const QString version = JsonField::displayText(message, "version"_L1);
    // Only a daemon that took our handshake earns a fresh retry budget.
    m_stage = Stage::Ready;
    m_daemonProblem.clear();
    resetRetryBudget();
    setStatus(u"ready — daemon v"_s + version);
    emit versionReceived(version);
    sendStatusQuery();
}

void PipeClient::onPong(const QJsonObject &message)
{
    const QString version = JsonField::displayText(message, "version"_L1);
    setStatus(u"pong v"_s + version);
    emit versionReceived(version);
}

// One browser per sign-in this client began: a daemon cannot make the program open
// page after page. A later page of the same sign-in only replaces the address.
void PipeClient::onBrowserOpened(const QJsonObject &message)
{
    if (m_signIn == SignIn::None)
        return;
    // An address is not shown, but it still must not grow without bound.
    constexpr qsizetype maxAddressLength = 8192;
    const QString loginUrl =
            JsonField::bounded(JsonField::string(message, "login_url"_L1), maxAddressLength);
    const QString expiresAt = JsonField::displayText(message, "expires_at"_L1);
    if (m_signIn == SignIn::BrowserOpened) {
        emit loginPageReissued(loginUrl, expiresAt);
        return;
    }
    m_signIn = SignIn::BrowserOpened;
    emit browserOpened(loginUrl, expiresAt);
}

void PipeClient::onLoginComplete()
{
    m_signIn = SignIn::None;
    if (!m_authenticated) {
        m_authenticated = true;
        emit authenticatedChanged();
    }
    setAccountKnown();
    setStatus(u"authenticated"_s);
    emit loginComplete();
}

void PipeClient::onLoggedOut()
{
    if (m_authenticated) {
        m_authenticated = false;
        emit authenticatedChanged();
    }
    setAccountKnown();
    setVpnState(VpnState::disconnected, QString(), QString());
    setStatus(u"logged out"_s);
    emit loggedOut();
}

void PipeClient::onStatusReport(const StatusReport &report)
{
    if (report.authenticated && assignIfChanged(m_authenticated, *report.authenticated))
        emit authenticatedChanged();
    // After the account's own change, so that the screen picked next is the right one.
    if (report.authenticated)
        setAccountKnown();
    if (report.killSwitchMode && assignIfChanged(m_killSwitchMode, *report.killSwitchMode))
        emit killSwitchChanged();
    if (assignIfChanged(m_username, report.username))
        emit usernameChanged();

    setVpnState(report.state, report.address, report.transport);

    bool detailsChanged = assignIfChanged(m_endpoint, report.endpoint);
    detailsChanged |= assignIfChanged(m_attempt, report.attempt);
    detailsChanged |= assignIfChanged(m_errorText, report.error);
    if (detailsChanged)
        emit vpnStateChanged();

    if (m_traffic.take(report, m_platform.now))
        emit trafficChanged();
}

// Only in answer to our own "get_diag": the daemon cannot make the program copy files
// the user did not ask for.
void PipeClient::onDiagReady(const QJsonObject &message)
{
    if (m_diagRequests <= 0)
        return;
    --m_diagRequests;
    const QString destination = DiagArchive::copyToFolder(
            JsonField::string(message, "diag_path"_L1), DiagArchive::desktopFolder());
    if (destination.isEmpty()) {
        setStatus(u"diag copy failed"_s);
        return;
    }
    emit diagReady(destination);
}

void PipeClient::onUpdateAvailable(const QJsonObject &message)
{
    m_updateAvailable = true;
    m_updateVersion = JsonField::displayText(message, "update_version"_L1);
    m_isUpdating = false;
    m_updateProgress = 0;
    m_updateReady = false;
    emit updateAvailableChanged();
    emit updating();
    emit updateReadyChanged();
}

void PipeClient::onUpdateProgress(const QJsonObject &message)
{
    m_isUpdating = true;
    m_updateProgress = JsonField::integer(message, "update_progress"_L1);
    emit updating();
}

void PipeClient::onUpdateReady()
{
    m_isUpdating = false;
    m_updateProgress = 100;
    m_updateReady = true;
    emit updating();
    emit updateReadyChanged();
}

void PipeClient::onUpdating()
{
    m_isUpdating = true;
    m_updateProgress = 100;
    emit updating();
    if (m_applyingUpdate)
        emit restartConfirmed();
}

void PipeClient::onDaemonError(const QJsonObject &message)
{
    const QString text = JsonField::displayText(message, "error"_L1);
    // Before "ready" an error is the daemon turning the handshake down.
    if (m_stage != Stage::Ready && m_stage != Stage::PeerRefused)
        m_daemonProblem = u"the daemon refused the connection: "_s + text;
    setStatus(u"error: "_s + text);
    if (assignIfChanged(m_errorText, text))
        emit vpnStateChanged();
    const bool updateFailed = (m_isUpdating || m_applyingUpdate) && text.startsWith("update "_L1);
    if (updateFailed) {
        m_isUpdating = false;
        m_updateProgress = 0;
        m_applyingUpdate = false;
        emit updating();
    }
}
