#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <functional>

class QSqlDatabase;
class QSqlQuery;

// The private history of VPN use on this computer: one row per protected session and
// one per local day in an SQLite file, kept for 90 days, and the weekly figures the
// statistics screen shows. Fed by the pipe client's state and traffic and by the
// latency prober; it never talks to the daemon. Samples gather in memory and are
// committed together, at most every Platform::commitInterval (see commitPending).
class StatsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double weekDown READ weekDown NOTIFY statsChanged)
    Q_PROPERTY(double weekUp READ weekUp NOTIFY statsChanged)
    Q_PROPERTY(int protectedSecondsWeek READ protectedSecondsWeek NOTIFY statsChanged)
    Q_PROPERTY(double avgDownSpeed READ avgDownSpeed NOTIFY statsChanged)
    Q_PROPERTY(int avgPingMs READ avgPingMs NOTIFY statsChanged)
    Q_PROPERTY(QVariantList days READ days NOTIFY statsChanged)
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY statsChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY statsChanged)
    // The open session's byte counters as far as the week's figures hold them: the screen
    // adds what the counters have grown since, so the week never trails the live session.
    Q_PROPERTY(double countedUp READ countedUp NOTIFY statsChanged)
    Q_PROPERTY(double countedDown READ countedDown NOTIFY statsChanged)

