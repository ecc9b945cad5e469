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
    explicit ReferenceFramer(qsizetype maxLine)
        : m_maxLine(maxLine)
    {
    }

    void append(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const qsizetype lineFeed = bytes.indexOf('\n');
            const qsizetype segment = lineFeed < 0 ? bytes.size() : lineFeed;
            const qsizetype room = qMax<qsizetype>(0, m_maxLine + 1 - m_tailLength);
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
            if (raw.size() > m_maxLine)
                continue;
            *line = trimmedLine(raw);
            if (!line->isEmpty())
                return true;
        }
    }

private:
    qsizetype m_maxLine;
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

// The cap each input runs under, chosen by its first byte: caps of a few bytes put the
// edges of an oversized line (one byte under, at, over; cut across reads; a line feed
// right after) within reach of inputs of a few dozen bytes, where the real cap of 4 MiB
// would need megabytes per input.
qsizetype cap(ByteReader &input)
{
    static const qsizetype caps[] = { 0, 1, 2, 3, 7, 16, 63, 64, LineFramer::maxLineBytes };
    return caps[input.pick(std::size(caps))];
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
    const qsizetype maxLine = cap(input);
    LineFramer framer(maxLine);
    ReferenceFramer reference(maxLine);

    while (!input.atEnd()) {
        Step step;
        step.bytes = input.bytes(64);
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
