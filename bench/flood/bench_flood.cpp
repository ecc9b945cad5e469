// A daemon that floods the pipe: N "status" reports written as fast as a real local
// socket takes them, into the pipe client wired to the statistics store as start-up
// wires them. Reports the longest event-loop stall while the flood is digested, the
// time to digest it, and whether the history's totals and the order of tunnel states
// match what the daemon sent.
//
//   bench_flood [--quick] [N]     (default 100000 reports; --quick: 5000)
//
// The daemon runs on a thread of its own, so the stalls measured are the client's.
// Goals: no stall over 50 ms, digested within 2 s. Exit status 1 when totals or order
// differ (always checked), 2 when a goal is missed (not checked with --quick).

#include "app/startup.h"
#include "ipc/pipeclient.h"
#include "stats/statsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 stallGoalMs = 50;
constexpr qint64 digestGoalMs = 2000;

struct Flood
{
    QByteArray stream;
    QStringList states; // the tunnel states in the order the daemon reports them
    qint64 up = 0;
    qint64 down = 0;
};

// One tunnel session: a few "connecting" reports, then "connected" with growing
// counters, a short "reconnecting" spell two fifths of the way, and "connected" again.
Flood makeFlood(int count)
{
    Flood flood;
    QRandomGenerator random(42);
    for (int i = 0; i < count; ++i) {
        QByteArray state = "connected";
        if (i < 10)
            state = "connecting";
        else if (i >= count * 2 / 5 && i < count * 2 / 5 + 5)
            state = "reconnecting";
        if (i >= 10) {
            flood.up += random.bounded(20000, 200000);
            flood.down += random.bounded(100000, 2000000);
        }
        if (flood.states.isEmpty() || flood.states.last() != QLatin1StringView(state))
            flood.states.append(QString::fromLatin1(state));
        flood.stream += R"({"type":"status","authenticated":true,)"
                        R"("kill_switch_mode":"on_connect","username":"user@example.org",)"
                        R"("status":")" +
                state +
                R"(","ip":"10.8.0.14","transport":"tls","endpoint":"127.0.0.1:51820",)"
                R"("attempt":0,"error":"","up":)" +
                QByteArray::number(flood.up) + ",\"down\":" + QByteArray::number(flood.down) +
                R"(,"connected_since":"2026-12-12T09:41:07+03:00"})"
                "\n";
    }
    return flood;
}

// The daemon's side: answers the handshake with "ready" and the whole flood in one write.
class FloodDaemon : public QObject
{
public:
    FloodDaemon(QString path, QByteArray stream)
        : m_path(std::move(path))
        , m_stream(std::move(stream))
    {
    }

    bool listen()
    {
        m_server = new QLocalServer(this);
        QObject::connect(m_server, &QLocalServer::newConnection, this, [this] {
            QLocalSocket *socket = m_server->nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                m_handshake += socket->readAll();
                if (m_answered || !m_handshake.contains('\n'))
                    return;
                m_answered = true;
                socket->write(R"({"type":"ready","version":"flood"})"
                              "\n" +
                              m_stream);
            });
        });
        return m_server->listen(m_path);
    }

