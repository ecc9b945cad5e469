#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Reads choices out of a fuzz input. Past the end every read gives 0 or empty, so a
// generator always finishes, and a short input means the simplest choices.
class ByteReader
{
public:
    ByteReader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool atEnd() const { return m_offset >= m_size; }
    size_t remaining() const { return m_size - m_offset; }

    uint8_t byte();
    uint16_t word();
    uint64_t quad();
    // A number in [0, count); count must be positive.
    size_t pick(size_t count);
    // True for one value in count: the last one, so that the zero bytes that mutations
    // and reads past the end produce never choose the costly rare cases.
    bool rarely(size_t count) { return pick(count) == count - 1; }
    // Up to maxLength bytes, the length read first.
    QByteArray bytes(size_t maxLength);
    // Everything not yet read.
    QByteArray rest();

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

namespace FuzzSupport {

// A private folder for this process (on a memory file system where there is one) that
// HOME, the XDG folders, PROGRAMDATA and the temporary folder point into, so nothing a
// target does touches the user's files. Files written there are capped in size, and a
// write past the cap fails instead of ending the process.
QString sandbox();

// Creates the application object once (a QApplication on the offscreen platform, as the
// program has one); call after sandbox().
void ensureApplication();

// Runs queued calls and deferred deletions, as the event loop would between reads.
// Returns whether the turn of the loop found anything to do.
bool processEvents();

} // namespace FuzzSupport
