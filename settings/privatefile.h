#pragma once

#include <QString>
#include <QStringList>

// A file of the user's own that the program keeps (the settings, the history): made
// private, and never reached through a link into somebody else's files. A program run by
// root under a borrowed HOME must not replace or rewrite another user's file.
namespace PrivateFile {

struct Options
{
    // A larger file is left as it is and not used; negative means no limit.
    qint64 sizeLimit = -1;
    // Files that belong with this one (a database's "-wal"); each must be the user's own
    // plain file when present.
    QStringList companionSuffixes;
};

struct Verdict
{
    bool usable = true;
    // Why the file is not used, for the one warning line.
    QString reason;
};

// Makes the file's folder (mode 0700 for each folder it creates) and the file itself
// (empty, mode 0600) when missing, takes group and other access away from the folder and
// the file, and says whether the file may be read and written. A folder that cannot be
// made is not refused here: opening the file then fails in its own way.
Verdict prepare(const QString &path, const Options &options = {});

// Creates what is missing of the folder, one level at a time, each level mode 0700; what
// exists already is left as it is.
void makeFolder(const QString &folder);

} // namespace PrivateFile
