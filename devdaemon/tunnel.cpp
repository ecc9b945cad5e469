/*
 * Simulates a tunnel's lifecycle with three timers owned by the object. A single-shot connect
 * timer turns "connecting" into "connected", a repeating reconnect timer counts attempts, and a
 * repeating traffic timer grows the byte counters. start, stop, reconnect and fail each stop all
 * timers first, so only one of these paths drives the state at a time. State changes go through
 * setState, which always emits changed, while the counters grow without any signal.
 */
#include "devdaemon/tunnel.h"

#include <QRandomGenerator>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Typical browsing and streaming rates, in bytes per second.
constexpr double minUpRate = 8'000;
constexpr double maxUpRate = 250'000;
constexpr double minDownRate = 60'000;
constexpr double maxDownRate = 4'000'000;

// Multiplies the rate by a random factor in [0.75, 1.25) and clamps the result to the range:
// 100000 × 1.2 gives 120000, while 240000 × 1.2 is clamped to 250000.
double wander(double rate, double minimum, double maximum)
{
    const double factor = 0.75 + QRandomGenerator::global()->generateDouble() * 0.5;
    return qBound(minimum, rate * factor, maximum);
}

// Most sessions spend their time in the lower part of the range.
double typicalRate(double minimum, double maximum)
{
    // Picks from the lowest 30% of the range: for downloads that is 60000 plus up to 0.3 ×
    // 3940000, so at most 1242000.
    return minimum + QRandomGenerator::global()->generateDouble() * (maximum - minimum) * 0.3;
}

} // namespace

Tunnel::Tunnel(const Timing &timing, QObject *parent)
    : QObject(parent)
    , m_timing(timing)
    , m_connectTimer(new QTimer(this))
    , m_reconnectTimer(new QTimer(this))
    , m_trafficTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(m_timing.connectDelayMs);
    m_reconnectTimer->setInterval(m_timing.reconnectStepMs);
    m_trafficTimer->setInterval(m_timing.trafficTickMs);
    connect(m_connectTimer, &QTimer::timeout, this, &Tunnel::becomeConnected);
    connect(m_reconnectTimer, &QTimer::timeout, this, &Tunnel::nextReconnectAttempt);
    connect(m_trafficTimer, &QTimer::timeout, this, &Tunnel::addTraffic);
}

QString Tunnel::connectedSince() const
{
    return m_connectedSince.isValid() ? m_connectedSince.toString(Qt::ISODate) : QString();
}

bool Tunnel::isActive() const
{
    return m_state == "connecting"_L1 || m_state == "connected"_L1 || m_state == "reconnecting"_L1;
}

void Tunnel::start(const QString &transport)
{
    stopTimers();
    m_transport = transport;
    m_address.clear();
    m_attempt = 0;
    m_errorText.clear();
    setState(u"connecting"_s);
    m_connectTimer->start();
}

void Tunnel::stop()
{
    stopTimers();
    m_address.clear();
    m_transport.clear();
    m_attempt = 0;
    m_up = 0;
    m_down = 0;
    m_connectedSince = {};
    setState(u"disconnected"_s);
}

void Tunnel::reconnect(int attempts, bool failAfterwards)
{
    stopTimers();
    if (m_transport.isEmpty())
        m_transport = u"tls"_s;
    m_address.clear();
    m_attempt = 1;
    // At least one attempt, so a zero or negative count still shows attempt 1 before the outcome.
    m_attemptLimit = qMax(1, attempts);
    m_failAfterAttempts = failAfterwards;
    setState(u"reconnecting"_s);
    m_reconnectTimer->start();
}

void Tunnel::fail(const QString &errorText)
{
    stopTimers();
    m_address.clear();
    m_errorText = errorText;
    setState(u"failed"_s);
}

void Tunnel::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit changed();
}

void Tunnel::setState(const QString &state)
{
    m_state = state;
    emit changed();
}

void Tunnel::becomeConnected()
{
    const quint32 host = QRandomGenerator::global()->bounded(2, 254);
    m_address = u"10.66.0.%1"_s.arg(host);
    m_attempt = 0;
    m_up = 0;
    m_down = 0;
    m_upRate = typicalRate(minUpRate, maxUpRate);
    m_downRate = typicalRate(minDownRate, maxDownRate);
    // Whole seconds, as a daemon's clock would report them.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Subtracting the milliseconds drops the sub-second part, so 12:00:05.730 becomes
    // 12:00:05.000.
    m_connectedSince = now.addMSecs(-now.time().msec());
    m_trafficTimer->start();
    setState(u"connected"_s);
}

void Tunnel::nextReconnectAttempt()
{
    // With a limit of 3, the first tick raises the attempt from 1 to 2 and the second from 2 to 3.
    // The third tick ends reconnecting, so the outcome arrives as many steps after reconnect as
    // the limit.
    if (m_attempt < m_attemptLimit) {
        ++m_attempt;
        emit changed();
        return;
    }
    m_reconnectTimer->stop();
    if (m_failAfterAttempts) {
        fail(u"could not reach the server after %1 attempts"_s.arg(m_attempt));
        return;
    }
    becomeConnected();
}

void Tunnel::addTraffic()
{
    // Bytes per tick are rate times tick length: at 500 ms and 100000 B/s, 50000 bytes are added.
    // The rate wanders before it is used.
    const double seconds = m_timing.trafficTickMs / 1000.0;
    m_upRate = wander(m_upRate, minUpRate, maxUpRate);
    m_downRate = wander(m_downRate, minDownRate, maxDownRate);
    m_up += qint64(m_upRate * seconds);
    m_down += qint64(m_downRate * seconds);
}

void Tunnel::stopTimers()
{
    m_connectTimer->stop();
    m_reconnectTimer->stop();
    m_trafficTimer->stop();
}
