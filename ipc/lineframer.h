#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Cuts a byte stream into lines. Bytes are kept until their line feed arrives, so a
// multi-byte character split across reads is decoded whole; a line that grows past
// maxLineBytes is dropped up to its next line feed, so a broken peer cannot make the
// buffer grow without bound.
class LineFramer
{
public:
    static constexpr qsizetype maxLineBytes = 4 * 1024 * 1024;

    // Appends bytes and calls onLine(QByteArrayView) for each complete line, trimmed of
    // surrounding white space and not empty, in arrival order. The view is valid only
    // during the call. A call that arrives while lines are being handed out (a handler
    // that waits on its socket) only appends; the running loop picks the bytes up.
    template<typename LineHandler> void feed(const QByteArray &bytes, LineHandler &&onLine);

    // Forgets buffered bytes; lines not yet handed out by a running feed() are dropped.
    void clear();

    qsizetype bufferedBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_scanFrom = 0; // bytes before this offset are known to hold no line feed
    bool m_discarding = false; // inside an oversized line, waiting for its line feed
    bool m_feeding = false;
    quint64 m_generation = 0;
};

template<typename LineHandler> void LineFramer::feed(const QByteArray &bytes, LineHandler &&onLine)
{
    m_buffer.append(bytes);
    if (m_feeding)
        return;
    m_feeding = true;
    const quint64 generation = m_generation;

    qsizetype start = 0;
    for (;;) {
        const qsizetype lineFeed = m_buffer.indexOf('\n', qMax(start, m_scanFrom));
        if (lineFeed < 0)
            break;
        const qsizetype length = lineFeed - start;
        const QByteArrayView line = QByteArrayView(m_buffer).sliced(start, length).trimmed();
        const bool wasDiscarding = m_discarding;
        m_discarding = false;
        start = lineFeed + 1;
        if (wasDiscarding || length > maxLineBytes || line.isEmpty())
            continue;
        onLine(line);
        if (generation != m_generation)
            return; // cleared from inside the handler: the rest belongs to a closed connection
    }

    m_buffer.remove(0, start);
    m_scanFrom = m_buffer.size();
    if (m_buffer.size() > maxLineBytes) {
        m_buffer.clear();
        m_scanFrom = 0;
        m_discarding = true;
    }
    m_feeding = false;
}
