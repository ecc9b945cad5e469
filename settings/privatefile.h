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

// What a folder that holds private files must be. The owner is always the user; the rest
// differs with what the folder serves.
struct FolderRules
{
    // Make what is missing first, as makeFolder does.
    bool create = true;
    // Whether the folder may be reached through links (a home or data folder moved
    // elsewhere); a folder named for this program alone (a server's entry, a log) may not.
    bool throughLinks = false;
    enum class OthersAccess {
        Refuse, // any access for the group or others: not private
        RefuseWrite, // others may look in, but not place anything there
        TakeAway, // taken away, except from a folder shared on purpose (sticky, as /tmp)
    };
    OthersAccess othersAccess = OthersAccess::Refuse;
};

enum class FolderState {
    Private,
    Missing, // missing, not a folder, or a link where none is allowed
    OthersFolder, // another user's
    Shared, // open to others against the rules
};

// Checks the folder against the rules, looking at the folder itself (opened, never through
// a link the rules do not allow), not at what a name leads to a moment later.
FolderState privateFolder(const QString &folder, const FolderRules &rules);

} // namespace PrivateFile
