/*
 * Tests PingProber in two ways: how destinationOf splits a target string into host and port, and
 * how probes behave against loopback servers started inside this process. Each test drives the
 * prober through setTarget, setActive, probeNow and setPlatform, then watches pingChanged,
 * targetChanged and activeChanged with QSignalSpy, along with the servers' newConnection counts. A
 * measured round trip shows as a pingMs of zero or more, and a refused or unanswered probe shows
 * as -1. isProbing says whether a probe is in flight. BlackholedListener makes a port that never
 * completes a handshake, so the timeout path can be reached.
 */
#include "desktop/pingprober.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Every probe here goes to a loopback port of this process.
class PingProberTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDestinationOfATarget_data();
    void readsTheDestinationOfATarget();
    void measuresAListeningPort();
    void reportsARefusedPort();
    void announcesATargetChange();
    void targetChangeDropsTheProbeOfTheOldServer();
    void deactivationStopsTicksButNotTheProbeInFlight();
    void probesOnEveryTickWhileActive();
    void destructionDuringAProbeReportsNothing();
    void aProbeWithoutAnswerTimesOut();

private:
    static QString targetOf(const QTcpServer &server);
    static quint16 closedPort();
};

QString PingProberTest::targetOf(const QTcpServer &server)
{
    return u"127.0.0.1:%1"_s.arg(server.serverPort());
}

// The returned port had a listener a moment ago and has none now, so a probe sent there is
// expected to be refused.
quint16 PingProberTest::closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Every row with no usable port (absent, empty, zero, above 65535, negative or not a number)
// expects 443. The host is the text before the port, and a colon-only prefix or an unbracketed
// IPv6 address is kept whole as the host.
void PingProberTest::readsTheDestinationOfATarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("host and port") << u"127.0.0.1:80"_s << u"127.0.0.1"_s << 80;
    QTest::newRow("name and port") << u"localhost:8080"_s << u"localhost"_s << 8080;
    QTest::newRow("bare host") << u"localhost"_s << u"localhost"_s << 443;
    QTest::newRow("trailing colon") << u"localhost:"_s << u"localhost"_s << 443;
    QTest::newRow("port zero") << u"127.0.0.1:0"_s << u"127.0.0.1"_s << 443;
    QTest::newRow("highest port") << u"127.0.0.1:65535"_s << u"127.0.0.1"_s << 65535;
    QTest::newRow("port above 65535") << u"127.0.0.1:65536"_s << u"127.0.0.1"_s << 443;
    QTest::newRow("negative port") << u"127.0.0.1:-80"_s << u"127.0.0.1"_s << 443;
    QTest::newRow("port not a number") << u"127.0.0.1:http"_s << u"127.0.0.1"_s << 443;
    QTest::newRow("leading colon") << u":8080"_s << u":8080"_s << 443;
    QTest::newRow("bracketed IPv6 and port") << u"[::1]:8443"_s << u"::1"_s << 8443;
    QTest::newRow("bare IPv6") << u"::1"_s << u"::1"_s << 443;
    QTest::newRow("bare IPv6 written out") << u"0:0:0:0:0:0:0:1"_s << u"0:0:0:0:0:0:0:1"_s << 443;
}

void PingProberTest::readsTheDestinationOfATarget()
{
    QFETCH(QString, target);
    QFETCH(QString, host);
    QFETCH(int, port);
    const PingProber::Destination destination = PingProber::destinationOf(target);
    QCOMPARE(destination.host, host);
    // The port column is an int, so the destination's port is widened before the comparison.
    QCOMPARE(int(destination.port), port);
}

// Activation starts a probe at once rather than waiting for the first tick. That probe brings one
// result and one accepted connection.
void PingProberTest::measuresAListeningPort()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QSignalSpy accepted(&server, &QTcpServer::newConnection);
    PingProber prober;
    prober.setTarget(targetOf(server));
    QSignalSpy pingChanged(&prober, &PingProber::pingChanged);

    prober.setActive(true);
    QVERIFY(prober.isProbing());
    // The ten-second limits only bound a failing run; a passing loopback probe finishes long
    // before that.
    QTRY_COMPARE_WITH_TIMEOUT(pingChanged.count(), 1, 10000);
    QVERIFY(prober.pingMs() >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(accepted.count(), 1, 10000);

    // A second measurement is announced even when its value is the same.
    prober.probeNow();
    QTRY_COMPARE_WITH_TIMEOUT(pingChanged.count(), 2, 10000);
    QVERIFY(prober.pingMs() >= 0);
    QVERIFY(!prober.isProbing());
}

