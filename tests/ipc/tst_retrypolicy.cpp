/*
 * Checks RetryPolicy as a pure sequence of pauses by replaying a script of steps. The expected
 * behaviour is ten quick pauses, then slow pauses doubling from 1000 ms up to a cap of 60000 ms.
 * reset() renews both the quick budget and the slow sequence. restartSlowPauses() restarts only
 * the doubling and leaves the spent quick budget spent. One test also ties PipeClient's published
 * constants to these figures.
 */
#include "ipc/pipeclient.h"
#include "ipc/retrypolicy.h"

#include <QTest>

// The pauses between attempts to reach the daemon, as a pure sequence.
class TestRetryPolicy : public QObject
{
    Q_OBJECT

private:
    // Steps are stored as plain ints in the same QList type as the pauses, so scripts can be built
    // with list arithmetic.
    enum Step { Failure, Reset, RestartSlowPauses };

    // Replays the steps on a fresh policy. Only Failure steps produce a pause; Reset and
    // RestartSlowPauses just change the policy's state.
    static QList<int> pausesOf(const QList<int> &steps)
    {
        RetryPolicy policy;
        QList<int> pauses;
        for (const int step : steps) {
            if (step == Reset)
                policy.reset();
            else if (step == RestartSlowPauses)
                policy.restartSlowPauses();
            else
                pauses.append(policy.pauseAfterFailure());
        }
        return pauses;
    }

    static QList<int> failures(int count) { return QList<int>(count, Failure); }
    // A run of count quick pauses at whatever value the policy defines.
    static QList<int> quick(int count) { return QList<int>(count, RetryPolicy::quickPauseMs); }

private slots:
    // The client's published figures are the policy's.
    void clientFiguresAreThePolicys()
    {
        // Quick pause between attempts.
        QCOMPARE(PipeClient::reconnectDelayMs, 500);
        // Number of quick attempts before slow pauses begin.
        QCOMPARE(PipeClient::errorRetryLimit, 10);
        // First slow pause.
        QCOMPARE(PipeClient::slowRetryFirstMs, 1000);
        // Upper limit for slow pauses.
        QCOMPARE(PipeClient::slowRetryLastMs, 60000);
    }

    void pauses_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("pauses");

        // Exactly ten failures stay within the quick budget.
        QTest::newRow("the quick budget") << failures(10) << quick(10);
        // After ten quick pauses: 1000, 2000, 4000, up to 32000. Doubling would give 64000, which
        // is capped at 60000 and repeats from then on.
        QTest::newRow("then doubling up to the last, which stays")
                << failures(18)
                << quick(10) + QList<int> { 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000 };
        // Twelve failures use the budget plus 1000 and 2000. After the reset, eleven failures give
        // ten quick pauses again, and the slow pauses restart at 1000, not 4000.
        QTest::newRow("a reset renews the quick budget")
                << failures(12) + QList<int> { Reset } + failures(11)
                << quick(10) + QList<int> { 1000, 2000 } + quick(10) + QList<int> { 1000 };
        // Four quick pauses used, then a reset: a full ten are available again, not the remaining
        // six.
        QTest::newRow("a reset within the quick budget") << failures(4) + QList<int> { Reset } +
                        failures(11) << quick(4) + quick(10) + QList<int> { 1000 };
        // Fourteen failures end the slow sequence at 8000. After the restart the pauses go back to
        // 1000 and 2000, but not to quick pauses.
        QTest::newRow("slow pauses start over, the budget stays spent")
                << failures(14) + QList<int> { RestartSlowPauses } + failures(2)
                << quick(10) + QList<int> { 1000, 2000, 4000, 8000, 1000, 2000 };
        // A restart inside the budget changes nothing: 3 plus 7 quick pauses, then the first slow
        // pause.
        QTest::newRow("slow pauses start over within the quick budget")
                << failures(3) + QList<int> { RestartSlowPauses } + failures(8)
                << quick(10) + QList<int> { 1000 };
    }

    void pauses()
    {
        QFETCH(QList<int>, steps);
        QTEST(pausesOf(steps), "pauses");
    }
};

QTEST_GUILESS_MAIN(TestRetryPolicy)
#include "tst_retrypolicy.moc"
