#pragma once

#include "ipc/inboundreader.h"
#include "ipc/pipeendpoint.h"
#include "ipc/retrypolicy.h"
#include "ipc/statusreport.h"
#include "ipc/trafficmeter.h"
#include "ipc/vpnstate.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

class QTimer;

// The program's only channel to the privileged daemon: one local socket carrying one
// compact JSON object per line each way. Holds everything the interface knows about
// the tunnel, the account and pending updates; that state changes only when the
// daemon reports it.
class PipeClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool authenticated READ authenticated NOTIFY authenticatedChanged)
    Q_PROPERTY(bool accountKnown READ accountKnown NOTIFY accountKnownChanged)
    Q_PROPERTY(QString username READ username NOTIFY usernameChanged)
    Q_PROPERTY(QString vpnState READ vpnState NOTIFY vpnStateChanged)
    Q_PROPERTY(QString vpnIp READ vpnIp NOTIFY vpnStateChanged)
    Q_PROPERTY(QString transport READ transport NOTIFY vpnStateChanged)
    Q_PROPERTY(QString endpoint READ endpoint NOTIFY vpnStateChanged)
    Q_PROPERTY(int attempt READ attempt NOTIFY vpnStateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY vpnStateChanged)
    Q_PROPERTY(QString killSwitchMode READ killSwitchMode NOTIFY killSwitchChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateAvailableChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY updating)
    Q_PROPERTY(int updateProgress READ updateProgress NOTIFY updating)
    Q_PROPERTY(bool updateReady READ updateReady NOTIFY updateReadyChanged)
    Q_PROPERTY(double up READ up NOTIFY trafficChanged)
    Q_PROPERTY(double down READ down NOTIFY trafficChanged)
    Q_PROPERTY(double upSpeed READ upSpeed NOTIFY trafficChanged)
    Q_PROPERTY(double downSpeed READ downSpeed NOTIFY trafficChanged)
    Q_PROPERTY(QString connectedSince READ connectedSince NOTIFY trafficChanged)

public:
    // What the client takes from the system; tests replace any part with a stand-in.
    struct Platform
    {
        // The socket path (or pipe name) to open.
        QString pipeName;
        // Milliseconds since the epoch, for the speed computation.
        std::function<qint64()> now;
        // Who may serve the pipe: the token goes only to the system or this user.
        std::function<PipeEndpoint::Peer(qintptr descriptor)> servingPeer;
    };

    // Where the connection stands: what C++ callers read instead of the status text.
    enum class Stage {
        NotStarted, // connectToPipe() has not been called yet
        Closed, // no connection open, or one being opened (reachingDaemon() tells which)
        PeerRefused, // open, but served by someone who may not have the token
        AwaitingReady, // handshake sent, the daemon's "ready" not yet received
        Ready, // the daemon answered this connection's handshake
    };

    static constexpr int reconnectDelayMs = RetryPolicy::quickPauseMs;
    static constexpr int statusPollIntervalMs = 1500;
    static constexpr int errorRetryLimit = RetryPolicy::quickRetryLimit;
    static constexpr int quitWriteWaitMs = 500;
    // Once the quick retries are spent, the client keeps trying with a pause that
    // doubles from the first to the last and then stays there.
    static constexpr int slowRetryFirstMs = RetryPolicy::slowPauseFirstMs;
    static constexpr int slowRetryLastMs = RetryPolicy::slowPauseLastMs;
    // What one turn of the event loop handles of a backlog of received lines; the rest
    // waits for the next turn, so a flooding daemon cannot freeze the window.
    static constexpr qsizetype linesPerTurn = InboundReader::linesPerTurn;
    static constexpr qsizetype bytesPerTurn = InboundReader::bytesPerTurn;
    // How long the first connection may take to tell whether the user is signed in
    // before the interface stops waiting for it.
    static constexpr int accountWaitMs = 1000;

    static Platform systemPlatform();

    explicit PipeClient(QObject *parent = nullptr);

    // Before the first connection.
    void setPlatform(Platform platform) { m_platform = std::move(platform); }

    QString status() const { return m_status; }
    bool authenticated() const { return m_authenticated; }
    // Whether `authenticated` means anything yet: true from the daemon's first report on
    // the account, or once the daemon could not be reached or kept the client waiting.
    // It never goes back, so a later loss of the daemon reads as signed out, as before.
    bool accountKnown() const { return m_accountKnown; }
    QString username() const { return m_username; }
    QString vpnState() const { return m_vpnState; }
    QString vpnIp() const { return m_vpnIp; }
    QString transport() const { return m_transport; }
    QString endpoint() const { return m_endpoint; }
    int attempt() const { return m_attempt; }
    QString errorText() const { return m_errorText; }
    QString killSwitchMode() const { return m_killSwitchMode; }
    bool updateAvailable() const { return m_updateAvailable; }
    QString updateVersion() const { return m_updateVersion; }
    bool isUpdating() const { return m_isUpdating; }
    int updateProgress() const { return m_updateProgress; }
    bool updateReady() const { return m_updateReady; }
    double up() const { return double(m_traffic.up()); }
    double down() const { return double(m_traffic.down()); }
    double upSpeed() const { return m_traffic.upSpeed(); }
    double downSpeed() const { return m_traffic.downSpeed(); }
    QString connectedSince() const { return m_traffic.connectedSince(); }

    // Why the daemon cannot be used right now, in words for the user ("the daemon is not
    // running (nothing listens at /run/tovivpn/tovivpn.sock)"); empty before the first
    // attempt and once the daemon said "ready".
    QString daemonProblem() const;
    // Whether an attempt to reach the daemon is under way: the socket is opening, or open
    // and waiting for the daemon's "ready".
    bool reachingDaemon() const;
    Stage connectionStage() const { return m_stage; }

    // The socket path (or pipe name) this client opens.
    QString pipeName() const { return m_platform.pipeName; }

    // Frames received bytes into lines and dispatches them in arrival order: a slice at
    // once, the rest on the following turns of the event loop.
    void receiveBytes(const QByteArray &bytes);

    Q_INVOKABLE void connectToPipe();
    // Tries the pipe at once when no connection is open or being opened (the user shows
    // the window or presses the dial): a daemon that came back is found without waiting
    // out the pause. Before the first connectToPipe() it does nothing: that call would
    // close whatever this one opened.
    Q_INVOKABLE void retryNow();

    Q_INVOKABLE void sendPing();
    Q_INVOKABLE void sendLoginStart();
    Q_INVOKABLE void sendLoginCancel();
    Q_INVOKABLE void sendLogout();
    Q_INVOKABLE void sendDisconnect();
    Q_INVOKABLE void sendStatusQuery();
    Q_INVOKABLE void sendGetDiag();
    Q_INVOKABLE void sendInstallUpdate();
    Q_INVOKABLE void sendSetKillSwitchMode(const QString &mode);
    Q_INVOKABLE void sendConnectWithSplit(bool whitelist, bool games, const QString &transport,
                                          const QString &defaultRoute, const QVariantList &rules);
    Q_INVOKABLE void sendConnect(bool whitelist, bool games, const QString &transport);
    Q_INVOKABLE void sendConnect(bool whitelist, bool games);
    Q_INVOKABLE void sendConnect(bool whitelist);
    Q_INVOKABLE void sendConnect();
    Q_INVOKABLE void sendShutdown();
    Q_INVOKABLE void sendApplyUpdate();

