/*
 * Runs the real program and the development daemon as separate processes sharing one temporary
 * folder, so a test can drive and inspect them. The constructor builds the folder tree and log
 * files, and startDaemon and startProgram launch the two processes against the daemon socket kept
 * in the folder. control opens a fresh connection to the daemon's control socket for each line and
 * reads one reply line, which daemonState and the accessors after it parse as JSON. The destructor
 * asks any running instance to quit, stops both processes and, if the test failed, prints the tail
 * of each log.
 */
#pragma once

// The real program and the real development daemon, each a process of its own, in a private
// folder: socket, program data, home and runtime folder. The program's binary and the
// daemon's are given by the test's build.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class LiveSession
{
public:
    // Both in milliseconds. startMs bounds each process start and the daemon readiness poll,
    // stepMs bounds each wait for a control reply, and run allows startMs + stepMs (30000 ms) for
    // a whole command.
    static constexpr int startMs = 20000;
    static constexpr int stepMs = 10000;

    struct Run
    {
        // Stays -1 when a command times out or crashes, so neither can pass for exit code 0.
        int exitCode = -1;
        QString out;
        QString err;
    };

    LiveSession(QString program, QString daemon)
        : m_programPath(std::move(program))
        , m_daemonPath(std::move(daemon))
    {
        // control appends ".control" to this path to reach the daemon's control channel.
        m_socket = m_folder.filePath(QStringLiteral("daemon.sock"));
        for (const char *folder : { "home", "config/Tovi", "data", "cache", "runtime" })
            QDir(m_folder.path()).mkpath(QLatin1StringView(folder));
        // Owner-only access, as the XDG base directory spec requires of XDG_RUNTIME_DIR, which
        // environment() points here.
        QFile::setPermissions(m_folder.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Only standard error is logged. The destructor prints the last 4000 bytes of each log
        // when a test fails.
        m_daemon.setStandardErrorFile(m_folder.filePath(QStringLiteral("daemon.log")));
        m_program.setStandardErrorFile(m_folder.filePath(QStringLiteral("program.log")));
    }

    ~LiveSession()
    {
        // A program that a command started on its own is no child of ours: ask it to go.
        run({ QStringLiteral("--quit") });
        // stop returns at once for a process that was never started or has already ended.
        stop(m_program);
        stop(m_daemon);
        if (QTest::currentTestFailed()) {
            for (const char *log : { "daemon.log", "program.log" }) {
                QFile file(m_folder.filePath(QLatin1StringView(log)));
                if (file.open(QIODevice::ReadOnly))
                    qInfo().noquote() << "---" << log << "---\n" << file.readAll().right(4000);
            }
        }
    }

    QString folder() const { return m_folder.path(); }
    QString instanceServer() const
    {
        return m_folder.filePath(QStringLiteral("runtime/tovivpn-ui-single"));
    }

    void writeSettings(const QByteArray &ini)
    {
        // This is config/Tovi under the XDG_CONFIG_HOME given to the program. A failed open is
        // silently ignored.
        QFile file(m_folder.filePath(QStringLiteral("config/Tovi/ToviVPN.conf")));
        if (file.open(QIODevice::WriteOnly))
            file.write(ini);
    }

    bool startDaemon(const QStringList &options)
    {
        m_daemon.setStandardInputFile(QProcess::nullDevice());
        m_daemon.start(m_daemonPath,
                       QStringList { QStringLiteral("--socket"), m_socket,
                                     QStringLiteral("--program-data"),
                                     m_folder.filePath(QStringLiteral("programdata")),
                                     QStringLiteral("--verbose") } +
                               options);
        // waitForStarted only proves the launch. Polling until "state" gets a non-empty reply
        // proves the control socket answers, within another startMs.
        return m_daemon.waitForStarted(startMs) &&
                QTest::qWaitFor([this] { return !control(QStringLiteral("state")).isEmpty(); },
                                startMs);
    }

    bool startProgram()
    {
        m_program.setProcessEnvironment(environment());
        m_program.setStandardInputFile(QProcess::nullDevice());
        // Standard output is discarded, while standard error still goes to program.log.
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_program.start(m_programPath, { QStringLiteral("--minimized") });
        return m_program.waitForStarted(startMs);
    }

    QProcess &program() { return m_program; }

    // The program's environment: nothing of the real session, no display or bus.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS" })
            env.remove(QLatin1StringView(name));
        const auto in = [this](const char *name) {
            return m_folder.filePath(QLatin1StringView(name));
        };
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TOVIVPN_SOCKET"), m_socket);
        env.insert(QStringLiteral("PROGRAMDATA"), in("programdata"));
        env.insert(QStringLiteral("HOME"), in("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), in("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), in("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), in("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), in("runtime"));
        return env;
    }

    // Runs the program as a command from a terminal, to its end.
    Run run(const QStringList &arguments, const QString &wrapper = {},
            const QStringList &wrapperArguments = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setStandardInputFile(QProcess::nullDevice());
        // With a wrapper W and wrapperArguments {"-a"}, arguments {"--quit"} start W -a <program>
        // --quit.
        if (wrapper.isEmpty())
            process.start(m_programPath, arguments);
        else
            process.start(wrapper, wrapperArguments + QStringList { m_programPath } + arguments);
        Run result;
        // On timeout the process is killed and the result keeps exitCode -1 with empty out and
        // err.
        if (!process.waitForFinished(startMs + stepMs)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash yields -1 rather than whatever exit code QProcess reports for it.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString control(const QString &line) const
    {
        QLocalSocket socket;
        socket.connectToServer(m_socket + QStringLiteral(".control"));
        // An empty answer means no connection within 1 s, which the startDaemon poll reads as not
        // ready yet.
        if (!socket.waitForConnected(1000))
            return {};
        socket.write(line.toUtf8() + '\n');
        QByteArray answer;
        // Chunks are joined until a newline arrives, or until stepMs passes with no data. The trim
        // then drops the newline.
        while (!answer.contains('\n') && socket.waitForReadyRead(stepMs))
            answer += socket.readAll();
        return QString::fromUtf8(answer).trimmed();
    }

    QJsonObject daemonState() const
    {
        // An empty or unparsable reply gives an empty object, so vpnState returns an empty string
        // and commands and count return 0.
        return QJsonDocument::fromJson(control(QStringLiteral("state")).toUtf8()).object();
    }
    QString vpnState() const
    {
        return daemonState().value(QLatin1StringView("vpn_state")).toString();
    }
    int commands(const char *name) const
    {
        return daemonState().value(QLatin1StringView("commands"))[QLatin1StringView(name)].toInt();
    }
    int count(const char *name) const
    {
        return daemonState().value(QLatin1StringView("counts"))[QLatin1StringView(name)].toInt();
    }

    // The process is asked to terminate first, then killed if it is still running after 5 s, with
    // up to 5 s more to reap it.
    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_folder;
    QString m_programPath;
    QString m_daemonPath;
    QString m_socket;
    // Declared after m_folder, so both processes are destroyed before the temporary folder is
    // removed.
    QProcess m_daemon;
    QProcess m_program;
};
