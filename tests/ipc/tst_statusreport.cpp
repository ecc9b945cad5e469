/*
 * Checks StatusReport::read, which maps a daemon status message onto report fields. Some wire
 * names differ from field names: status becomes state, ip becomes address, and connected_since
 * becomes connectedSince. authenticated and killSwitchMode are optionals, so an absent member can
 * be told apart from a false or empty one. A mistyped member falls back to an empty, false or zero
 * value but still sets the optional. Both parsed and hand-built objects are read the same way.
 */
#include "ipc/statusreport.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStatusReport : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryMember()
    {
        // Every known member has a distinct value, so reading the wrong member into a field shows
        // up as a mismatch.
        const QJsonObject message =
                QJsonDocument::fromJson(
                        R"({"type":"status","authenticated":true,"kill_switch_mode":"always","username":"ann",)"
                        R"("status":"connected","ip":"10.0.0.2","transport":"reality-tcp","endpoint":"127.0.0.1:9",)"
                        R"("attempt":3,"error":"e","up":12,"down":34,"connected_since":"2026-12-12T10:00:00Z"})")
                        .object();
        const StatusReport report = StatusReport::read(message);
        // Present members fill the optionals.
        QCOMPARE(report.authenticated, std::optional<bool>(true));
        QCOMPARE(report.killSwitchMode, std::optional<QString>(u"always"_s));
        QCOMPARE(report.username, u"ann"_s);
        QCOMPARE(report.state, u"connected"_s);
        QCOMPARE(report.address, u"10.0.0.2"_s);
        QCOMPARE(report.transport, u"reality-tcp"_s);
        QCOMPARE(report.endpoint, u"127.0.0.1:9"_s);
        QCOMPARE(report.attempt, 3);
        QCOMPARE(report.error, u"e"_s);
        QCOMPARE(report.up, 12);
        QCOMPARE(report.down, 34);
        QCOMPARE(report.connectedSince, u"2026-12-12T10:00:00Z"_s);
    }

    // Unknown members sort between the known ones; none of them may hide a known member.
    void unknownMembersInBetween()
    {
        // Keys like "upx", "e" and "m" sit right next to known keys in sorted order. "upx" has the
        // value 9, so reading it as "up" would fail the check below.
        const QJsonObject message =
                QJsonDocument::fromJson(
                        R"({"0":1,"aaa":[],"down":5,"e":{},"kill_switch_mode":"on_connect","m":null,)"
                        R"("up":7,"upx":9,"username":"u","zzz":"z","authenticated":false})")
                        .object();
        const StatusReport report = StatusReport::read(message);
        QCOMPARE(report.down, 5);
        QCOMPARE(report.up, 7);
        QCOMPARE(report.username, u"u"_s);
        QCOMPARE(report.killSwitchMode, std::optional<QString>(u"on_connect"_s));
        QCOMPARE(report.authenticated, std::optional<bool>(false));
    }

    void absentMembers()
    {
        // A message with only its type member.
        const StatusReport report = StatusReport::read(QJsonObject { { u"type"_s, u"status"_s } });
        // Absent members leave the optionals empty, the strings empty and the counters at 0.
        QVERIFY(!report.authenticated);
        QVERIFY(!report.killSwitchMode);
        QVERIFY(report.state.isEmpty());
        QCOMPARE(report.up, 0);
    }

    // A member of the wrong type reads as empty, false or 0, but still counts as present.
    void mistypedMembers()
    {
        // Each member has a JSON type other than the expected one. The string "3" is not converted
        // to the number 3.
        const QJsonObject message =
                QJsonDocument::fromJson(
                        R"({"authenticated":"yes","kill_switch_mode":1,"status":5,"attempt":"3","up":"9"})")
                        .object();
        const StatusReport report = StatusReport::read(message);
        // "yes" is not a JSON boolean, so authenticated reads as false but is still present.
        QCOMPARE(report.authenticated, std::optional<bool>(false));
        // A number where a string belongs gives a present but empty mode.
        QCOMPARE(report.killSwitchMode, std::optional<QString>(QString()));
        QVERIFY(report.state.isEmpty());
        QCOMPARE(report.attempt, 0);
        QCOMPARE(report.up, 0);
    }

    // Objects built in code rather than parsed must read the same.
    void builtObject()
    {
        // Members are inserted out of alphabetical order.
        QJsonObject message;
        message.insert(u"username"_s, u"z"_s);
        message.insert(u"attempt"_s, 2);
        message.insert(u"type"_s, u"status"_s);
        message.insert(u"connected_since"_s, u"s"_s);
        const StatusReport report = StatusReport::read(message);
        QCOMPARE(report.username, u"z"_s);
        QCOMPARE(report.attempt, 2);
        QCOMPARE(report.connectedSince, u"s"_s);
    }
};

// No application object is created, because reading a report needs no event loop.
QTEST_APPLESS_MAIN(TestStatusReport)
#include "tst_statusreport.moc"
