/*
 * Tests how received bytes become messages: InboundReader::parseLine turns one line into a JSON
 * object or nothing, takeSlice hands out complete lines in slices bounded by linesPerTurn and
 * bytesPerTurn, pullFrom reads from a device only what one slice needs, and supersedes with
 * isSuperseded decide which status reports arriving together may be skipped. The last two tests
 * drive PipeClient::receiveBytes instead, checking that bad bytes cost only a character and that a
 * long backlog is handled over several turns of the event loop, in order, with every change of
 * state kept.
 */
#include "ipc/inboundreader.h"
#include "ipc/pipeclient.h"
#include "pipeclientfixture.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace PipeClientFixture;

// Received bytes as messages: framing a slice at a time, parsing, and which status reports
// may be left out.
class TestInboundReader : public QObject
{
    Q_OBJECT

private:
    // A fixed clock for the client; it never advances in these tests.
    qint64 m_now = 1000000;

    // Builds count lines {"n":i,"pad":"ppp…"}, each length bytes before its newline: for i = 0 the
    // head is 14 bytes, so length 40 gives 40 − 14 − 2 = 24 p's, then "} and the newline; qMax
    // keeps the padding from going negative.
    static QByteArray lines(int count, qsizetype length)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i) {
            const QByteArray head = "{\"n\":" + QByteArray::number(i) + ",\"pad\":\"";
            bytes += head + QByteArray(qMax<qsizetype>(0, length - head.size() - 2), 'p') + "\"}\n";
        }
        return bytes;
    }

