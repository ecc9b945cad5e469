/*
 * Quick pauses until quickRetryLimit are spent, then slow pauses that double on each call and stop
 * at the cap: 1000, 2000, 4000 … 32000, 60000.
 */
#include "ipc/retrypolicy.h"

#include <algorithm>

int RetryPolicy::pauseAfterFailure()
{
    if (m_quickRetries < quickRetryLimit) {
        ++m_quickRetries;
        return quickPauseMs;
    }
    const int pause = m_slowPauseMs;
    m_slowPauseMs = std::min(m_slowPauseMs * 2, slowPauseLastMs);
    return pause;
}

void RetryPolicy::reset()
{
    m_quickRetries = 0;
    m_slowPauseMs = slowPauseFirstMs;
}
