#pragma once

#include "devdaemon/tunnel.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class PipeSession;
class QLocalServer;
class QTcpServer;
class QTimer;
class SignInPage;

// What the development daemon is started with: where it serves, what it pretends to be,
// and the faults it starts with.
struct DevDaemonOptions
{
    QString socketPath;
    QString tokenPath;
    QString diagFolder; // empty: a "diag" folder beside the token
    QString daemonVersion;
    QString username = QStringLiteral("developer@tovivpn.test");
    bool signedIn = false;
    bool startConnected = false;
    QString killSwitchMode = QStringLiteral("never");
    QString updateVersion; // announced to every client when not empty
    int refuseHandshakes = 0;
    int readyDelayMs = 0;
    bool verbose = false; // every line in and out on stderr
    bool quiet = false; // nothing on stderr (tests)

    int statusPushMs = 1500;
    int handshakeTimeoutMs = 10000;
    int signInLifetimeSecs = 600;
    int updateStepMs = 300;
    int restartDelayMs = 3000;
    Tunnel::Timing tunnel;
};

// A stand-in for the privileged daemon: the pipe server with its token and handshake,
// the tunnel, sign-in, kill switch, diagnostics and updates, plus faults on demand.
class DevDaemon : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxLogLines = 5000;

    explicit DevDaemon(const DevDaemonOptions &options, QObject *parent = nullptr);
    ~DevDaemon() override;

    // Writes a fresh token and starts serving; false with a reason when it cannot.
    bool start(QString *error);

    QString version() const { return m_version; }
    QString token() const { return m_token; }
    QString socketPath() const { return m_options.socketPath; }
    Tunnel *tunnel() const { return m_tunnel; }
    // Counters and state for the control channel and the tests.
    QJsonObject report() const;

    // Faults and scenario steps.
    void dropPipes();
    void refuseHandshakes(int count);
    void setReadyDelay(int milliseconds);
    void announceUpdate(const QString &version);
    void failNextUpdate(bool fail) { m_failNextUpdate = fail; }
    // Applies a ready update without any client asking, as an installer started elsewhere
    // would; `hold` keeps serving instead of stopping for the restart. False with a reason
    // when no update is ready.
    bool applyUpdate(bool hold, QString *error);
    // Answers "logout" this much later (0: at once), so the client's wait can be seen.
    void setLogoutDelay(int milliseconds) { m_logoutDelayMs = qMax(0, milliseconds); }
    void pushError(const QString &text);
    bool setKillSwitchMode(const QString &mode);
    void signIn(const QString &username);
    void signOut();
    bool startTunnel(const QString &transport, QString *error);
    // Sends every ready client a status report now.
    void broadcastStatus();
    // Stops serving, as after "shutdown", and raises finished().
    void shutdown();

signals:
    // After "shutdown": the daemon has stopped serving and the process should end.
    void finished();

private:
    enum class UpdateStage { None, Available, Downloading, Ready, Applying };

    bool writeToken(QString *error);
    bool listen(QString *error);
    void onNewConnection();
    void onLine(PipeSession *session, const QByteArray &line);
    void onHandshake(PipeSession *session, const QByteArray &line);
    void refuse(PipeSession *session, const QString &reason);
    void sendReady(PipeSession *session);
    void onCommand(PipeSession *session, const QByteArray &line);
    void runCommand(PipeSession *session, const QString &command, const QJsonValue &payload);
    void sendError(PipeSession *session, const QString &text);
    void broadcast(const QJsonObject &message);
    QJsonObject statusReport() const;
    void onTunnelChanged();

    void onLoginStart(PipeSession *session);
    void onLoginCancel(PipeSession *session);
    void onSignInConfirmed();
    void onSignInExpired();
    void onLogout();
    void onConnect(PipeSession *session, const QJsonValue &payload);
    void onSetKillSwitch(PipeSession *session, const QJsonValue &payload);
    void onGetDiag(PipeSession *session);
    void onInstallUpdate(PipeSession *session);
    void onUpdateStep();
    void onApplyUpdate(PipeSession *session);
    void startApplying(bool hold);
    void restartAfterUpdate();
    void stopServing();

    QString diagFolder() const;
    QByteArray effectiveConfiguration() const;
    void log(const QString &text, bool always = true);

    DevDaemonOptions m_options;
    QLocalServer *m_server = nullptr;
    QTcpServer *m_endpointListener = nullptr;
    Tunnel *m_tunnel = nullptr;
    SignInPage *m_signInPage = nullptr;
    QTimer *m_statusPushTimer = nullptr;
    QTimer *m_signInExpiry = nullptr;
    QTimer *m_updateTimer = nullptr;
    QList<PipeSession *> m_sessions;

    QString m_version;
    QString m_token;
    bool m_authenticated = false;
    QString m_username;
    QString m_killSwitchMode;
    int m_refuseHandshakes = 0;
    int m_readyDelayMs = 0;
    int m_logoutDelayMs = 0;
    UpdateStage m_updateStage = UpdateStage::None;
    QString m_updateVersion;
    int m_updateProgress = 0;
    bool m_failNextUpdate = false;

    int m_nextSessionId = 1;
    QHash<QString, int> m_counts;
    QHash<QString, int> m_commandCounts;
    QStringList m_log;
};
