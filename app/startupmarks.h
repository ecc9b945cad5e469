#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#include <QObject>
#include <QQuickWindow>
#include <QTimer>

// With TOVIVPN_STARTUP_MARKS set, the moments a start-up benchmark times are written to
// standard error as "startup-mark NAME NANOSECONDS" on the monotonic clock, which the
// benchmark reads too. Without it nothing is connected and nothing is printed.
namespace StartupMarks {

inline bool enabled()
{
    static const bool on = qEnvironmentVariableIsSet("TOVIVPN_STARTUP_MARKS");
    return on;
}

inline void mark(const char *name)
{
    // The steady clock is CLOCK_MONOTONIC on Linux, the clock the benchmark reads.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "startup-mark %s %lld\n", name,
                 static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stderr);
}

// Call just before the event loop runs: the zero-time timer fires on its first pass.
inline void watchEventLoop()
{
    if (enabled())
        QTimer::singleShot(0, [] { mark("event-loop"); });
}

// The first frame shown, from whichever thread renders it.
inline void watchFirstFrame(QObject *window)
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!enabled() || !quickWindow)
        return;
    auto seen = std::make_shared<std::atomic_bool>(false);
    QObject::connect(
            quickWindow, &QQuickWindow::frameSwapped, quickWindow,
            [seen] {
                if (!seen->exchange(true))
                    mark("first-frame");
            },
            Qt::DirectConnection);
}

} // namespace StartupMarks
