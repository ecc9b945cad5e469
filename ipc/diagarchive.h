#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QFile;

// The copy of the daemon's diagnostics archive onto the user's desktop. The daemon names
// the file, so the copy trusts nothing about it: only a regular file is read, opened
// without blocking (a FIFO would hang the window), and only up to a size no archive of
// logs and settings reaches; an existing file of that name is replaced only by a
// complete copy.
namespace DiagArchive {

// Well above any archive of the daemon's logs and settings (a few MiB), small enough
// that a copy stays well under a second on a local disk.
constexpr qint64 maxBytes = 256 * 1024 * 1024;

// Copies the archive into the folder under its own file name. Returns the copy's path,
// or an empty string when nothing was copied (an existing file is then left as it was).
QString copyToFolder(const QString &archive, const QString &folder);

// The user's desktop folder; a missing one is created, private to the user, as the XDG
// user folders are. Empty when there is none.
QString desktopFolder();

// The file at path opened for reading, only if it is a regular file of at most maxBytes,
// without ever blocking in the open. Null otherwise.
std::unique_ptr<QFile> openRegularFile(const QString &path, qint64 maxBytes);

} // namespace DiagArchive
