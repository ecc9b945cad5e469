#include "ipc/lineframer.h"

namespace {

// Handed-out bytes are dropped from the front only once they are at least half the
// buffer, so a long backlog taken a slice at a time is not moved once per slice.
constexpr qsizetype compactFrom = 64 * 1024;

} // namespace

void LineFramer::append(const QByteArray &bytes)
{
    QByteArrayView rest(bytes);
    if (m_discarding) {
        const qsizetype lineFeed = rest.indexOf('\n');
        if (lineFeed < 0)
            return;
        rest = rest.sliced(lineFeed + 1);
        m_discarding = false;
    }
    const qsizetype appendedAt = m_buffer.size();
    m_buffer.append(rest);
    const qsizetype lastLineFeed = rest.lastIndexOf('\n');
    if (lastLineFeed >= 0)
        m_openLineStart = appendedAt + lastLineFeed + 1;
    if (m_buffer.size() - m_openLineStart > m_maxLine) {
        m_buffer.truncate(m_openLineStart);
        m_scanFrom = qMin(m_scanFrom, m_buffer.size());
        m_discarding = true;
    }
}

bool LineFramer::hasCompleteLine()
{
    if (m_buffer.indexOf('\n', qMax(m_head, m_scanFrom)) >= 0)
        return true;
    m_scanFrom = m_buffer.size();
    return false;
}

void LineFramer::consumeTo(qsizetype start)
{
    m_head = start;
    if (m_head == m_buffer.size()) {
        m_buffer.resize(0);
        m_head = 0;
        m_scanFrom = 0;
        m_openLineStart = 0;
    } else if (m_head >= compactFrom && m_head * 2 >= m_buffer.size()) {
        m_buffer.remove(0, m_head);
        m_scanFrom = qMax<qsizetype>(0, m_scanFrom - m_head);
        m_openLineStart = qMax<qsizetype>(0, m_openLineStart - m_head);
        m_head = 0;
    }
}

void LineFramer::clear()
{
    m_buffer.clear();
    m_head = 0;
    m_scanFrom = 0;
    m_openLineStart = 0;
    m_discarding = false;
    m_feeding = false;
    ++m_generation;
}