public slots:
    // Leaves the daemon running when a kill switch must keep protecting or an update
    // is being applied; otherwise tells it to shut down with us.
    void onAboutToQuit();

signals:
    void statusChanged();
    void authenticatedChanged();
    void accountKnownChanged();
    void usernameChanged();
    void vpnStateChanged();
    void killSwitchChanged();
    void trafficChanged();
    void versionReceived(const QString &version);
    void browserOpened(const QString &loginUrl, const QString &expiresAt);
    // The daemon handed out a new page for the sign-in whose browser is already open: the
    // address to open again or copy, without a second browser.
    void loginPageReissued(const QString &loginUrl, const QString &expiresAt);
    void loginComplete();
    void loginFailed(const QString &error);
    void loggedOut();
    void diagReady(const QString &destPath);
    void updateAvailableChanged();
    void updating();
    void updateReadyChanged();
    void restartConfirmed();
    void accessDenied();

private slots:
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    void onError(QLocalSocket::LocalSocketError error);
    void tryReconnect();
    void handleLines();

private:
    void scheduleRetry();
    void resetRetryBudget();
    void refusePeer(const PipeEndpoint::Peer &peer);
    void setDaemonProblem(QLocalSocket::LocalSocketError error);
    void noteClosedBeforeReady();
    bool handleSlice();
    void dispatchSlice(const InboundReader::Slice &slice);
    void dispatchAll();

    bool isConnected() const;
    void writeMessage(const QJsonObject &message);
    bool sendWhileConnected(const QJsonObject &message);
    bool sendAndWait(const QString &name);

    void setStatus(const QString &text);
    void setAccountKnown();
    void setVpnState(const QString &state, const QString &address, const QString &transport);

    void dispatch(const QJsonObject &message);
    void onReady(const QJsonObject &message);
    void onPong(const QJsonObject &message);
    void onLoginComplete();
    void onLoggedOut();
    void onBrowserOpened(const QJsonObject &message);
    void onStatusReport(const StatusReport &report);
    void onDiagReady(const QJsonObject &message);
    void onUpdateAvailable(const QJsonObject &message);
    void onUpdateProgress(const QJsonObject &message);
    void onUpdateReady();
    void onUpdating();
    void onDaemonError(const QJsonObject &message);

    QLocalSocket *m_socket = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_statusPollTimer = nullptr;
    QTimer *m_nextSliceTimer = nullptr;
    InboundReader m_reader;
    Platform m_platform = systemPlatform();

    RetryPolicy m_retryPolicy;
    bool m_accessDeniedRaised = false;
    Stage m_stage = Stage::NotStarted;
    quint64 m_connectionSerial = 0;
    bool m_handlingLines = false;
    // A sign-in this client began: it may open the browser once, until it ends.
    enum class SignIn { None, Started, BrowserOpened } m_signIn = SignIn::None;
    int m_diagRequests = 0; // "get_diag" sent on this connection and not yet answered
    bool m_shutdownSent = false;
    bool m_applyingUpdate = false;

    QString m_status = QStringLiteral("disconnected");
    // What the daemon's trouble is, when it is known; while a handshake waits for "ready"
    // and nothing is known, daemonProblem() says that it waits.
    QString m_daemonProblem;
    bool m_authenticated = false;
    bool m_accountKnown = false;
    QString m_username;
    QString m_vpnState = VpnState::disconnected;
    QString m_vpnIp;
    QString m_transport;
    QString m_endpoint;
    int m_attempt = 0;
    QString m_errorText;
    QString m_killSwitchMode = QStringLiteral("never");
    bool m_updateAvailable = false;
    QString m_updateVersion;
    bool m_isUpdating = false;
    int m_updateProgress = 0;
    bool m_updateReady = false;
    TrafficMeter m_traffic;
};
