#pragma once

#include <QString>

#include <functional>

struct StatusReport;

// The tunnel's traffic as the daemon's cumulative counters report it, and the speeds worked
// out between two reports of the same session.
class TrafficMeter
{
public:
    qint64 up() const { return m_up; }
    qint64 down() const { return m_down; }
    double upSpeed() const { return m_upSpeed; }
    double downSpeed() const { return m_downSpeed; }
    QString connectedSince() const { return m_connectedSince; }

    // Takes a report's counters, received at `now()` (milliseconds, read only when the
    // counters changed); false when they are the ones already held. A report of another session, or
    // counters that went back, start the speeds again from zero.
    bool take(const StatusReport &report, const std::function<qint64()> &now);
    // The tunnel is at rest: the speeds fall to zero and the next report starts afresh;
    // false when they were there already. The counters stay as the last report gave them.
    bool rest();

private:
    qint64 m_up = 0;
    qint64 m_down = 0;
    double m_upSpeed = 0;
    double m_downSpeed = 0;
    QString m_connectedSince;
    qint64 m_lastSampleTime = 0;
};
