#include "fakedaemon.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr int settleMs = 10000; // a cold start of the program under load

// A process's descriptors where new ones go: the highest below 100 (one inherited at a high
// number takes no room there), and how many numbers below it are free.
struct LowDescriptors
{
    int highest = 0;
    int gaps = 0;
};

LowDescriptors lowDescriptors(qint64 pid)
{
    const QStringList entries = QDir(u"/proc/%1/fd"_s.arg(pid)).entryList(QDir::System);
    LowDescriptors low;
    int open = 0;
    for (const QString &entry : entries) {
        if (entry.toInt() >= 100)
            continue;
        low.highest = std::max(low.highest, entry.toInt());
        ++open;
    }
    low.gaps = low.highest + 1 - open;
    return low;
}

// Connections to a local server, held open by this process until it lets them go.
class Callers
{
public:
    Callers(const QString &name, int count)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(name);
        std::memcpy(address.sun_path, path.constData(),
                    std::min(size_t(path.size()), sizeof address.sun_path - 1));
        for (int i = 0; i < count; ++i) {
            const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (caller < 0)
                break;
            m_callers.push_back(caller);
            if (::connect(caller, reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
                0)
                ++m_connected;
        }
    }
    ~Callers()
    {
        for (const int caller : m_callers)
            ::close(caller);
    }
    Callers(const Callers &) = delete;
    Callers &operator=(const Callers &) = delete;

    int connected() const { return m_connected; }

    // How many the server has closed: turned away, or dropped with the server.
    int closedByServer() const
    {
        std::vector<pollfd> polled;
        for (const int caller : m_callers)
            polled.push_back({ caller, POLLIN, 0 });
        ::poll(polled.data(), polled.size(), 0);
        return int(std::count_if(polled.begin(), polled.end(), [](const pollfd &entry) {
            return entry.revents & (POLLIN | POLLHUP | POLLERR);
        }));
    }

private:
    std::vector<int> m_callers;
    int m_connected = 0;
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    // A private session for each test: its own runtime folder (where the single-instance
    // server lives), home, program data and daemon socket.
    struct Session
    {
        QTemporaryDir root;
        FakeDaemon daemon;
        // As on a system without a runtime folder: the temporary folder is shared.
        bool withoutRuntimeDir = false;
        // As after `su`: the variable names a runtime folder that does not exist, and that
        // no one can make (Qt makes a missing one where it can).
        bool missingRuntimeDir = false;

        QProcessEnvironment environment() const
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
            env.insert(u"TOVIVPN_SOCKET"_s, daemon.path());
            env.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"run"_s));
            env.insert(u"HOME"_s, root.filePath(u"home"_s));
            env.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"home/.config"_s));
            env.insert(u"XDG_DATA_HOME"_s, root.filePath(u"home/.local/share"_s));
            env.insert(u"PROGRAMDATA"_s, root.filePath(u"programdata"_s));
            if (withoutRuntimeDir) {
                env.remove(u"XDG_RUNTIME_DIR"_s);
                env.insert(u"TMPDIR"_s, root.filePath(u"tmp"_s));
            }
            if (missingRuntimeDir) {
                env.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"token/run"_s));
                env.insert(u"TMPDIR"_s, root.filePath(u"tmp"_s));
            }
            return env;
        }

        bool prepare()
        {
            for (const QString &folder :
                 { u"run"_s, u"home"_s, u"tmp"_s, u"programdata/ToviVPN"_s }) {
                if (!QDir(root.path()).mkpath(folder))
                    return false;
            }
            QFile::setPermissions(root.filePath(u"run"_s),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile token(root.filePath(u"programdata/ToviVPN/pipe.token"_s));
            if (!token.open(QIODevice::WriteOnly))
                return false;
            token.write("session-token\n");
            return true;
        }

        std::unique_ptr<QProcess> start(const QStringList &arguments = {}) const
        {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment());
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QString::fromUtf8(TOVIVPN_BINARY), arguments);
            return process;
        }
    };

    static bool waitForHandshake(Session &session)
    {
        return QTest::qWaitFor(
                [&] {
                    const QByteArrayList lines = session.daemon.lines();
                    return !lines.isEmpty() && lines.first().contains("session-token");
                },
                settleMs);
    }

    // A plain second start finds the first one, hands over and leaves it the only instance.
    static void expectHandOver(Session &session, const QProcess &first)
    {
        auto second = session.start();
        QVERIFY(second->waitForFinished(settleMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(session.daemon.connectionCount(), 1);
    }

    static void finish(QProcess &process)
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(settleMs))
                process.kill();
        }
    }

