/*
 * Checks the JSON commands the client sends to the daemon, in two ways. The payload rows call the
 * static PipeCommands builders directly and compare their compact JSON. The wire rows connect a
 * PipeClient to a FakeDaemon through PipeClientFixture and compare the lines the daemon recorded.
 * The first recorded line is the handshake, so command rows compare only the lines after it.
 * initTestCase sets up a temporary program-data folder once, and init empties it before each test
 * so no token file carries over between rows.
 */
#include "fakedaemon.h"
#include "ipc/pipeclient.h"
#include "ipc/pipecommands.h"
#include "pipeclientfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

// The commands this program sends, as payloads and as the lines each invokable writes.
class TestPipeCommands : public QObject
{
    Q_OBJECT

private:
    // Temporary folder the fixture uses as program data; writeToken puts the handshake token file
    // under it.
    QTemporaryDir m_programData;

    // One shared way to connect, so every wire test starts from the same fixture state; callers
    // wrap it in QVERIFY.
    static bool connectClient(PipeClient &client, FakeDaemon &daemon)
    {
        return PipeClientFixture::connectClient(client, daemon, {});
    }

    // Creates the subfolder first because the temporary folder starts empty after init. Truncate
    // makes each row's token replace any earlier bytes.
    void writeToken(const QByteArray &contents)
    {
        QDir(m_programData.path()).mkpath(u"ToviVPN"_s);
        QFile file(m_programData.filePath(u"ToviVPN/pipe.token"_s));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // The compact form has no spaces or newlines, so expected values can be written as raw
    // literals. QJsonObject keeps keys sorted, which is why every expected object lists its
    // members alphabetically.
    static QByteArray compact(const QJsonArray &array)
    {
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    }

private slots:
    void initTestCase() { QVERIFY(PipeClientFixture::setUpProgramData(m_programData)); }
    void init() { PipeClientFixture::emptyProgramData(m_programData); }

    // --- Payloads --------------------------------------------------------------------

    // A rule the daemon cannot use is left out rather than sent for it to refuse.
    void usableSplitRules_data()
    {
        // The column holds a QVariant rather than a map so that the last row can pass an element
        // that is not a map at all.
        QTest::addColumn<QVariant>("rule");
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("complete")
                << QVariant(QVariantMap { { u"id"_s, u"r1"_s },
                                          { u"type"_s, u"domain"_s },
                                          { u"value"_s, u"example.org"_s },
                                          { u"route"_s, u"direct"_s } })
                << QByteArray(
                           R"([{"id":"r1","route":"direct","type":"domain","value":"example.org"}])");
        // A rule with no id is dropped entirely, giving an empty array.
        QTest::newRow("no id") << QVariant(QVariantMap { { u"type"_s, u"app"_s },
                                                         { u"value"_s, u"a.exe"_s } })
                               << QByteArray("[]");
        // An id alone is not enough: an empty value also drops the rule.
        QTest::newRow("empty value")
                << QVariant(QVariantMap { { u"id"_s, u"r3"_s }, { u"value"_s, QString() } })
                << QByteArray("[]");
        // Missing type and route are sent as empty strings rather than dropping the rule. The
        // extra member is not forwarded, so only the four known members reach the daemon.
        QTest::newRow("type and route missing, other members")
                << QVariant(QVariantMap {
                           { u"id"_s, u"r4"_s }, { u"value"_s, u"b c"_s }, { u"extra"_s, 1 } })
                << QByteArray(R"([{"id":"r4","route":"","type":"","value":"b c"}])");
        QTest::newRow("not a map") << QVariant(u"r5"_s) << QByteArray("[]");
    }

    void usableSplitRules()
    {
        QFETCH(QVariant, rule);
        // The single rule is wrapped in a one-element list, so an empty array means that rule was
        // filtered out.
        QTEST(compact(PipeCommands::usableSplitRules({ rule })), "sent");
    }

    void connectDefaultRoute_data()
    {
        // Maps the stored default route to what the connect payload carries.
        QTest::addColumn<QString>("defaultRoute");
        QTest::addColumn<QString>("sent");

        // Only the exact lowercase "direct" survives.
        QTest::newRow("direct") << u"direct"_s << u"direct"_s;
        QTest::newRow("vpn") << u"vpn"_s << u"vpn"_s;
        // Matching is case-sensitive, so "Direct" falls back to "vpn" like any unknown or empty
        // value.
        QTest::newRow("other case") << u"Direct"_s << u"vpn"_s;
        QTest::newRow("empty") << QString() << u"vpn"_s;
        QTest::newRow("unknown") << u"bypass"_s << u"vpn"_s;
    }

    void connectDefaultRoute()
    {
        QFETCH(QString, defaultRoute);
        // Built with both flags false, no transport and no rules; only split_default_route is
        // examined.
        const QJsonObject command =
                PipeCommands::connect(false, false, QString(), defaultRoute, {});
        QTEST(command.value("payload"_L1).toObject().value("split_default_route"_L1).toString(),
              "sent");
    }

    void lineIsOneCompactLine()
    {
        // The newline inside the mode is escaped inside the JSON string. The single real newline
        // is the terminator, so a value can never split one command into two lines.
        QCOMPARE(PipeCommands::line(PipeCommands::setKillSwitch(u"on\nconnect"_s)),
                 QByteArray(R"({"cmd":"set_kill_switch","payload":{"mode":"on\nconnect"}})"
                            "\n"));
    }

    // --- On the wire -----------------------------------------------------------------

    void handshakeLine_data()
    {
        // programDataSet false makes the test unset PROGRAMDATA before connecting.
        QTest::addColumn<bool>("programDataSet");
        QTest::addColumn<QByteArray>("tokenFile");
        QTest::addColumn<QByteArray>("handshake");

        // The handshake always carries magic, token and version; only the token varies between
        // rows.
        QTest::newRow("plain token")
                << true << QByteArray("abc123")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"abc123","version":1})");
        // The trailing CR and LF are stripped from the file before the token is sent.
        QTest::newRow("token file ending in CRLF")
                << true << QByteArray("abc123\r\n")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"abc123","version":1})");
        // Quote, backslash and tab come out as JSON escapes, so the handshake stays valid JSON on
        // one line.
        QTest::newRow("token needing escapes") << true << QByteArray("q\"b\\s\tx")
                                               << QByteArray("{\"magic\":\"TOVIVPN_IPC\",\"token\":"
                                                             "\"q\\\"b\\\\s\\tx\",\"version\":1}");
        QTest::newRow("non-ascii token")
                << true << QByteArray("ключ")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"ключ","version":1})");
        // An empty tokenFile means no file is written at all, and the handshake is still sent with
        // an empty token.
        QTest::newRow("missing token file")
                << true << QByteArray()
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"","version":1})");
        // The token file is written but made unreachable, so the expected token is empty.
        QTest::newRow("PROGRAMDATA unset")
                << false << QByteArray("ignored")
                << QByteArray(R"({"magic":"TOVIVPN_IPC","token":"","version":1})");
    }

    void handshakeLine()
    {
        QFETCH(bool, programDataSet);
        QFETCH(QByteArray, tokenFile);
        // An empty column value stands for "no token file".
        if (!tokenFile.isEmpty())
            writeToken(tokenFile);
        if (!programDataSet) {
            // The expected empty token would be wrong if a token existed at this path, so the row
            // is skipped instead of failing.
            if (QFile::exists(u"/var/lib/tovivpn/pipe.token"_s))
                QSKIP("this machine has a real daemon token");
            qunsetenv("PROGRAMDATA");
        }

        PipeClient client;
        FakeDaemon daemon;
        // The spy is created before connecting so it counts every status change made during
        // connection.
        QSignalSpy statuses(&client, &PipeClient::statusChanged);
        QVERIFY(connectClient(client, daemon));
        // The handshake must be the very first line the daemon receives.
        QTEST(daemon.lines().first(), "handshake");
        QCOMPARE(client.status(), u"connected — sending handshake"_s);
        QCOMPARE(statuses.count(), 2); // "connecting..." then the handshake text
    }

    void commandLines_data()
    {
        // Each row carries the client call itself, so one test body can drive every send method.
        QTest::addColumn<std::function<void(PipeClient &)>>("command");
        QTest::addColumn<QByteArrayList>("lines");

        using Command = std::function<void(PipeClient &)>;
        // Of these five elements, only r1 and r4 are expected on the wire. The second has an empty
        // id, the third an empty value, and the fifth is not a map. r4 keeps its "App" type and
        // gets an empty route, because PipeCommands does not check letter case.
        const QVariantList rules {
            QVariantMap { { u"id"_s, u"r1"_s },
                          { u"type"_s, u"domain"_s },
                          { u"value"_s, u"example.org"_s },
                          { u"route"_s, u"direct"_s } },
            QVariantMap { { u"id"_s, QString() },
                          { u"type"_s, u"app"_s },
                          { u"value"_s, u"a.exe"_s },
                          { u"route"_s, u"vpn"_s } },
            QVariantMap {
                    { u"id"_s, u"r3"_s }, { u"type"_s, u"app"_s }, { u"value"_s, QString() } },
            QVariantMap { { u"id"_s, u"r4"_s }, { u"type"_s, u"App"_s }, { u"value"_s, u"b c"_s } },
            QVariant(u"not a map"_s),
        };

        // Commands without arguments are sent with no payload member at all.
        QTest::newRow("ping") << Command([](PipeClient &c) { c.sendPing(); })
                              << QByteArrayList { R"({"cmd":"ping"})" };
        QTest::newRow("login_start") << Command([](PipeClient &c) { c.sendLoginStart(); })
                                     << QByteArrayList { R"({"cmd":"login_start"})" };
        QTest::newRow("login_cancel") << Command([](PipeClient &c) { c.sendLoginCancel(); })
                                      << QByteArrayList { R"({"cmd":"login_cancel"})" };
        QTest::newRow("logout") << Command([](PipeClient &c) { c.sendLogout(); })
                                << QByteArrayList { R"({"cmd":"logout"})" };
        QTest::newRow("disconnect") << Command([](PipeClient &c) { c.sendDisconnect(); })
                                    << QByteArrayList { R"({"cmd":"disconnect"})" };
        QTest::newRow("status") << Command([](PipeClient &c) { c.sendStatusQuery(); })
                                << QByteArrayList { R"({"cmd":"status"})" };
        QTest::newRow("get_diag") << Command([](PipeClient &c) { c.sendGetDiag(); })
                                  << QByteArrayList { R"({"cmd":"get_diag"})" };
        QTest::newRow("install_update") << Command([](PipeClient &c) { c.sendInstallUpdate(); })
                                        << QByteArrayList { R"({"cmd":"install_update"})" };
        QTest::newRow("shutdown") << Command([](PipeClient &c) { c.sendShutdown(); })
                                  << QByteArrayList { R"({"cmd":"shutdown"})" };
        QTest::newRow("apply_update") << Command([](PipeClient &c) { c.sendApplyUpdate(); })
                                      << QByteArrayList { R"({"cmd":"apply_update"})" };
        // Setting the kill switch mode is followed by a status query, so two lines are expected.
        QTest::newRow("kill switch then status")
                << Command([](PipeClient &c) { c.sendSetKillSwitchMode(u"always"_s); })
                << QByteArrayList { R"({"cmd":"set_kill_switch","payload":{"mode":"always"}})",
                                    R"({"cmd":"status"})" };
        // With no arguments, both flags are false, the route is "vpn", rules are empty and no
        // transport member is sent.
        QTest::newRow("connect, no arguments")
                << Command([](PipeClient &c) { c.sendConnect(); })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":false,"split_default_route":"vpn","split_rules":[],"whitelist":false}})"
                   };
        // The transport member appears only when a transport is given. The first flag becomes
        // whitelist and the second becomes games.
        QTest::newRow("connect with transport")
                << Command([](PipeClient &c) { c.sendConnect(true, true, u"tls"_s); })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":true,"split_default_route":"vpn","split_rules":[],"transport":"tls","whitelist":true}})"
                   };
        // Only r1 and r4 of the mixed list reach split_rules, in their original order.
        QTest::newRow("connect with split rules")
                << Command([rules](PipeClient &c) {
                       c.sendConnectWithSplit(true, false, u"reality"_s, u"direct"_s, rules);
                   })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":false,"split_default_route":"direct","split_rules":[{"id":"r1","route":"direct","type":"domain","value":"example.org"},{"id":"r4","route":"","type":"App","value":"b c"}],"transport":"reality","whitelist":true}})"
                   };
        // The client's split call applies the same case-sensitive fallback to "vpn" as the payload
        // builder.
        QTest::newRow("default route in other case is vpn")
                << Command([](PipeClient &c) {
                       c.sendConnectWithSplit(false, false, QString(), u"Direct"_s, {});
                   })
                << QByteArrayList {
                       R"({"cmd":"connect","payload":{"games":false,"split_default_route":"vpn","split_rules":[],"whitelist":false}})"
                   };
    }

    void commandLines()
    {
        QFETCH(std::function<void(PipeClient &)>, command);
        QFETCH(QByteArrayList, lines);
        PipeClient client;
        FakeDaemon daemon;
        QVERIFY(connectClient(client, daemon));

        command(client);
        // Waits, running the event loop, until the handshake plus the expected lines have arrived.
        // Comparing the count also catches any extra line.
        QTRY_COMPARE(daemon.lines().size(), 1 + lines.size());
        // Drops the handshake and compares the rest in order.
        QCOMPARE(daemon.lines().mid(1), lines);
    }
};

// Runs under a QCoreApplication, which gives the client and daemon an event loop without a GUI.
QTEST_GUILESS_MAIN(TestPipeCommands)
#include "tst_pipecommands.moc"
