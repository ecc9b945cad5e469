#pragma once

#include "ipc/lineframer.h"
#include "ipc/pipeendpoint.h"
#include "ipc/statusreport.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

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
    using Clock = std::function<qint64()>;
    using PeerCheck = std::function<PipeEndpoint::Peer(qintptr descriptor)>;

    static constexpr int reconnectDelayMs = 500;
    static constexpr int statusPollIntervalMs = 1500;
    static constexpr int errorRetryLimit = 10;
    static constexpr int quitWriteWaitMs = 500;
    // Once the quick retries are spent, the client keeps trying with a pause that
    // doubles from the first to the last and then stays there.
    static constexpr int slowRetryFirstMs = 1000;
    static constexpr int slowRetryLastMs = 60000;
    // What one turn of the event loop handles of a backlog of received lines; the rest
    // waits for the next turn, so a flooding daemon cannot freeze the window.
    static constexpr qsizetype linesPerTurn = 256;
    static constexpr qsizetype bytesPerTurn = 256 * 1024;
    // How long the first connection may take to tell whether the user is signed in
    // before the interface stops waiting for it.
    static constexpr int accountWaitMs = 1000;

    explicit PipeClient(QObject *parent = nullptr);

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
    double up() const { return double(m_up); }
    double down() const { return double(m_down); }
    double upSpeed() const { return m_upSpeed; }
    double downSpeed() const { return m_downSpeed; }
    QString connectedSince() const { return m_connectedSince; }

    // Why the daemon cannot be used right now, in words for the user ("the daemon is not
    // running (nothing listens at /run/tovivpn/tovivpn.sock)"); empty before the first
    // attempt and once the daemon said "ready".
    QString daemonProblem() const { return m_daemonProblem; }
    // Whether an attempt to reach the daemon is under way: the socket is opening, or open
    // and waiting for the daemon's "ready".
    bool reachingDaemon() const;

    // The socket path (or pipe name) this client opens; taken from the platform at
    // construction, replaceable before the first connection.
    QString pipeName() const { return m_pipeName; }
    void setPipeName(const QString &name) { m_pipeName = name; }

    // Time source for the speed computation, in milliseconds since the epoch.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Who may serve the pipe; the platform's check unless a test replaces it.
    void setPeerCheck(PeerCheck check) { m_peerCheck = std::move(check); }

    // Frames received bytes into lines and dispatches them in arrival order: a slice at
    // once, the rest on the following turns of the event loop.
    void receiveBytes(const QByteArray &bytes);

    Q_INVOKABLE void connectToPipe();
    // Tries the pipe at once when no connection is open or being opened (the user shows
    // the window or presses the dial): a daemon that came back is found without waiting
    // out the pause.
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
    // One message of a slice, with a status report already read so that consecutive
    // reports can be compared.
    struct Inbound
    {
        QJsonObject message;
        std::optional<StatusReport> report;
    };

    void scheduleRetry();
    void resetRetryBudget();
    void refusePeer(const PipeEndpoint::Peer &peer);
    void setDaemonProblem(QLocalSocket::LocalSocketError error);
    static QString handshakePendingText();
    void noteClosedBeforeReady();
    void pullFromSocket();
    bool handleSlice();
    void dispatchSlice(const std::vector<Inbound> &slice);
    void dispatchAll();

    bool isConnected() const;
    void writeMessage(const QJsonObject &message);
    bool sendPlainCommand(const QString &name);
    bool sendAndWait(const QString &name);
    void sendHandshake();

    void setStatus(const QString &text);
    void setAccountKnown();
    void setVpnState(const QString &state, const QString &address, const QString &transport);
    void zeroSpeeds();

    void dispatch(const QJsonObject &message);
    void onReady(const QJsonObject &message);
    void onPong(const QJsonObject &message);
    void onLoginComplete();
    void onLoggedOut();
    void onBrowserOpened(const QJsonObject &message);
    void onStatusReport(const StatusReport &report);
    void applyTrafficSample(const StatusReport &report);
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
    LineFramer m_framer;
    QString m_pipeName;
    Clock m_clock;
    PeerCheck m_peerCheck;

    int m_errorRetryCount = 0;
    int m_slowRetryMs = slowRetryFirstMs;
    bool m_accessDeniedRaised = false;
    bool m_ready = false; // the daemon answered this connection's handshake
    bool m_peerRefused = false; // this connection's peer may not have the token
    quint64 m_connectionSerial = 0;
    bool m_handlingLines = false;
    // A sign-in this client began: it may open the browser once, until it ends.
    enum class SignIn { None, Started, BrowserOpened } m_signIn = SignIn::None;
    int m_diagRequests = 0; // "get_diag" sent on this connection and not yet answered
    bool m_shutdownSent = false;
    bool m_applyingUpdate = false;
    qint64 m_lastSampleTime = 0;

    QString m_status = QStringLiteral("disconnected");
    QString m_daemonProblem;
    bool m_authenticated = false;
    bool m_accountKnown = false;
    QString m_username;
    QString m_vpnState = QStringLiteral("disconnected");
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
    qint64 m_up = 0;
    qint64 m_down = 0;
    double m_upSpeed = 0;
    double m_downSpeed = 0;
    QString m_connectedSince;
};
