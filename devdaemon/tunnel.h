#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class QTimer;

// The pretend tunnel: the states a real tunnel goes through, a tunnel address, the
// endpoint it reports and byte counters that grow at realistic, varying rates. No
// traffic moves; everything here is for the interface to show.
class Tunnel : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        int connectDelayMs = 1000;
        int reconnectStepMs = 1500;
        int trafficTickMs = 500;
    };

    explicit Tunnel(const Timing &timing, QObject *parent = nullptr);

    QString state() const { return m_state; }
    QString address() const { return m_address; }
    QString transport() const { return m_transport; }
    QString endpoint() const { return m_endpoint; }
    int attempt() const { return m_attempt; }
    QString errorText() const { return m_errorText; }
    qint64 up() const { return m_up; }
    qint64 down() const { return m_down; }
    // RFC 3339 in UTC; empty while no session is up.
    QString connectedSince() const;
    bool isActive() const;

    void setEndpoint(const QString &endpoint) { m_endpoint = endpoint; }

    // "connecting" now, "connected" after the connect delay.
    void start(const QString &transport);
    void stop();
    // "reconnecting" with attempts 1 to attempts, one per step; then a fresh session,
    // or "failed" when failAfterwards is set.
    void reconnect(int attempts, bool failAfterwards);
    void fail(const QString &errorText);
    void setErrorText(const QString &text);

signals:
    // The state, address, transport, attempt or error text changed.
    void changed();

private:
    void setState(const QString &state);
    void becomeConnected();
    void nextReconnectAttempt();
    void addTraffic();
    void stopTimers();

    Timing m_timing;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_trafficTimer = nullptr;

    QString m_state = QStringLiteral("disconnected");
    QString m_address;
    QString m_transport;
    QString m_endpoint;
    int m_attempt = 0;
    int m_attemptLimit = 0;
    bool m_failAfterAttempts = false;
    QString m_errorText;
    qint64 m_up = 0;
    qint64 m_down = 0;
    double m_upRate = 0; // bytes per second, wandering between ticks
    double m_downRate = 0;
    QDateTime m_connectedSince;
};
