#pragma once

#include "ipc/lineframer.h"
#include "ipc/statusreport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>

#include <optional>
#include <vector>

class QIODevice;

// The daemon's side of the pipe as messages: frames the received bytes into lines, parses
// them a slice at a time and reads status reports ahead, so that reports which arrived
// together can be compared. What a slice leaves waits for the next turn of the event loop,
// so a flooding daemon cannot freeze the window.
class InboundReader
{
public:
    // What one turn of the event loop handles of a backlog of received lines.
    static constexpr qsizetype linesPerTurn = 256;
    static constexpr qsizetype bytesPerTurn = 256 * 1024;

    // One message of a slice, with a status report already read.
    struct Inbound
    {
        QJsonObject message;
        std::optional<StatusReport> report;
    };
    using Slice = std::vector<Inbound>;

    // Keeps bytes for the next slices.
    void append(const QByteArray &bytes) { m_framer.append(bytes); }
    // Reads from the device enough for one slice: a backlog stays in the device and the
    // pipe behind it, not here.
    void pullFrom(QIODevice &device);
    // Forgets what a dropped connection left half-received.
    void clear() { m_framer.clear(); }
    bool hasCompleteLine() { return m_framer.hasCompleteLine(); }

    // The next slice: at most linesPerTurn lines, or the lines that reach bytesPerTurn.
    // Lines that are not a JSON object are left out.
    Slice takeSlice();

    // A line as a message: decoded as UTF-8 with each invalid byte replaced, so one bad byte
    // costs one character rather than the message, and trimmed as text.
    static std::optional<QJsonObject> parseLine(QByteArrayView line);

    // Whether `earlier` may be left out when `later` follows it at once: they differ only
    // in counters that did not go back.
    static bool supersedes(const StatusReport &later, const StatusReport &earlier);
    // Whether the slice's report at `index` is followed at once by one that supersedes it.
    static bool isSuperseded(const Slice &slice, size_t index);

private:
    LineFramer m_framer;
};
