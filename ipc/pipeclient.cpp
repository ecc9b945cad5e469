#include "ipc/pipeclient.h"

#include "ipc/jsonfields.h"
#include "ipc/pipeendpoint.h"
#include "ipc/statusreport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

bool isActiveState(const QString &state)
{
    return state == "connected"_L1 || state == "reconnecting"_L1 || state == "connecting"_L1;
}

template<typename T> bool assignIfChanged(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

QJsonArray usableSplitRules(const QVariantList &rules)
{
    QJsonArray usable;
    for (const QVariant &element : rules) {
        const QVariantMap rule = element.toMap();
        const QString id = rule.value(u"id"_s).toString();
        if (id.isEmpty())
            continue;
        const QString value = rule.value(u"value"_s).toString();
        if (value.isEmpty())
            continue;
        usable.append(QJsonObject {
                { u"id"_s, id },
                { u"type"_s, rule.value(u"type"_s).toString() },
                { u"value"_s, value },
                { u"route"_s, rule.value(u"route"_s).toString() },
        });
    }
    return usable;
}

} // namespace

PipeClient::PipeClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
    , m_reconnectTimer(new QTimer(this))
    , m_statusPollTimer(new QTimer(this))
    , m_pipeName(PipeEndpoint::daemonPipeName())
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(reconnectDelayMs);
    m_statusPollTimer->setInterval(statusPollIntervalMs);

    connect(m_socket, &QLocalSocket::connected, this, &PipeClient::onConnected);
    connect(m_socket, &QLocalSocket::disconnected, this, &PipeClient::onDisconnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &PipeClient::onReadyRead);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &PipeClient::onError);
    connect(m_reconnectTimer, &QTimer::timeout, this, &PipeClient::tryReconnect);
    connect(m_statusPollTimer, &QTimer::timeout, this, &PipeClient::sendStatusQuery);
}

// --- Connection lifecycle ---------------------------------------------------------

void PipeClient::connectToPipe()
{
    m_errorRetryCount = 0;
    if (m_socket->state() != QLocalSocket::UnconnectedState)
        m_socket->disconnectFromServer();
    setStatus(u"connecting..."_s);
    m_socket->connectToServer(m_pipeName, QIODevice::ReadWrite);
}

void PipeClient::tryReconnect()
{
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        m_socket->connectToServer(m_pipeName, QIODevice::ReadWrite);
}

void PipeClient::onConnected()
{
    // Whatever a dropped connection left half-received must not prefix this one's lines.
    m_framer.clear();
    m_errorRetryCount = 0;
    setStatus(u"connected — sending handshake"_s);
    sendHandshake();
}

void PipeClient::onDisconnected()
{
    m_statusPollTimer->stop();
    if (m_authenticated) {
        m_authenticated = false;
        emit authenticatedChanged();
    }
    setVpnState(u"disconnected"_s, QString(), QString());
    if (m_shutdownSent) {
        // The daemon was told to stop; a retry queued by the error that may precede
        // this notification must not bring the connection back.
        m_reconnectTimer->stop();
    } else {
        m_errorRetryCount = 0;
        m_reconnectTimer->start();
    }
    m_shutdownSent = false;
    setStatus(u"disconnected"_s);
}

void PipeClient::onError(QLocalSocket::LocalSocketError error)
{
    setStatus(u"error: "_s + m_socket->errorString());
    if (m_errorRetryCount < errorRetryLimit && !m_shutdownSent) {
        ++m_errorRetryCount;
        m_reconnectTimer->start();
    }
    if (error == QLocalSocket::SocketAccessError)
        emit accessDenied();
}

// --- Transport and framing --------------------------------------------------------

bool PipeClient::isConnected() const
{
    return m_socket->state() == QLocalSocket::ConnectedState;
}

void PipeClient::writeMessage(const QJsonObject &message)
{
    // QJsonObject keeps its members sorted, so compact output is in ascending key order.
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    line.append('\n');
    m_socket->write(line);
    m_socket->flush();
}

void PipeClient::sendHandshake()
{
    writeMessage(QJsonObject {
            { u"magic"_s, u"TOVIVPN_IPC"_s },
            { u"token"_s, PipeEndpoint::readToken() },
            { u"version"_s, 1 },
    });
}

void PipeClient::onReadyRead()
{
    receiveBytes(m_socket->readAll());
}

void PipeClient::receiveBytes(const QByteArray &bytes)
{
    m_framer.feed(bytes, [this](QByteArrayView line) {
        QJsonParseError error;
        const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            dispatch(document.object());
    });
}

// --- Outbound commands ------------------------------------------------------------

bool PipeClient::sendPlainCommand(const QString &name)
{
    if (!isConnected()) {
        setStatus(u"not connected"_s);
        return false;
    }
    writeMessage(QJsonObject { { u"cmd"_s, name } });
    return true;
}

void PipeClient::sendPing()
{
    sendPlainCommand(u"ping"_s);
}
void PipeClient::sendLoginStart()
{
    sendPlainCommand(u"login_start"_s);
}
void PipeClient::sendLoginCancel()
{
    sendPlainCommand(u"login_cancel"_s);
}
void PipeClient::sendLogout()
{
    sendPlainCommand(u"logout"_s);
}
void PipeClient::sendDisconnect()
{
    sendPlainCommand(u"disconnect"_s);
}
void PipeClient::sendStatusQuery()
{
    sendPlainCommand(u"status"_s);
}
void PipeClient::sendGetDiag()
{
    sendPlainCommand(u"get_diag"_s);
}
void PipeClient::sendInstallUpdate()
{
    sendPlainCommand(u"install_update"_s);
}

