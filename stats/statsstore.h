#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

class QSqlDatabase;
class QSqlQuery;

// The private history of VPN use on this computer: one row per protected session and
// one per local day in an SQLite file, kept for 90 days, and the weekly figures the
// statistics screen shows. Fed by the pipe client's state and traffic and by the
// latency prober; it owns no timer and never talks to the daemon.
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
    // Source of the current local time; an empty one reads the system clock.
    using Clock = std::function<QDateTime()>;

    static constexpr int retentionDays = 90;
    static constexpr int maxSecondsPerSample = 60;
    static constexpr int summaryDays = 7;
    static constexpr int listedSessions = 4;
    // How long a statement waits for a lock another program holds on the file; short,
    // because every statement runs on the GUI thread.
    static constexpr int lockWaitMs = 20;

    explicit StatsStore(const QString &databasePath, Clock clock = {}, QObject *parent = nullptr);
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
    QString connectionName() const { return m_connectionName; }

    // A byte counter as the pipe client exposes it (a double), made a whole count
    // without the undefined conversion of values beyond the 64-bit range.
    static qint64 byteCount(double bytes);

    Q_INVOKABLE void refresh();

public slots:
    void onVpnState(const QString &state, const QString &endpoint, const QString &transport);
    void onTrafficSample(qlonglong up, qlonglong down, double upSpeed, double downSpeed);
    void onPingSample(int ms);

signals:
    void statsChanged();

private:
    QDateTime now() const;
    QSqlDatabase database() const;
    QSqlQuery run(const QString &statement, const QVariantList &values = {}) const;

    void open(const QString &databasePath);
    void createSchema();
    void purgeOld();
    void addDay(const QString &date, qint64 up, qint64 down, int protectedSeconds, double speed,
                bool hasSpeed, int pingMs, bool hasPing);

    void startSession(const QString &endpoint, const QString &transport);
    void settleSessionServer(const QString &endpoint, const QString &transport);
    void endSession();
    int takeProtectedSeconds(const QDateTime &sampleAt);

    void readWeekTotals(const QString &windowStart);
    void readDayEntries(const QDate &today);
    void readHasData();
    void readRecentSessions();

    Clock m_clock;
    QString m_connectionName;
    bool m_isOpen = false;
    qint64 m_sessionId = -1;
    qint64 m_lastUp = 0;
    qint64 m_lastDown = 0;
    QDateTime m_lastSampleAt;
    // The server the open session row names, and whether traffic has been recorded
    // since; until then a later notification may still correct the server.
    QString m_sessionEndpoint;
    QString m_sessionTransport;
    bool m_sessionHasTraffic = false;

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