private slots:
    void connectsAfterStartAndHandsASecondStartOver()
    {
        Session session;
        QVERIFY(session.prepare());
        QVERIFY(session.daemon.listen());
        auto first = session.start({ u"--after-update"_s });
        QVERIFY(first->waitForStarted());
        QVERIFY(waitForHandshake(session));
        QCOMPARE(session.daemon.connectionCount(), 1);
        session.daemon.send(R"({"type":"ready","version":"1.0"})"
                            "\n");
        QTRY_COMPARE(session.daemon.lines().size(), 2);
        QCOMPARE(session.daemon.lines().at(1), R"({"cmd":"status"})");

        expectHandOver(session, *first);
        finish(*first);
    }

    void staleServerEntryIsReplaced()
    {
        Session session;
        QVERIFY(session.prepare());
        QFile stale(session.root.filePath(u"run/tovivpn-ui-single"_s));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(session.daemon.listen());

        auto first = session.start();
        QVERIFY(waitForHandshake(session));
        auto second = session.start();
        QVERIFY(second->waitForFinished(settleMs));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        finish(*first);
    }

    void squattersInTheTemporaryFolderDoNotStopTheStart_data()
    {
        QTest::addColumn<QString>("squatterFolder");
        QTest::addColumn<QString>("squatterName");
        const QString uid = QString::number(::getuid());
        QTest::newRow("listener at the former name") << QString() << u"tovivpn-ui-single-"_s + uid;
        QTest::newRow("listener in a folder open to others")
                << u"tovivpn-"_s + uid << u"tovivpn-ui-single"_s;
    }

    void squattersInTheTemporaryFolderDoNotStopTheStart()
    {
        QFETCH(QString, squatterFolder);
        QFETCH(QString, squatterName);
        Session session;
        session.withoutRuntimeDir = true;
        QVERIFY(session.prepare());
        QDir folder(session.root.filePath(u"tmp/"_s + squatterFolder));
        QVERIFY(folder.mkpath(u"."_s));
        if (!squatterFolder.isEmpty())
            QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 0777) == 0);
        QLocalServer squatter;
        QVERIFY(squatter.listen(folder.filePath(squatterName)));
        QVERIFY(session.daemon.listen());

        auto first = session.start({ u"--minimized"_s });
        QVERIFY(waitForHandshake(session));
        QCOMPARE(first->state(), QProcess::Running);
        // A second start still finds the first one, through the user's own folder.
        auto second = session.start();
        QVERIFY(second->waitForFinished(settleMs));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QTest::qWait(100);
        QVERIFY(!squatter.hasPendingConnections());
        finish(*first);
    }

    void twoStartsWithAMissingRuntimeFolderGiveOneInstance()
    {
        Session session;
        session.missingRuntimeDir = true;
        QVERIFY(session.prepare());
        QFile notAFolder(session.root.filePath(u"token"_s));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        QVERIFY(session.daemon.listen());

        auto first = session.start({ u"--minimized"_s });
        QVERIFY(waitForHandshake(session));
        expectHandOver(session, *first);
        finish(*first);
    }

    // With its descriptor table nearly full, the program meets a flood of callers: it turns
    // away what it cannot take, and afterwards a second start still hands over to it.
    void aFloodWithFewDescriptorsLeftLeavesTheServerReachable()
    {
        Session session;
        QVERIFY(session.prepare());
        QVERIFY(session.daemon.listen());
        auto first = session.start({ u"--minimized"_s });
        QVERIFY(waitForHandshake(session));
        // Only the gaps between its open descriptors are left to it: fewer than it may hold.
        const auto pid = pid_t(first->processId());
        const LowDescriptors low = lowDescriptors(pid);
        QVERIFY2(low.gaps < 8,
                 qPrintable(u"%1 free descriptors below %2"_s.arg(low.gaps).arg(low.highest)));
        rlimit original {};
        QVERIFY(::prlimit(pid, RLIMIT_NOFILE, nullptr, &original) == 0);
        rlimit lowered = original;
        lowered.rlim_cur = rlim_t(low.highest + 1);
        QVERIFY(::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr) == 0);

        constexpr int flood = 300;
        {
            Callers callers(session.root.filePath(u"run/tovivpn-ui-single"_s), flood);
            QCOMPARE(callers.connected(), flood);
            // All but the few it could take are closed, one by one or with the server.
            QVERIFY(QTest::qWaitFor([&] { return callers.closedByServer() >= flood - 8; },
                                    2 * settleMs));
        }
        QVERIFY(::prlimit(pid, RLIMIT_NOFILE, &original, nullptr) == 0);
        expectHandOver(session, *first);
        finish(*first);
    }

    void terminationShutsTheDaemonDownOnlyWithoutKillSwitch_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<bool>("shutdown");
        QTest::newRow("never") << QByteArray("never") << true;
        QTest::newRow("always") << QByteArray("always") << false;
        QTest::newRow("on_connect") << QByteArray("on_connect") << false;
    }

    void terminationShutsTheDaemonDownOnlyWithoutKillSwitch()
    {
        QFETCH(QByteArray, mode);
        QFETCH(bool, shutdown);
        Session session;
        QVERIFY(session.prepare());
        QVERIFY(session.daemon.listen());
        auto program = session.start({ u"--minimized"_s });
        QVERIFY(waitForHandshake(session));
        session.daemon.send(R"({"type":"ready","version":"1.0"})"
                            "\n");
        QTRY_COMPARE(session.daemon.lines().size(), 2);
        session.daemon.send(
                "{\"type\":\"status\",\"status\":\"disconnected\",\"kill_switch_mode\":\"" + mode +
                "\"}\n");
        // A ping would prove the report was handled, but the program sends none: give the
        // event loop a moment instead; the report is tiny and local.
        QTest::qWait(300);

        program->terminate();
        QVERIFY(program->waitForFinished(settleMs));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        QTest::qWait(100);
        QCOMPARE(session.daemon.count(R"({"cmd":"shutdown"})"), shutdown ? 1 : 0);
    }

    void failedAttemptsGiveUpWithoutADaemon()
    {
        Session session;
        QVERIFY(session.prepare());
        auto program = session.start();
        QVERIFY(program->waitForStarted());
        // Without a daemon the program keeps running quietly after its retries.
        QTest::qWait(7000);
        QCOMPARE(program->state(), QProcess::Running);
        finish(*program);
        QCOMPARE(program->exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
