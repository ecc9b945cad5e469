#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Makes sure a daemon runs when the interface starts, and brings the interface back
// after the daemon has applied an update and restarted itself.
class DaemonLauncher : public QObject
{
    Q_OBJECT

public:
    // What the launcher asks of the system; tests replace any part with a stand-in.
    struct Platform
    {
        // Asks whether the installed service runs the daemon or is starting it, and hands
        // the answer over: at once where the question is local and quick (the Windows
        // service manager), later from the event loop where it goes to another process
        // (systemctl), so nothing waits for that. The context owns whatever the question
        // needs and ends it when destroyed.
        std::function<void(QObject *context, std::function<void(bool)> answer)> checkService;
        // Starts the daemon in foreground mode, detached and without a window or console.
        std::function<void(const QString &daemonPath)> startDaemon;
        // Starts the relaunch script, detached and hidden; nothing waits for it.
        std::function<void(const QString &scriptPath)> startRelaunchScript;
        // The folder the relaunch script goes into; an empty text when none can be had.
        std::function<QString()> scriptFolder;
        // Creates the script file with this text; false when it cannot.
        std::function<bool(const QString &path, const QByteArray &text)> writeScript;
        // Where the script keeps its log, which outlives it for the user and for support;
        // given the script's own fresh folder. Empty where the script text names its log.
        std::function<QString(const QString &scriptFolder)> relaunchLog;
        QString programFolder; // where the daemon executable lies beside the interface
        QString programPath; // the interface executable that the script starts again
    };

    static Platform systemPlatform();
    static QString daemonExecutableName();
    static QString relaunchScriptName();

    // The script text for this system: what relaunchAfterUpdate writes.
    static QByteArray relaunchScript(const QString &programPath, const QString &logPath);
    // Both texts, callable on any system so each can be checked everywhere.
    // The Windows text takes the path as the bytes its interpreter is to read.
    static QByteArray windowsRelaunchScript(const QByteArray &programPath);
    static QByteArray unixRelaunchScript(const QString &programPath, const QString &logPath);

    explicit DaemonLauncher(QObject *parent = nullptr);

    void setPlatform(Platform platform) { m_platform = std::move(platform); }

    // Checks the service and starts the daemon when the answer says so; serviceChecked()
    // follows the decision, before this returns when the answer comes at once.
    void ensureDaemon();

signals:
    void serviceChecked();

public:
    static void relaunchAfterUpdate();
    static void relaunchAfterUpdate(const Platform &platform);

private:
    // The service check, the script's place and the process starts of this system.
    static Platform systemCalls();
    void startDaemonIfPresent();

    Platform m_platform;
};