public:
    static constexpr int retentionDays = 90;
    static constexpr int maxSecondsPerSample = 60;
    static constexpr int summaryDays = 7;
    static constexpr int listedSessions = 4;
    // How long a statement waits for a lock another program holds on the file; short,
    // because every statement runs on the GUI thread.
    static constexpr int lockWaitMs = 20;
    // Samples are committed together at most every commit interval (ten seconds by
    // default) while they flow; a batch that no sample completes is committed by a timer
    // after commitDeadline. A crash loses at most the samples of that window, never the
    // history.
    static constexpr std::chrono::milliseconds commitDeadline { 15000 };
    // The layout of the history file this build writes, kept in its user_version; see
    // statsschema.h for the steps from each earlier one.
    static int schemaVersion();

    // The system's own check behind Platform::isNetworkFolder.
    static bool isOnNetworkFolder(const QString &folder);
    // Whether a file system, by the type Linux gives it in /proc/self/mountinfo, keeps
    // files that other machines share or that a user-space program serves.
    static bool isNetworkFileSystem(QByteArrayView type);

    // What the store takes from the system, each the system's own unless a test stands
    // in for it.
    struct Platform
    {
        // The current local time.
        std::function<QDateTime()> clock = [] {
            return QDateTime::currentDateTime();
        };
        // Milliseconds of a clock that only moves forward, at the pace of real time
        // whatever is done to the system clock; durations come from it.
        std::function<qint64()> elapsedClock = [] {
            using namespace std::chrono;
            return qint64(
                    duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
        // Whether a folder lies on a network file system, where SQLite's write-ahead log
        // does not work (it needs shared memory between the programs using the file).
        std::function<bool(const QString &folder)> isNetworkFolder = &isOnNetworkFolder;
        // Samples are committed together at most this often; zero commits every sample.
        std::chrono::milliseconds commitInterval { 10000 };
    };

    explicit StatsStore(const QString &databasePath, QObject *parent = nullptr);
    StatsStore(const QString &databasePath, Platform platform, QObject *parent = nullptr);
    ~StatsStore() override;

    double weekDown() const { return m_weekDown; }
    double weekUp() const { return m_weekUp; }
    int protectedSecondsWeek() const { return m_protectedSecondsWeek; }
    double avgDownSpeed() const { return m_avgDownSpeed; }
    int avgPingMs() const { return m_avgPingMs; }
    QVariantList days() const { return m_days; }
    QVariantList sessions() const { return m_sessions; }
    bool hasData() const { return m_hasData; }
    double countedUp() const { return m_countedUp; }
    double countedDown() const { return m_countedDown; }

    bool isOpen() const { return m_isOpen; }
    // "wal" or "delete" (or another of SQLite's journal modes of an existing file).
    QString journalMode() const;
    // Writes every pending sample now, in one transaction.
    void commitPending();
    QString connectionName() const { return m_connectionName; }

    // A byte counter as the pipe client exposes it (a double), made a whole count
    // without the undefined conversion of values beyond the 64-bit range.
    static qint64 byteCount(double bytes);

    Q_INVOKABLE void refresh();

public slots:
    void onVpnState(const QString &state, const QString &endpoint, const QString &transport);
    // connectedSince names the daemon's tunnel session whose cumulative counters these
    // are; with it a restarted interface counts only what it has not yet recorded.
    void onTrafficSample(qlonglong up, qlonglong down, double upSpeed, double downSpeed,
                         const QString &connectedSince = {});
    void onPingSample(int ms);

signals:
    void statsChanged();

private:
    QDateTime now() const;
    qint64 elapsedNow() const;
    QSqlDatabase database() const;
    QSqlQuery run(const QString &statement, const QVariantList &values = {}) const;

    void open(const QString &databasePath);
    void chooseJournal(const QString &databasePath);
    bool isNewerFile();
    void migrate();
    QDate purgeReference() const;
    void purgeOld();
    void addDay(const QString &date, qint64 up, qint64 down, int protectedSeconds, double speed,
                bool hasSpeed, int pingMs, bool hasPing);

    void startSession(const QString &endpoint, const QString &transport);
    void settleSessionServer(const QString &endpoint, const QString &transport);
    void endSession();
    int takeProtectedSeconds(const QDateTime &sampleAt, qint64 sampleElapsed);
    void followTunnel(const QString &connectedSince);
    void resumeRecordedTunnel(const QString &connectedSince);
    void notePending();
    bool writePending();

    void readWeekTotals(const QString &windowStart, const QString &windowEnd);
    void readDayEntries(const QDate &today);
    void readHasData();
    void readRecentSessions();

    Platform m_platform;
    QString m_connectionName;
    bool m_isOpen = false;
    // The session rows carry each time's offset from UTC beside its local text (files
    // made before the offsets were kept gain them at open; a file that refused the change
    // goes on without them).
    bool m_hasZoneColumns = false;
    qint64 m_sessionId = -1;
    qint64 m_lastUp = 0;
    qint64 m_lastDown = 0;
    QDateTime m_lastSampleAt;
    qint64 m_lastSampleElapsed = 0;
    // The server the open session row names, and whether traffic has been recorded
    // since; until then a later notification may still correct the server.
    QString m_sessionEndpoint;
    QString m_sessionTransport;
    bool m_sessionHasTraffic = false;
    // The daemon's tunnel session (its "connected_since") whose counters lastUp and
    // lastDown are; known from the first sample of a recorded session on.
    QString m_tunnelStart;
    bool m_tunnelKnown = false;
    QString m_lastState;

    // What has been recorded but not yet committed.
    struct PendingDay
    {
        qint64 up = 0;
        qint64 down = 0;
        qint64 protectedSeconds = 0;
        double speedSum = 0;
        qint64 speedCount = 0;
        qint64 pingSum = 0;
        qint64 pingCount = 0;
    };
    QMap<QString, PendingDay> m_pendingDays;
    qint64 m_pendingSessionUp = 0;
    qint64 m_pendingSessionDown = 0;
    QDateTime m_batchStartedAt;
    QTimer m_commitTimer;

    double m_weekDown = 0;
    double m_weekUp = 0;
    double m_avgDownSpeed = 0;
    int m_protectedSecondsWeek = 0;
    int m_avgPingMs = -1;
    bool m_hasData = false;
    double m_countedUp = 0;
    double m_countedDown = 0;
    QVariantList m_days;
    QVariantList m_sessions;
};
