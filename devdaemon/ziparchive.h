#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// A zip archive of uncompressed ("stored") entries: enough for a diagnostics bundle of
// a few small text files, readable by every unzip tool, with no compression library.
class ZipArchive
{
public:
    void addFile(const QString &name, const QByteArray &contents,
                 const QDateTime &modified = QDateTime::currentDateTime());

    // The whole archive: local entries, the central directory and its end record.
    QByteArray bytes() const;

    static quint32 crc32(const QByteArray &data);

private:
    struct Entry
    {
        QByteArray name;
        QByteArray contents;
        quint32 crc = 0;
        quint16 dosTime = 0;
        quint16 dosDate = 0;
    };
    QList<Entry> m_entries;
};