private slots:
    // --- Parsing ---------------------------------------------------------------------

    void parseLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("message"); // compact, or empty when it is left out

        QTest::newRow("object") << QByteArray(R"({"type":"pong","version":"9"})")
                                << QByteArray(R"({"type":"pong","version":"9"})");
        // JSON that is not an object gives no message.
        QTest::newRow("array") << QByteArray("[1,2]") << QByteArray();
        QTest::newRow("number") << QByteArray("42") << QByteArray();
        QTest::newRow("string") << QByteArray(R"("text")") << QByteArray();
        QTest::newRow("broken") << QByteArray("{not json") << QByteArray();
        // An invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD, instead of losing the
        // line.
        QTest::newRow("invalid byte")
                << QByteArray("{\"u\":\"an\xFFna\"}") << QByteArray("{\"u\":\"an\xEF\xBF\xBDna\"}");
        // No-break spaces around the object are stripped before parsing.
        QTest::newRow("no-break spaces around")
                << QByteArray("\xC2\xA0{\"u\":\"ann\"}\xC2\xA0") << QByteArray(R"({"u":"ann"})");
    }

    void parseLine()
    {
        QFETCH(QByteArray, line);
        const std::optional<QJsonObject> message = InboundReader::parseLine(line);
        // A missing message compares as empty bytes, matching the rows that expect none.
        QTEST(message ? QJsonDocument(*message).toJson(QJsonDocument::Compact) : QByteArray(),
              "message");
    }

    // --- Slices ----------------------------------------------------------------------

    void sliceIsBounded_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("firstSlice");

        const int perTurn = int(InboundReader::linesPerTurn);
        // Three slices' worth of short lines: the first slice is cut by count.
        QTest::newRow("short lines: by count") << 3 * perTurn << 40 << perTurn;
        QTest::newRow("fewer than a slice") << 17 << 40 << 17;
        // 64 KiB lines: the fourth reaches the byte bound.
        QTest::newRow("long lines: by bytes") << 10 << 64 * 1024 << 4;
        // A single line longer than the byte bound still comes out alone, so a slice is never
        // empty while a complete line waits.
        QTest::newRow("one line beyond the bound")
                << 2 << int(InboundReader::bytesPerTurn) + 10 << 1;
    }

    void sliceIsBounded()
    {
        QFETCH(int, count);
        QFETCH(int, length);
        QFETCH(int, firstSlice);
        InboundReader reader;
        reader.append(lines(count, length));
        QList<int> sizes;
        int next = 0;
        // Drains slice by slice while checking that n runs 0, 1, 2… with no gap or repeat.
        while (reader.hasCompleteLine()) {
            const InboundReader::Slice slice = reader.takeSlice();
            for (const InboundReader::Inbound &inbound : slice)
                QCOMPARE(inbound.message.value("n"_L1).toInt(), next++);
            sizes.append(int(slice.size()));
        }
        QCOMPARE(sizes.first(), firstSlice);
        QCOMPARE(next, count); // every line once, in order
    }

    // A backlog waits in the device, not in this process.
    void pullTakesWhatOneSliceNeeds()
    {
        // 4096 lines of 257 bytes with their newlines, about 1 MiB, far more than one slice.
        QByteArray backlog = lines(4 * 1024, 256);
        QBuffer device(&backlog);
        QVERIFY(device.open(QIODevice::ReadOnly));
        InboundReader reader;
        reader.pullFrom(device);
        // At least one slice's worth of bytes was read, but less than two, so the rest stays in
        // the device.
        QVERIFY(device.pos() >= InboundReader::bytesPerTurn);
        QVERIFY(device.pos() < 2 * InboundReader::bytesPerTurn);
        QVERIFY(reader.hasCompleteLine());
    }

    void statusReportsAreReadAhead()
    {
        InboundReader reader;
        reader.append(statusLine(R"("status":"connected","up":5)") +
                      R"({"type":"pong","version":"1"})"
                      "\n");
        // The status line carries an already-read StatusReport; the pong carries none.
        const InboundReader::Slice slice = reader.takeSlice();
        QCOMPARE(slice.size(), size_t(2));
        QVERIFY(slice[0].report);
        QCOMPARE(slice[0].report->state, u"connected"_s);
        QCOMPARE(slice[0].report->up, qint64(5));
        QVERIFY(!slice[1].report);
    }

    // --- Reports that arrive together ------------------------------------------------

    void supersedes_data()
    {
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<bool>("superseded");

        // Each row follows: connected, signed in as ann, up 100, down 200.
        QTest::newRow("same") << QByteArray() << true;
        QTest::newRow("counters grew") << QByteArray(R"("up":150,"down":250)") << true;
        QTest::newRow("up went back") << QByteArray(R"("up":99)") << false;
        QTest::newRow("down went back") << QByteArray(R"("down":199)") << false;
        QTest::newRow("state") << QByteArray(R"("status":"reconnecting")") << false;
        QTest::newRow("account") << QByteArray(R"("authenticated":false)") << false;
        QTest::newRow("account unsaid") << QByteArray(R"("authenticated":null)") << false;
        QTest::newRow("kill switch") << QByteArray(R"("kill_switch_mode":"always")") << false;
        QTest::newRow("username") << QByteArray(R"("username":"bob")") << false;
        QTest::newRow("address") << QByteArray(R"("ip":"10.0.0.3")") << false;
        QTest::newRow("transport") << QByteArray(R"("transport":"tls")") << false;
        QTest::newRow("endpoint") << QByteArray(R"("endpoint":"192.0.2.1:443")") << false;
        QTest::newRow("attempt") << QByteArray(R"("attempt":2)") << false;
        QTest::newRow("error") << QByteArray(R"("error":"x")") << false;
        QTest::newRow("session") << QByteArray(R"("connected_since":"s2")") << false;
    }

    void supersedes()
    {
        QFETCH(QByteArray, later);
        // Builds the baseline report, lays the row's members over it and reads the result as a
        // StatusReport.
        const auto report = [](const QByteArray &changes) {
            QJsonObject message =
                    QJsonDocument::fromJson(
                            statusLine(
                                    R"("status":"connected","authenticated":true,"username":"ann",)"
                                    R"("ip":"10.0.0.2","connected_since":"s1","up":100,"down":200)"))
                            .object();
            const QJsonObject changed = QJsonDocument::fromJson("{" + changes + "}").object();
            for (auto it = changed.begin(); it != changed.end(); ++it)
                message.insert(it.key(), it.value());
            return StatusReport::read(message);
        };
        const StatusReport earlier = report({});
        QTEST(InboundReader::supersedes(report(later), earlier), "superseded");

        // Two inbounds with empty messages; only their reports matter to isSuperseded.
        const InboundReader::Slice slice { { {}, earlier }, { {}, report(later) } };
        // In a slice, the earlier report is skipped exactly when supersedes() says the later one
        // covers it.
        QTEST(InboundReader::isSuperseded(slice, 0), "superseded");
        QVERIFY(!InboundReader::isSuperseded(slice, 1)); // the last is always shown
    }

    // --- Through the client ----------------------------------------------------------

    void linesAreDecodedAsText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("username");

        QTest::newRow("invalid byte in the name")
                << statusLine("\"status\":\"connected\",\"username\":\"an\xFF"
                              "na\"")
                << u"an\uFFFDna"_s;
        QTest::newRow("truncated character")
                << statusLine("\"status\":\"connected\",\"username\":\"an\xD0\"") << u"an\uFFFD"_s;
        QTest::newRow("valid Cyrillic")
                << statusLine(R"("status":"connected","username":"анна")") << u"анна"_s;
        // No-break spaces before the line and after it, then CRLF, all of which must be stripped.
        QTest::newRow("no-break spaces around the line") << QByteArray("\xC2\xA0") +
                        statusLine(R"("status":"connected","username":"ann")").trimmed() +
                        "\xC2\xA0\r\n" << u"ann"_s;
    }

    // One bad byte costs one character, not the report and its change of state.
    void linesAreDecodedAsText()
    {
        QFETCH(QByteArray, line);
        PipeClient client;
        // No platform or connection is needed; the bytes go straight into the reading path.
        client.receiveBytes(line);
        QTEST(client.username(), "username");
        QCOMPARE(client.vpnState(), u"connected"_s);
    }

    // A long backlog is handled a slice per turn of the event loop, in order; reports that
    // arrive together show the latest, without losing a change of state between them.
    void backlogIsHandledInSlicesInOrder()
    {
        PipeClient client;
        // The fixed clock keeps the timing of the handling the same on every run.
        client.setPlatform(platformWithClock([this] { return m_now; }));
        QStringList states;
        int trafficNotices = 0;
        // Records a state only when it differs from the last, so repeated signals for one state
        // add nothing.
        connect(&client, &PipeClient::vpnStateChanged, this, [&] {
            if (states.isEmpty() || states.last() != client.vpnState())
                states.append(client.vpnState());
        });
        connect(&client, &PipeClient::trafficChanged, this, [&] { ++trafficNotices; });
        QSignalSpy versions(&client, &PipeClient::versionReceived);

        QByteArray backlog;
        QStringList sent;
        qint64 up = 0;
        // Four full slices plus 17 lines, so at least five slices are needed.
        const int count = 4 * int(PipeClient::linesPerTurn) + 17;
        for (int i = 0; i < count; ++i) {
            QByteArray state = i % 300 == 299 ? "reconnecting" : "connected";
            if (sent.isEmpty() || sent.last() != QLatin1StringView(state))
                sent.append(QString::fromLatin1(state));
            // Counters grow with every line, so each report covers the one before unless the state
            // changes; the last has up = count × 1000 and down twice that.
            up += 1000;
            backlog +=
                    statusLine(R"("status":")" + state + R"(","connected_since":"s","up":)" +
                               QByteArray::number(up) + R"(,"down":)" + QByteArray::number(2 * up));
        }
        // The pong comes last, so versionReceived fires only once the final slice is handled.
        backlog += R"({"type":"pong","version":"end"})"
                   "\n";

        client.receiveBytes(backlog);
        // receiveBytes handles just the first slice at once; the rest waits for the event loop.
        QCOMPARE(versions.count(), 0); // one slice only before the loop runs again
        // QTRY_COMPARE runs the event loop until the remaining slices are done.
        QTRY_COMPARE(versions.count(), 1);
        QCOMPARE(states, sent);
        QCOMPARE(client.up(), double(up));
        QCOMPARE(client.down(), double(2 * up));
        // Fewer than one traffic notice per ten reports shows that reports which arrive together
        // are collapsed.
        QVERIFY2(trafficNotices < count / 10, qPrintable(QString::number(trafficNotices)));
    }
};

QTEST_GUILESS_MAIN(TestInboundReader)
#include "tst_inboundreader.moc"
