#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class QTcpSocket;

// Measures the latency to the VPN server as the time a TCP connection to its endpoint
// takes to open (no ICMP, no data sent), every ten seconds while the user can see it.
class PingProber : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pingMs READ pingMs NOTIFY pingChanged)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    // The prober's timing; tests shorten it.
    struct Platform
    {
        std::chrono::milliseconds probeInterval { 10000 };
        // A connection that has not opened by then will not tell anything useful, and a path
        // that drops packets would otherwise hold the probe for the system's connect time-out
        // (minutes), losing every tick meanwhile. Shorter than the interval, so no tick waits.
        std::chrono::milliseconds probeTimeout { 5000 };
    };
    static constexpr quint16 defaultPort = 443;

    // Where a target points: "host:port", or a bare host on the default port.
    struct Destination
    {
        QString host;
        quint16 port = defaultPort;
    };
    static Destination destinationOf(const QString &target);

    explicit PingProber(QObject *parent = nullptr);

    int pingMs() const { return m_pingMs; }
    QString target() const { return m_target; }
    bool active() const { return m_active; }
    bool isProbing() const { return m_socket != nullptr; }

    void setTarget(const QString &target);
    void setActive(bool active);

    // Before the first probe.
    void setPlatform(Platform platform);

    Q_INVOKABLE void probeNow();

signals:
    void pingChanged();
    void targetChanged();
    void activeChanged();

private:
    void onProbeConnected();
    void onProbeFailed();
    void dropProbe();
    void setPingMs(int ms);

    QString m_target;
    bool m_active = false;
    int m_pingMs = -1;
    QTimer m_timer;
    QTimer m_probeTimeout;
    QTcpSocket *m_socket = nullptr;
    QElapsedTimer m_stopwatch;
};
