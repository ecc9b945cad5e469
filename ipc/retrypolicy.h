#pragma once

// How long the pipe client waits before its next attempt to reach the daemon: a number of
// quick retries, then a pause that doubles from the first slow pause to the last and stays
// there, so a daemon that comes back late is still found without the client spinning.
class RetryPolicy
{
public:
    static constexpr int quickPauseMs = 500;
    static constexpr int quickRetryLimit = 10;
    static constexpr int slowPauseFirstMs = 1000;
    static constexpr int slowPauseLastMs = 60000;

    // The pause before the attempt that follows a failed one; each call spends the budget.
    int pauseAfterFailure();

    // A fresh budget: the quick retries again, and the slow pauses from the first.
    void reset();

    // The slow pauses start over, but the quick retries stay spent (the user asked for an
    // attempt now; that is no sign the daemon is back).
    void restartSlowPauses() { m_slowPauseMs = slowPauseFirstMs; }

private:
    int m_quickRetries = 0;
    int m_slowPauseMs = slowPauseFirstMs;
};
