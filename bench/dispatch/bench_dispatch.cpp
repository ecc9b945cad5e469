// How much the pipe client adds on top of parsing: pushes N "status" reports through
// the framing and the dispatcher (a slice per turn of the event loop, reports that
// arrive together shown as the latest), then parses the same lines with QJsonDocument
// alone.
//
//   bench_dispatch [N]     (default 200000)

#include "ipc/pipeclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Builds count status lines from a fixed seed, so every run and every round sees the same bytes;
// up and down only grow, so the last line carries the largest up counter.
QByteArrayList statusReports(int count)
{
    QByteArrayList lines;
    lines.reserve(count);
    QRandomGenerator random(42);
    qint64 up = 0;
    qint64 down = 0;
    for (int i = 0; i < count; ++i) {
        up += random.bounded(20000, 200000);
        down += random.bounded(100000, 2000000);
        lines.append(QByteArrayLiteral(R"({"type":"status","authenticated":true,)") +
                     R"("kill_switch_mode":"on_connect","username":"user@example.org",)" +
                     R"("status":"connected","ip":"10.8.0.14","transport":"tls",)" +
                     R"("endpoint":"127.0.0.1:51820","attempt":0,"error":"",)" +
                     "\"up\":" + QByteArray::number(up) + ",\"down\":" + QByteArray::number(down) +
                     R"(,"connected_since":"2026-12-12T09:41:07+03:00"})");
    }
    return lines;
}

// Cuts the stream into socket-sized reads, as the pipe delivers it.
QByteArrayList reads(const QByteArrayList &lines, int readSize)
{
    // Every line, the last included, ends in a newline, so the framer sees count complete lines;
    // the final chunk is shorter when the stream is not a multiple of readSize, e.g. 40000 bytes
    // at 16384 gives 16384, 16384 and 7232.
    const QByteArray stream = lines.join('\n') + '\n';
    QByteArrayList chunks;
    for (qsizetype at = 0; at < stream.size(); at += readSize)
        chunks.append(stream.mid(at, readSize));
    return chunks;
}

// Wall time of one call in seconds, from the timer's nanoseconds.
double secondsFor(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // A count below 1, or text atoi cannot read, becomes 1; no argument gives 200000.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200000;
    const QByteArrayList lines = statusReports(count);
    const QByteArrayList chunks = reads(lines, 16 * 1024);

    // Alternate the two and keep each one's best round, so that other work on the
    // machine distorts the ratio as little as possible.
    constexpr int rounds = 5;
    // Start far above any real time so the first round's std::min always takes its value.
    double dispatchSeconds = 1e9;
    double parseSeconds = 1e9;
    double framedParseSeconds = 1e9;
    // The dispatch pass is over only when the client shows this counter, since reports that arrive
    // together may be shown only as the latest.
    const qint64 lastUp = QJsonDocument::fromJson(lines.last()).object().value("up"_L1).toInteger();
    qint64 upSeen = 0;
    int reportsSeen = 0;
    int objects = 0;
    for (int round = 0; round < rounds; ++round) {
        PipeClient client;
        qint64 now = 0;
        PipeClient::Platform platform = PipeClient::systemPlatform();
        // Each reading moves the clock 1500 ahead, so the client's clock advances without real
        // time passing.
        platform.now = [&now] {
            return now += 1500;
        };
        client.setPlatform(platform);
        // Reset each round because each round has a new client; the connection lives only as long
        // as that client.
        reportsSeen = 0;
        QObject::connect(&client, &PipeClient::trafficChanged, [&] {
            ++reportsSeen;
            upSeen = qint64(client.up());
        });
        dispatchSeconds = std::min(dispatchSeconds, secondsFor([&] {
                                       for (const QByteArray &chunk : chunks)
                                           client.receiveBytes(chunk);
                                       // The client may hand out reports over later turns of the
                                       // event loop, so the loop is turned until the last counter
                                       // is seen, and the timing includes those turns.
                                       while (upSeen != lastUp)
                                           QCoreApplication::processEvents();
                                   }));
        LineFramer framer;
        int framed = 0;
        framedParseSeconds = std::min(
                framedParseSeconds, secondsFor([&] {
                    for (const QByteArray &chunk : chunks)
                        framer.feed(chunk, [&framed](QByteArrayView line) {
                            // fromRawData wraps the view's bytes without copying, so they are read
                            // only while this call runs.
                            framed += QJsonDocument::fromJson(
                                              QByteArray::fromRawData(line.data(), line.size()))
                                              .isObject();
                        });
                }));
        // Only the last round's count of objects is checked below.
        objects = 0;
        parseSeconds = std::min(parseSeconds, secondsFor([&] {
                                    for (const QByteArray &line : lines)
                                        objects += QJsonDocument::fromJson(line).isObject();
                                }));
    }

    // Status 1 when the dispatched counter never reached the last report's or some line failed to
    // parse as an object.
    if (upSeen != lastUp || objects != count) {
        std::fprintf(stderr, "lost lines: last counter %lld of %lld, parsed %d of %d\n",
                     static_cast<long long>(upSeen), static_cast<long long>(lastUp), objects,
                     count);
        return 1;
    }
    std::printf("status reports:        %d (%lld bytes)\n", count,
                static_cast<long long>(lines.join('\n').size() + 1));
    std::printf("framing + dispatch:    %.0f lines/s\n", count / dispatchSeconds);
    std::printf("framing + parse:       %.0f lines/s\n", count / framedParseSeconds);
    std::printf("QJsonDocument alone:   %.0f lines/s\n", count / parseSeconds);
    std::printf("reports shown:         %d\n", reportsSeen);
    // The ratio of the best rounds; above 1 means framing and dispatch cost more than parsing
    // alone.
    std::printf("dispatch / parse time: %.2f\n", dispatchSeconds / parseSeconds);
    return 0;
}
