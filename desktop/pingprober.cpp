#include "desktop/pingprober.h"

#include <QTcpSocket>

#include <limits>

using namespace Qt::StringLiterals;

PingProber::PingProber(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &PingProber::probeNow);
    m_probeTimeout.setSingleShot(true);
    // A probe that gets no answer in time reads as no answer at all.
    connect(&m_probeTimeout, &QTimer::timeout, this, &PingProber::onProbeFailed);
    setPlatform({});
}

void PingProber::setPlatform(Platform platform)
{
    m_timer.setInterval(platform.probeInterval);
    m_probeTimeout.setInterval(platform.probeTimeout);
}

PingProber::Destination PingProber::destinationOf(const QString &target)
{
    const qsizetype colon = target.lastIndexOf(u':');
    if (colon <= 0)
        return { target, defaultPort };

    QString host = target.left(colon);
    // An IPv6 address carries brackets to set it apart from a port; without them every
    // colon belongs to the address.
    if (host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return { target, defaultPort };
    bool isNumber = false;
    const quint16 port = target.mid(colon + 1).toUShort(&isNumber);
    return { host, isNumber && port != 0 ? port : defaultPort };
}

void PingProber::setTarget(const QString &target)
{
    if (target == m_target)
        return;
    // A probe of the previous server would report that server's latency as this one's.
    dropProbe();
    m_target = target;
    setPingMs(-1);
    emit targetChanged();
    if (m_active && !m_target.isEmpty())
        probeNow();
}

void PingProber::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    if (!m_active) {
        // A probe in flight still reports: its result is as true as any other.
        m_timer.stop();
        return;
    }
    m_timer.start();
    if (!m_target.isEmpty())
        probeNow();
}

void PingProber::probeNow()
{
    // One probe at a time: a tick during a slow probe is lost, not queued.
    if (m_target.isEmpty() || m_socket)
        return;
    const Destination destination = destinationOf(m_target);
    m_socket = new QTcpSocket(this);
    m_stopwatch.start();
    connect(m_socket, &QTcpSocket::connected, this, &PingProber::onProbeConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &PingProber::onProbeFailed);
    m_probeTimeout.start();
    m_socket->connectToHost(destination.host, destination.port);
}

void PingProber::onProbeConnected()
{
    // The stopwatch started before any host name lookup, which is part of the latency.
    const int elapsed = int(qMin<qint64>(m_stopwatch.elapsed(), std::numeric_limits<int>::max()));
    dropProbe();
    setPingMs(elapsed);
}

void PingProber::onProbeFailed()
{
    dropProbe();
    setPingMs(-1);
}

void PingProber::dropProbe()
{
    m_probeTimeout.stop();
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

// Every result is announced, even an unchanged one, so listeners count each probe.
void PingProber::setPingMs(int ms)
{
    m_pingMs = ms;
    emit pingChanged();
}