// probeNow works without activation, and a refused connection ends the probe with -1 instead of
// leaving it running.
void PingProberTest::reportsARefusedPort()
{
    PingProber prober;
    prober.setTarget(u"127.0.0.1:%1"_s.arg(closedPort()));
    QSignalSpy pingChanged(&prober, &PingProber::pingChanged);

    prober.probeNow();
    QTRY_COMPARE_WITH_TIMEOUT(pingChanged.count(), 1, 10000);
    QCOMPARE(prober.pingMs(), -1);
    QVERIFY(!prober.isProbing());
}

// Setting the same target again announces nothing. A different target first resets the ping to -1
// and announces it, then announces targetChanged, in that order.
void PingProberTest::announcesATargetChange()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    PingProber prober;
    prober.setTarget(targetOf(server));
    QSignalSpy pingChanged(&prober, &PingProber::pingChanged);
    prober.probeNow();
    QTRY_COMPARE_WITH_TIMEOUT(pingChanged.count(), 1, 10000);
    QVERIFY(prober.pingMs() >= 0);

    QStringList announced;
    connect(&prober, &PingProber::pingChanged, this,
            [&] { announced << u"ping %1"_s.arg(prober.pingMs()); });
    connect(&prober, &PingProber::targetChanged, this, [&] { announced << u"target"_s; });
    prober.setTarget(targetOf(server));
    QVERIFY(announced.isEmpty());

    prober.setTarget(u"127.0.0.1:%1"_s.arg(closedPort()));
    QCOMPARE(announced, (QStringList { u"ping -1"_s, u"target"_s }));
    QVERIFY(!prober.isProbing()); // inactive: the new target waits
}

// The target changes while a probe of the old server is still running. The ping drops to -1 at
// once, and a probe of the new server starts without waiting for a tick.
void PingProberTest::targetChangeDropsTheProbeOfTheOldServer()
{
    QTcpServer oldServer;
    QTcpServer newServer;
    QVERIFY(oldServer.listen(QHostAddress::LocalHost));
    QVERIFY(newServer.listen(QHostAddress::LocalHost));
    QSignalSpy acceptedByNew(&newServer, &QTcpServer::newConnection);
    PingProber prober;
    prober.setTarget(targetOf(oldServer));
    prober.setActive(true);
    QVERIFY(prober.isProbing());
    QSignalSpy pingChanged(&prober, &PingProber::pingChanged);

    prober.setTarget(targetOf(newServer));
    QCOMPARE(pingChanged.count(), 1);
    QCOMPARE(prober.pingMs(), -1);
    QVERIFY(prober.isProbing()); // the new server is measured at once

    QTRY_COMPARE_WITH_TIMEOUT(pingChanged.count(), 2, 10000);
    QVERIFY(prober.pingMs() >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(acceptedByNew.count(), 1, 10000);
    // This wait leaves time for any answer from the old server's probe to arrive. The count must
    // stay at 2, so that answer is discarded.
    QTest::qWait(200);
    QCOMPARE(pingChanged.count(), 2); // no late result from the old server
}

// Deactivation right after activation keeps the probe already started. With a 20 ms interval, 200
// ms would hold about ten ticks, yet only one connection arrives, so no tick probes after
// deactivation.
void PingProberTest::deactivationStopsTicksButNotTheProbeInFlight()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QSignalSpy accepted(&server, &QTcpServer::newConnection);
    PingProber prober;
    PingProber::Platform ticksOften;
    ticksOften.probeInterval = 20ms;
    prober.setPlatform(ticksOften);
    prober.setTarget(targetOf(server));
    QSignalSpy pingChanged(&prober, &PingProber::pingChanged);

    prober.setActive(true);
    prober.setActive(false);
    QVERIFY(prober.isProbing());
    QTRY_COMPARE_WITH_TIMEOUT(pingChanged.count(), 1, 10000);
    QVERIFY(prober.pingMs() >= 0);

    QTest::qWait(200);
    QCOMPARE(pingChanged.count(), 1);
    QCOMPARE(accepted.count(), 1);
}

