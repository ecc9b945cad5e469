#pragma once

#include "desktop/runningapps.h"

#include <QList>
#include <QString>
#include <QStringList>

// The user's running applications as the application menu knows them: processes whose
// executable is the program of a desktop entry, found through /proc on any display server.
namespace DesktopEntries {

struct Entry
{
    QString name;
    QString icon; // a theme icon name or an absolute file path
    QStringList programs; // canonical paths of the Exec and TryExec programs
};

// The entries of the applications folders under $XDG_DATA_HOME and $XDG_DATA_DIRS; an
// entry in an earlier folder hides one of the same name in a later folder.
QList<Entry> installedEntries();

// The first program of an Exec line: its first word after the desktop entry's quoting,
// passing over a leading `env` and its VARIABLE=value words.
QString execProgram(const QString &exec);

// The current user's processes that run an entry's program, one record per process.
QList<RunningApps::Window> runningProcesses(const QList<Entry> &entries);

} // namespace DesktopEntries
