#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Proof that the event loop keeps turning while something else is pending: a short timer
// that adds "ten ticks" to a list of events once it has fired ten times, so a test can
// assert where in the order of events that happened.
class LoopTicks : public QObject
{
public:
    explicit LoopTicks(QStringList &events)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, &events] {
            if (++m_ticks == 10)
                events << QStringLiteral("ten ticks");
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
    int m_ticks = 0;
};