// A second setActive(true) emits no activeChanged. Ticks before a target is set start nothing, and
// at least three connections within the timeout show that each tick probes once a target exists.
void PingProberTest::probesOnEveryTickWhileActive()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QSignalSpy accepted(&server, &QTcpServer::newConnection);
    PingProber prober;
    PingProber::Platform ticksOften;
    ticksOften.probeInterval = 20ms;
    prober.setPlatform(ticksOften);
    QSignalSpy activeChanged(&prober, &PingProber::activeChanged);

    prober.setActive(true);
    prober.setActive(true);
    QCOMPARE(activeChanged.count(), 1);
    QTest::qWait(100);
    QVERIFY(!prober.isProbing()); // ticks without a target probe nothing

    prober.setTarget(targetOf(server));
    QVERIFY(prober.isProbing()); // a target arriving while active is probed at once
    QTRY_VERIFY_WITH_TIMEOUT(accepted.count() >= 3, 10000);

    prober.setActive(false);
    QTRY_VERIFY_WITH_TIMEOUT(!prober.isProbing(), 10000);
    // This short wait lets a connection already on its way reach the server before the count is
    // taken. The count must then hold for 200 ms.
    QTest::qWait(50);
    const int probes = accepted.count();
    QTest::qWait(200);
    QCOMPARE(accepted.count(), probes);
}

// The prober is destroyed while its first probe is in flight, and the later wait gives any late
// result time to arrive. No pingChanged may reach the handler.
void PingProberTest::destructionDuringAProbeReportsNothing()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int reports = 0;
    {
        PingProber prober;
        prober.setTarget(targetOf(server));
        connect(&prober, &PingProber::pingChanged, this, [&reports] { ++reports; });
        prober.setActive(true);
        QVERIFY(prober.isProbing());
    }
    QTest::qWait(100);
    QCOMPARE(reports, 0);
}

namespace {

// A loopback listener that never accepts, with its queue of finished handshakes full: the
// kernel then drops every further SYN, as a path that loses packets would.
class BlackholedListener
{
public:
    // Binds to loopback port 0 so the kernel picks the port, listens with a backlog of 0, and
    // reads the chosen port back with getsockname. If any of these steps fails, the constructor
    // returns with the port still 0, which the test checks before using it.
    BlackholedListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // A backlog of 0 still queues one connection; a few more make sure it is full.
        for (int i = 0; i < 4; ++i) {
            // The socket is non-blocking, so connect returns at once even when the handshake is
            // still pending. Its result is not checked, because a filler only has to occupy the
            // queue.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), length);
            m_fillers.push_back(filler);
        }
    }
    // Closes the fillers first, then the listener whose queue they were filling.
    ~BlackholedListener()
    {
        for (int filler : m_fillers)
            ::close(filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    // Sockets of the filler connections, kept open for the listener's lifetime so its queue stays
    // full.
    std::vector<int> m_fillers;
};

} // namespace

// The 150 ms timeout is shorter than the 400 ms interval, so the first probe reports -1 and
// finishes before the next tick.
void PingProberTest::aProbeWithoutAnswerTimesOut()
{
    BlackholedListener blackhole;
    QVERIFY(blackhole.port() != 0);
    PingProber prober;
    PingProber::Platform timesOutSoon;
    timesOutSoon.probeInterval = 400ms;
    timesOutSoon.probeTimeout = 150ms;
    prober.setPlatform(timesOutSoon);
    prober.setTarget(u"127.0.0.1:%1"_s.arg(blackhole.port()));
    QSignalSpy pingChanged(&prober, &PingProber::pingChanged);

    prober.setActive(true);
    QVERIFY(prober.isProbing());
    QTRY_COMPARE_WITH_TIMEOUT(pingChanged.count(), 1, 10000);
    QCOMPARE(prober.pingMs(), -1);
    QVERIFY(!prober.isProbing());

    // The next tick is not lost to a hanging probe: it starts a probe of its own, which
    // times out in turn.
    QTRY_VERIFY_WITH_TIMEOUT(pingChanged.count() >= 3, 10000);
    QCOMPARE(prober.pingMs(), -1);
    // Stops the ticks before the prober and then the listener go out of scope.
    prober.setActive(false);
}

// A core application without a GUI is enough here, since the tests need only an event loop for the
// sockets and timers.
QTEST_GUILESS_MAIN(PingProberTest)
#include "tst_pingprober.moc"