private:
    QString m_path;
    QByteArray m_stream;
    QLocalServer *m_server = nullptr;
    QByteArray m_handshake;
    bool m_answered = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool quick = arguments.removeAll(u"--quick"_s) > 0;
    const int count = !arguments.isEmpty() ? std::max(20, arguments.first().toInt())
                                           : (quick ? 5000 : 100000);

    const Flood flood = makeFlood(count);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString socketPath = folder.filePath(u"daemon.sock"_s);

    QThread daemonThread;
    auto *daemon = new FloodDaemon(socketPath, flood.stream);
    daemon->moveToThread(&daemonThread);
    QObject::connect(&daemonThread, &QThread::finished, daemon, &QObject::deleteLater);
    daemonThread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
            daemon, [&] { listening = daemon->listen(); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        std::fprintf(stderr, "cannot listen at %s\n", qPrintable(socketPath));
        return 1;
    }

    // Wired as start-up wires them.
    PipeClient pipeClient;
    PipeClient::Platform platform = PipeClient::systemPlatform();
    platform.pipeName = socketPath;
    pipeClient.setPlatform(platform);
    StatsStore statsStore(folder.filePath(u"stats.db"_s));
    feedStatistics(pipeClient, statsStore);

    QStringList statesSeen;
    int trafficNotices = 0;
    QObject::connect(&pipeClient, &PipeClient::vpnStateChanged, &pipeClient, [&] {
        if (statesSeen.isEmpty() || statesSeen.last() != pipeClient.vpnState())
            statesSeen.append(pipeClient.vpnState());
    });

    // The event loop's heartbeat: the gap between two ticks of a 1 ms timer is how long
    // the loop was kept from running.
    QElapsedTimer clock;
    clock.start();
    qint64 floodStartedAt = -1;
    qint64 digestedAt = -1;
    qint64 lastTick = 0;
    std::vector<qint64> gaps;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (floodStartedAt >= 0)
            gaps.push_back(now - lastTick);
        lastTick = now;
    });
    QObject::connect(&pipeClient, &PipeClient::versionReceived, [&] {
        floodStartedAt = clock.elapsed();
        lastTick = floodStartedAt;
    });
    QObject::connect(&pipeClient, &PipeClient::trafficChanged, [&] {
        ++trafficNotices;
        if (digestedAt < 0 && StatsStore::byteCount(pipeClient.up()) == flood.up &&
            StatsStore::byteCount(pipeClient.down()) == flood.down) {
            digestedAt = clock.elapsed();
            // A few more loop turns, so a stall at the very end is measured too.
            QTimer::singleShot(20, &application, &QCoreApplication::quit);
        }
    });
    QTimer::singleShot(120000, &application, [&] {
        std::fprintf(stderr, "the flood was not digested within two minutes\n");
        application.exit(1);
    });

    heartbeat.start();
    pipeClient.connectToPipe();
    const int loopResult = application.exec();
    heartbeat.stop();
    daemonThread.quit();
    daemonThread.wait();
    if (loopResult != 0)
        return loopResult;

    statsStore.refresh();
    const qint64 storedUp = StatsStore::byteCount(statsStore.weekUp());
    const qint64 storedDown = StatsStore::byteCount(statsStore.weekDown());
    std::sort(gaps.begin(), gaps.end());
    const qint64 maxStall = gaps.empty() ? 0 : gaps.back();
    const qint64 p99Stall = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
    const qint64 digestMs = digestedAt - floodStartedAt;

    std::printf("status reports:      %d (%lld bytes)\n", count,
                static_cast<long long>(flood.stream.size()));
    std::printf("digested in:         %lld ms (goal < %lld)\n", static_cast<long long>(digestMs),
                static_cast<long long>(digestGoalMs));
    std::printf("longest loop stall:  %lld ms, 99th percentile %lld ms (goal <= %lld)\n",
                static_cast<long long>(maxStall), static_cast<long long>(p99Stall),
                static_cast<long long>(stallGoalMs));
    std::printf("traffic notices:     %d\n", trafficNotices);
    std::printf("history totals:      up %lld of %lld, down %lld of %lld\n",
                static_cast<long long>(storedUp), static_cast<long long>(flood.up),
                static_cast<long long>(storedDown), static_cast<long long>(flood.down));
    std::printf("tunnel states:       %s\n", qPrintable(statesSeen.join(u" > "_s)));

    if (storedUp != flood.up || storedDown != flood.down || statesSeen != flood.states) {
        std::fprintf(stderr,
                     "FAIL: the history or the order of states differs from the daemon's\n");
        return 1;
    }
    if (!quick && (maxStall > stallGoalMs || digestMs >= digestGoalMs)) {
        std::fprintf(stderr, "goal missed\n");
        return 2;
    }
    return 0;
}
