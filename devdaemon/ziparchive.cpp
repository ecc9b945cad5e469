/*
 * Builds a zip file in memory from uncompressed entries. addFile turns each name into UTF-8,
 * computes the CRC-32 of the contents and packs the modification time into DOS date and time
 * fields. bytes writes each entry as a local header followed by its data, builds the matching
 * central directory records alongside with each entry's offset, and ends with the end-of-directory
 * record that points at that directory. All multi-byte fields are little-endian.
 */
#include "devdaemon/ziparchive.h"

#include <QtEndian>

#include <array>

namespace {

constexpr quint32 localHeaderSignature = 0x04034b50;
constexpr quint32 centralHeaderSignature = 0x02014b50;
constexpr quint32 endOfDirectorySignature = 0x06054b50;
constexpr quint16 versionNeeded = 20;
constexpr quint16 utf8NamesFlag = 0x0800;
constexpr quint16 storedMethod = 0;

// Precomputes the bytewise table: each index is shifted right eight times, with the polynomial
// constant XORed in whenever the bit shifted out was set.
std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table {};
    for (quint32 index = 0; index < 256; ++index) {
        quint32 value = index;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (0xEDB88320u ^ (value >> 1)) : (value >> 1);
        table[index] = value;
    }
    return table;
}

void append16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

quint32 ZipArchive::crc32(const QByteArray &data)
{
    // The table is built once, on the first call. The register starts at all ones and is inverted
    // at the end, so empty input gives 0.
    static const std::array<quint32, 256> table = makeCrcTable();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void ZipArchive::addFile(const QString &name, const QByteArray &contents, const QDateTime &modified)
{
    // DOS dates start in 1980; anything earlier is clamped rather than wrapped.
    const QDateTime local = qMax(modified.toLocalTime(), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    const QDate date = local.date();
    const QTime time = local.time();
    Entry entry;
    entry.name = name.toUtf8();
    entry.contents = contents;
    entry.crc = crc32(contents);
    // DOS time has two-second resolution: 14:37:09 packs as 14<<11 | 37<<5 | 4.
    entry.dosTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    // The year is stored as an offset from 1980 in the top seven bits, above the month in four
    // bits and the day in five.
    entry.dosDate = quint16(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    m_entries.append(entry);
}

QByteArray ZipArchive::bytes() const
{
    QByteArray archive;
    QByteArray directory;
    for (const Entry &entry : m_entries) {
        // Taken before the header is appended, so the central record points at the start of this
        // entry's local header.
        const quint32 offset = quint32(archive.size());
        const quint32 size = quint32(entry.contents.size());

        append32(archive, localHeaderSignature);
        append16(archive, versionNeeded);
        append16(archive, utf8NamesFlag);
        append16(archive, storedMethod);
        append16(archive, entry.dosTime);
        append16(archive, entry.dosDate);
        append32(archive, entry.crc);
        append32(archive, size); // compressed size: stored entries are not compressed
        append32(archive, size);
        // The name length is a 16-bit field, and the same UTF-8 name bytes follow both the local
        // and the central header.
        append16(archive, quint16(entry.name.size()));
        append16(archive, 0); // no extra field
        archive.append(entry.name);
        archive.append(entry.contents);

        append32(directory, centralHeaderSignature);
        append16(directory, versionNeeded); // made by: MS-DOS attributes, version 2.0
        append16(directory, versionNeeded);
        append16(directory, utf8NamesFlag);
        append16(directory, storedMethod);
        append16(directory, entry.dosTime);
        append16(directory, entry.dosDate);
        append32(directory, entry.crc);
        append32(directory, size);
        append32(directory, size);
        append16(directory, quint16(entry.name.size()));
        append16(directory, 0); // extra field
        append16(directory, 0); // comment
        append16(directory, 0); // disk number
        append16(directory, 0); // internal attributes
        append32(directory, 0); // external attributes
        append32(directory, offset);
        directory.append(entry.name);
    }

    // The directory is built alongside the entries but appended only after them, so its offset
    // equals the total size of all local entries.
    const quint32 directoryOffset = quint32(archive.size());
    archive.append(directory);
    append32(archive, endOfDirectorySignature);
    append16(archive, 0); // this disk
    append16(archive, 0); // disk with the directory
    // The entry count appears twice, once for this disk and once in total; the two are equal in a
    // single-disk archive.
    append16(archive, quint16(m_entries.size()));
    append16(archive, quint16(m_entries.size()));
    append32(archive, quint32(directory.size()));
    append32(archive, directoryOffset);
    append16(archive, 0); // comment length
    return archive;
}
