#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Cuts a byte stream into lines. Bytes are kept until their line feed arrives, so a
// multi-byte character split across reads is decoded whole; a line that grows past the
// cap (maxLineBytes unless given) is dropped up to its next line feed, so a broken peer
// cannot make the buffer grow without bound.
class LineFramer
{
public:
    static constexpr qsizetype maxLineBytes = 4 * 1024 * 1024;
    static constexpr qsizetype unlimited = -1;

    // A smaller cap lets the fuzzer reach the cap's edges with inputs of a few bytes.
    explicit LineFramer(qsizetype maxLine = maxLineBytes)
        : m_maxLine(maxLine)
    {
    }

    // Appends bytes and calls onLine(QByteArrayView) for each complete line, trimmed of
    // surrounding white space and not empty, in arrival order. The view is valid only
    // during the call. A call that arrives while lines are being handed out (a handler
    // that waits on its socket) only appends; the running loop picks the bytes up.
    template<typename LineHandler> void feed(const QByteArray &bytes, LineHandler &&onLine);

    // Keeps bytes for later takeLines() calls. The tail of an oversized line is dropped
    // here, so complete lines waiting in front of it are never lost.
    void append(const QByteArray &bytes);

    // Hands out complete lines as feed() does, but stops after maxLines lines or once
    // the lines handed out reach maxBytes (unlimited: no bound); at least one line is
    // handed out when there is one. Returns true when it stopped at a bound.
    template<typename LineHandler>
    bool takeLines(qsizetype maxLines, qsizetype maxBytes, LineHandler &&onLine);

    // Whether a complete line is waiting.
    bool hasCompleteLine();

    // Forgets buffered bytes; lines not yet handed out by a running feed() are dropped.
    void clear();

    qsizetype bufferedBytes() const { return m_buffer.size() - m_head; }

private:
    void consumeTo(qsizetype start);

    qsizetype m_maxLine;
    QByteArray m_buffer;
    qsizetype m_head = 0; // bytes before this offset have been handed out
    qsizetype m_scanFrom = 0; // bytes from m_head up to this offset hold no line feed
    qsizetype m_openLineStart = 0; // where the line still waiting for its line feed begins
    bool m_discarding = false; // inside an oversized line, waiting for its line feed
    bool m_feeding = false;
    quint64 m_generation = 0;
};

template<typename LineHandler> void LineFramer::feed(const QByteArray &bytes, LineHandler &&onLine)
{
    append(bytes);
    takeLines(unlimited, unlimited, onLine);
}

template<typename LineHandler>
bool LineFramer::takeLines(qsizetype maxLines, qsizetype maxBytes, LineHandler &&onLine)
{
    if (m_feeding)
        return false;
    m_feeding = true;
    const quint64 generation = m_generation;

    qsizetype start = m_head;
    qsizetype lines = 0;
    qsizetype bytes = 0;
    bool stoppedAtBound = false;
    for (;;) {
        if ((maxLines >= 0 && lines >= maxLines) ||
            (maxBytes >= 0 && lines > 0 && bytes >= maxBytes)) {
            stoppedAtBound = true;
            break;
        }
        const qsizetype lineFeed = m_buffer.indexOf('\n', qMax(start, m_scanFrom));
        if (lineFeed < 0) {
            m_scanFrom = m_buffer.size();
            break;
        }
        const qsizetype length = lineFeed - start;
        const QByteArrayView line = QByteArrayView(m_buffer).sliced(start, length).trimmed();
        start = lineFeed + 1;
        if (length > m_maxLine || line.isEmpty())
            continue;
        ++lines;
        bytes += length;
        onLine(line);
        if (generation != m_generation)
            return false; // cleared from inside the handler: the rest belongs to a closed
                          // connection
    }

    consumeTo(start);
    m_feeding = false;
    return stoppedAtBound;
}
