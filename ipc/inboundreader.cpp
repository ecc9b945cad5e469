/*
 * Turns the daemon's bytes into messages in bounded slices: pullFrom feeds the line framer, and
 * takeSlice takes lines within the per-turn limits, parses each one and reads a status report
 * ahead only when the message's type is "status". A caller can then use isSuperseded to skip a
 * report that the next message of the same slice makes redundant.
 */
#include "ipc/inboundreader.h"

#include "ipc/jsonfields.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QString>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

} // namespace

void InboundReader::pullFrom(QIODevice &device)
{
    // Reading stops once a slice's worth is buffered, unless no complete line is among it yet; a
    // single line longer than bytesPerTurn is read until it ends.
    while (device.bytesAvailable() > 0 &&
           (m_framer.bufferedBytes() < bytesPerTurn || !m_framer.hasCompleteLine()))
        m_framer.append(device.read(bytesPerTurn));
}

InboundReader::Slice InboundReader::takeSlice()
{
    Slice slice;
    m_framer.takeLines(linesPerTurn, bytesPerTurn, [&slice](QByteArrayView line) {
        std::optional<QJsonObject> message = parseLine(line);
        if (!message)
            return;
        std::optional<StatusReport> report;
        if (JsonField::string(*message, "type"_L1) == "status"_L1)
            report = StatusReport::read(*message);
        slice.push_back({ std::move(*message), std::move(report) });
    });
    return slice;
}

std::optional<QJsonObject> InboundReader::parseLine(QByteArrayView line)
{
    QByteArray text;
    // Pure ASCII is parsed in place without a copy; other bytes are decoded as UTF-8, trimmed and
    // encoded again.
    if (isAscii(line))
        text = QByteArray::fromRawData(line.data(), line.size());
    else
        text = QString::fromUtf8(line).trimmed().toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Counters are cumulative, so the later report carries every byte of the earlier one, and
// no change of state is lost.
bool InboundReader::supersedes(const StatusReport &later, const StatusReport &earlier)
{
    return later.authenticated == earlier.authenticated &&
            later.killSwitchMode == earlier.killSwitchMode && later.username == earlier.username &&
            later.state == earlier.state && later.address == earlier.address &&
            later.transport == earlier.transport && later.endpoint == earlier.endpoint &&
            later.attempt == earlier.attempt && later.error == earlier.error &&
            later.connectedSince == earlier.connectedSince && later.up >= earlier.up &&
            later.down >= earlier.down;
}

bool InboundReader::isSuperseded(const Slice &slice, size_t index)
{
    const Inbound &inbound = slice.at(index);
    // Only the message right after it counts, so any non-status message between two reports keeps
    // both.
    return inbound.report && index + 1 < slice.size() && slice[index + 1].report &&
            supersedes(*slice[index + 1].report, *inbound.report);
}
