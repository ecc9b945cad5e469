/*
 * Keeps the last report's counters and works out speeds as counter growth over the time between
 * two changed reports; rest() clears that time, so the next take() only sets a new baseline.
 */
#include "ipc/trafficmeter.h"

#include "ipc/statusreport.h"

#include <QtNumeric>

#include <limits>

namespace {

// A counter's growth, saturated: the daemon's counters are not trusted to stay in range.
qint64 counterGrowth(qint64 from, qint64 to)
{
    qint64 growth = 0;
    if (qSubOverflow(to, from, &growth))
        return to > from ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return growth;
}

} // namespace

bool TrafficMeter::take(const StatusReport &report, const std::function<qint64()> &now)
{
    if (report.up == m_up && report.down == m_down && report.connectedSince == m_connectedSince)
        return false;

    const qint64 sampleTime = now();
    // After rest(), or on the first report, m_lastSampleTime is zero, so the speeds start at zero
    // and this report only sets the baseline.
    const bool sameSession = m_lastSampleTime > 0 && report.connectedSince == m_connectedSince &&
            report.up >= m_up && report.down >= m_down;
    if (!sameSession) {
        m_upSpeed = 0;
        m_downSpeed = 0;
    } else {
        const double elapsedSeconds = (double(sampleTime) - double(m_lastSampleTime)) / 1000.0;
        // Two samples closer than this would give a meaningless spike.
        if (elapsedSeconds > 0.2) {
            // Example: up going from 1000 to 4000 between samples 1500 ms apart gives 3000 / 1.5 =
            // 2000 per second; with samples 0.2 s apart or closer, the previous speeds stay.
            m_upSpeed = double(counterGrowth(m_up, report.up)) / elapsedSeconds;
            m_downSpeed = double(counterGrowth(m_down, report.down)) / elapsedSeconds;
        }
    }
    m_lastSampleTime = sampleTime;
    m_up = report.up;
    m_down = report.down;
    m_connectedSince = report.connectedSince;
    return true;
}

bool TrafficMeter::rest()
{
    if (m_upSpeed == 0 && m_downSpeed == 0 && m_lastSampleTime == 0)
        return false;
    m_upSpeed = 0;
    m_downSpeed = 0;
    m_lastSampleTime = 0;
    return true;
}
