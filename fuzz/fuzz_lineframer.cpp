// The line framer against a plain reference: the same bytes, cut into arbitrary reads,
// with feeds and clears from inside the line handler, must give the lines that splitting
// the whole stream at its line feeds gives.
#include "fuzzsupport.h"

#include "ipc/lineframer.h"

#include <QByteArrayList>

#include <cstdlib>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArray trimmedLine(const QByteArray &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isSpace(line.at(begin)))
        ++begin;
    while (end > begin && isSpace(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

// Keeps every byte since the last clear and hands out each complete line once. Of a line
// longer than the cap it keeps only enough to know that it is (the line is dropped
// whatever it holds), so a long run costs a scan, not a copy.
class ReferenceFramer
{
public:
    void append(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const qsizetype lineFeed = bytes.indexOf('\n');
            const qsizetype segment = lineFeed < 0 ? bytes.size() : lineFeed;
            const qsizetype room = qMax<qsizetype>(0, LineFramer::maxLineBytes + 1 - m_tailLength);
            m_pending.append(bytes.first(qMin(segment, room)));
            m_tailLength += segment;
            if (lineFeed < 0)
                return;
            m_pending.append('\n');
            m_tailLength = 0;
            bytes = bytes.sliced(lineFeed + 1);
        }
    }

    void clear()
    {
        m_pending.clear();
        m_tailLength = 0;
    }

    // The next line the framer should hand out, if a complete one is pending.
    bool next(QByteArray *line)
    {
        for (;;) {
            const qsizetype lineFeed = m_pending.indexOf('\n');
            if (lineFeed < 0)
                return false;
            const QByteArray raw = m_pending.left(lineFeed);
            m_pending.remove(0, lineFeed + 1);
            if (raw.size() > LineFramer::maxLineBytes)
                continue;
            *line = trimmedLine(raw);
            if (!line->isEmpty())
                return true;
        }
    }

private:
    QByteArray m_pending;
    qsizetype m_tailLength = 0; // the whole length of the line after the last line feed
};

// What the handler does after a line, chosen by the input.
enum class Reaction { None, Feed, Clear };

struct Step
{
    QByteArray bytes;
    Reaction reaction = Reaction::None;
    QByteArray reentrantBytes;
};

// An input that starts with these two bytes may hold one long run of a single byte, to
// reach the length cap (4 MiB) without an input of that size. A run still costs the
// framer a millisecond; kept to inputs that mutations seldom make, runs do not slow
// down the fuzzing of everything else.
constexpr uint8_t longRunInput[] = { 0xB7, 0x7B };

QByteArray chunk(ByteReader &input, bool *longRunAllowed)
{
    if (!*longRunAllowed || !input.rarely(16))
        return input.bytes(64);
    *longRunAllowed = false;
    static const qsizetype lengths[] = { LineFramer::maxLineBytes - 1, LineFramer::maxLineBytes,
                                         LineFramer::maxLineBytes + 1, 1000, 65536 };
    static const QByteArray fills[] = { QByteArray(LineFramer::maxLineBytes + 1, ' '),
                                        QByteArray(LineFramer::maxLineBytes + 1, 'a') };
    const qsizetype length = lengths[input.pick(std::size(lengths))];
    const QByteArray &fill = fills[input.pick(std::size(fills))];
    return QByteArray::fromRawData(fill.constData(), length);
}

void fail(const char *what, const QByteArray &expected, const QByteArray &actual)
{
    std::fprintf(stderr, "%s\nexpected (%lld bytes): %s\nactual (%lld bytes): %s\n", what,
                 qlonglong(expected.size()), expected.left(200).toHex(' ').constData(),
                 qlonglong(actual.size()), actual.left(200).toHex(' ').constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ByteReader input(data, size);
    LineFramer framer;
    ReferenceFramer reference;
    bool longRunAllowed = size >= 2 && data[0] == longRunInput[0] && data[1] == longRunInput[1];

    while (!input.atEnd()) {
        Step step;
        step.bytes = chunk(input, &longRunAllowed);
        const size_t reaction = input.pick(8);
        if (reaction == 1) {
            step.reaction = Reaction::Feed;
            step.reentrantBytes = input.bytes(16);
        } else if (reaction == 2) {
            step.reaction = Reaction::Clear;
        }
        const size_t reactAfter = input.pick(4);

        reference.append(step.bytes);
        size_t handed = 0;
        bool cleared = false;
        framer.feed(step.bytes, [&](QByteArrayView view) {
            // The view dies with the buffer it points into, so it is copied before the
            // handler can feed more.
            const QByteArray line = view.toByteArray();
            QByteArray expected;
            if (!reference.next(&expected))
                fail("framer handed out a line the reference does not have", {}, line);
            if (line != expected)
                fail("framer and reference disagree", expected, line);
            if (handed++ != reactAfter)
                return;
            if (step.reaction == Reaction::Feed) {
                reference.append(step.reentrantBytes);
                framer.feed(step.reentrantBytes, [](QByteArrayView) {
                    std::fprintf(stderr, "a nested feed handed out a line\n");
                    std::abort();
                });
            } else if (step.reaction == Reaction::Clear) {
                reference.clear();
                framer.clear();
                cleared = true;
            }
        });
        QByteArray missed;
        if (!cleared && reference.next(&missed))
            fail("framer kept back a complete line", missed, {});
    }
    return 0;
}