void PipeClient::sendSetKillSwitchMode(const QString &mode)
{
    if (!isConnected()) {
        setStatus(u"not connected"_s);
        return;
    }
    writeMessage(QJsonObject {
            { u"cmd"_s, u"set_kill_switch"_s },
            { u"payload"_s, QJsonObject { { u"mode"_s, mode } } },
    });
    // The mode changes only when the daemon's report confirms it.
    sendStatusQuery();
}

void PipeClient::sendConnectWithSplit(bool whitelist, bool games, const QString &transport,
                                      const QString &defaultRoute, const QVariantList &rules)
{
    if (!isConnected()) {
        setStatus(u"not connected"_s);
        return;
    }
    QJsonObject payload {
        { u"whitelist"_s, whitelist },
        { u"games"_s, games },
        { u"split_default_route"_s, defaultRoute == "direct"_L1 ? u"direct"_s : u"vpn"_s },
        { u"split_rules"_s, usableSplitRules(rules) },
    };
    if (!transport.isEmpty())
        payload.insert(u"transport"_s, transport);
    writeMessage(QJsonObject { { u"cmd"_s, u"connect"_s }, { u"payload"_s, payload } });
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
    writeMessage(QJsonObject { { u"cmd"_s, name } });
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

    const bool active = isActiveState(state);
    if (!active)
        zeroSpeeds();

    if (active && !m_statusPollTimer->isActive())
        m_statusPollTimer->start();
    else if (!active)
        m_statusPollTimer->stop();
}

void PipeClient::zeroSpeeds()
{
    if (m_upSpeed == 0 && m_downSpeed == 0 && m_lastSampleTime == 0)
        return;
    m_upSpeed = 0;
    m_downSpeed = 0;
    m_lastSampleTime = 0;
    emit trafficChanged();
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
        emit browserOpened(JsonField::string(message, "login_url"_L1),
                           JsonField::string(message, "expires_at"_L1));
    else if (type == "login_complete"_L1)
        onLoginComplete();
    else if (type == "login_failed"_L1)
        emit loginFailed(JsonField::string(message, "error"_L1));
    else if (type == "logged_out"_L1)
        onLoggedOut();
    else if (type == "status"_L1)
        onStatusReport(message);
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
    const QString version = JsonField::string(message, "version"_L1);
    setStatus(u"ready — daemon v"_s + version);
    emit versionReceived(version);
    sendStatusQuery();
}

void PipeClient::onPong(const QJsonObject &message)
{
    const QString version = JsonField::string(message, "version"_L1);
    setStatus(u"pong v"_s + version);
    emit versionReceived(version);
}

void PipeClient::onLoginComplete()
{
    if (!m_authenticated) {
        m_authenticated = true;
        emit authenticatedChanged();
    }
    setStatus(u"authenticated"_s);
    emit loginComplete();
}

void PipeClient::onLoggedOut()
{
    if (m_authenticated) {
        m_authenticated = false;
        emit authenticatedChanged();
    }
    setVpnState(u"disconnected"_s, QString(), QString());
    setStatus(u"logged out"_s);
    emit loggedOut();
}

void PipeClient::onStatusReport(const QJsonObject &message)
{
    const StatusReport report = StatusReport::read(message);
    if (report.authenticated && assignIfChanged(m_authenticated, *report.authenticated))
        emit authenticatedChanged();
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

    applyTrafficSample(report);
}

void PipeClient::applyTrafficSample(const StatusReport &report)
{
    if (report.up == m_up && report.down == m_down && report.connectedSince == m_connectedSince)
        return;

    const qint64 now = m_clock();
    const bool sameSession = m_lastSampleTime > 0 && report.connectedSince == m_connectedSince &&
            report.up >= m_up && report.down >= m_down;
    if (!sameSession) {
        m_upSpeed = 0;
        m_downSpeed = 0;
    } else {
        const double elapsedSeconds = double(now - m_lastSampleTime) / 1000.0;
        // Two samples closer than this would give a meaningless spike.
        if (elapsedSeconds > 0.2) {
            m_upSpeed = double(report.up - m_up) / elapsedSeconds;
            m_downSpeed = double(report.down - m_down) / elapsedSeconds;
        }
    }
    m_lastSampleTime = now;
    m_up = report.up;
    m_down = report.down;
    m_connectedSince = report.connectedSince;
    emit trafficChanged();
}

void PipeClient::onDiagReady(const QJsonObject &message)
{
    // Only the file name is taken from the daemon, so the copy cannot land outside
    // the desktop folder.
    const QString archive = JsonField::string(message, "diag_path"_L1);
    const QString fileName = QFileInfo(archive).fileName();
    if (fileName.isEmpty()) {
        setStatus(u"diag copy failed"_s);
        return;
    }
    const QString destination =
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + u'/' + fileName;
    QFile::remove(destination);
    if (!QFile::copy(archive, destination)) {
        setStatus(u"diag copy failed"_s);
        return;
    }
    emit diagReady(destination);
}

void PipeClient::onUpdateAvailable(const QJsonObject &message)
{
    m_updateAvailable = true;
    m_updateVersion = JsonField::string(message, "update_version"_L1);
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
    const QString text = JsonField::string(message, "error"_L1);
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
