/*
 * Finds the user's running applications through the application menu's entries rather than through
 * windows. installedEntries walks the application folders in precedence order, parses each entry
 * file's main group with mainGroup, and resolves its Exec program (via execProgram) and TryExec to
 * canonical paths. runningProcesses maps each such path to its entry, scans /proc for processes
 * owned by the current user, and canonicalises each process's executable link. A match gives one
 * record built from the entry's name and icon. Both functions read the file system anew on every
 * call.
 */
#include "desktop/desktopentries.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace DesktopEntries {
namespace {

// A desktop entry is a few kilobytes; anything much larger is no entry.
constexpr qint64 maximumEntryBytes = 256 * 1024;
// Edge length in pixels at which theme icons are rendered.
constexpr int iconSize = 32;

// Order matters: the user's data home comes first, then each XDG_DATA_DIRS folder as listed, so
// installedEntries' first-seen rule lets the user's entries hide system ones. Relative folders are
// dropped: XDG_DATA_DIRS=":share:/opt/data" adds only /opt/data/applications after the home
// folder.
QStringList applicationFolders()
{
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + u"/.local/share"_s;
    folders.append(dataHome + u"/applications"_s);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // The default applies only when the variable is unset or empty; a list of nothing but relative
    // folders gives no system folders at all.
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    for (const QString &folder : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder + u"/applications"_s);
    }
    return folders;
}

// The [Desktop Entry] group's keys, unescaped only as far as this needs.
QHash<QString, QString> mainGroup(const QString &path)
{
    QHash<QString, QString> keys;
    // Only regular files of a sane size: a FIFO would hold the caller in open().
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maximumEntryBytes)
        return keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inMainGroup = false;
    for (const QByteArray &rawLine : file.read(maximumEntryBytes).split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        // Any header switches groups, so keys under [Desktop Action ...] are skipped, and a later
        // [Desktop Entry] header would resume collecting.
        if (line.startsWith(u'[')) {
            inMainGroup = line == "[Desktop Entry]"_L1;
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#'))
            continue;
        // A line starting with '=' has no key and is skipped; a repeated key keeps its last value.
        // Localised keys such as Name[fr] are stored under their full name, so Name stays the
        // unlocalised one.
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// A bare name is searched on PATH, anything with a slash is taken as a path; the canonical path
// follows links so it can match /proc's link target, and is empty when the file is missing.
QString resolvedProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

QImage iconImage(const QString &icon)
{
    if (icon.isEmpty())
        return {};
    if (QDir::isAbsolutePath(icon)) {
        const QFileInfo info(icon);
        return info.isFile() && info.size() <= 4 * 1024 * 1024 ? QImage(icon) : QImage();
    }
    // Theme icons need the GUI's icon loader.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    return QIcon::fromTheme(icon).pixmap(iconSize, iconSize).toImage();
}

QString imagePathOf(const QString &pid)
{
    // The link cannot be read for another user's process or one that has exited; the path is then
    // empty.
    QString path = QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid));
    const QString deleted = u" (deleted)"_s;
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

} // namespace

// Splits on unquoted whitespace; double quotes group, and a backslash escapes the next character
// only inside quotes. Example: `env LANG=C "/opt/My App/app" %U` gives env, LANG=C, /opt/My
// App/app, %U, and returns the third word.
QString execProgram(const QString &exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = started = true;
        } else if (c.isSpace()) {
            if (started)
                words.append(std::exchange(word, QString()));
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    if (started)
        words.append(word);
    qsizetype first = 0;
    if (words.value(0) == "env"_L1) {
        first = 1;
        // A word with '=' that starts with '/' ends the skipping, so it is read as the program. If
        // only assignments follow env, the index passes the end and value() returns an empty
        // string.
        while (first < words.size() && words.at(first).contains(u'=') &&
               !words.at(first).startsWith(u'/'))
            ++first;
    }
    return words.value(first);
}

QList<Entry> installedEntries()
{
    QList<Entry> entries;
    QSet<QString> seenIds;
    for (const QString &folder : applicationFolders()) {
        QDirIterator files(folder, { u"*.desktop"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The desktop file id: the path below the folder, '/' read as '-'.
            const QString id = path.mid(folder.size() + 1).replace(u'/', u'-');
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            const QHash<QString, QString> keys = mainGroup(path);
            if (keys.value(u"Type"_s) != "Application"_L1 || keys.value(u"Hidden"_s) == "true"_L1 ||
                keys.value(u"NoDisplay"_s) == "true"_L1)
                continue;
            Entry entry;
            entry.name = keys.value(u"Name"_s);
            entry.icon = keys.value(u"Icon"_s);
            // A program that does not resolve is dropped, and an entry left with none is skipped,
            // since it could never match a process.
            for (const QString &program :
                 { execProgram(keys.value(u"Exec"_s)), keys.value(u"TryExec"_s) }) {
                const QString resolved = resolvedProgram(program);
                if (!resolved.isEmpty() && !entry.programs.contains(resolved))
                    entry.programs.append(resolved);
            }
            if (!entry.name.isEmpty() && !entry.programs.isEmpty())
                entries.append(entry);
        }
    }
    return entries;
}

QList<RunningApps::Window> runningProcesses(const QList<Entry> &entries)
{
    QHash<QString, const Entry *> byProgram;
    for (const Entry &entry : entries) {
        for (const QString &program : entry.programs) {
            // When entries share a program, the first in installedEntries order names its
            // processes.
            if (!byProgram.contains(program))
                byProgram.insert(program, &entry);
        }
    }
    QList<RunningApps::Window> windows;
    if (byProgram.isEmpty())
        return windows;
    QHash<const Entry *, QImage> icons;
    const uint user = ::getuid();
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        const quint64 id = pid.toULongLong(&numeric);
        // Non-numeric names such as "self" or "sys" fail the number check; the owner of
        // /proc/<pid> is compared with this program's real user id.
        if (!numeric || QFileInfo(u"/proc/"_s + pid).ownerId() != user)
            continue;
        const QString image = imagePathOf(pid);
        if (image.isEmpty())
            continue;
        // Canonical like the entries' programs; when canonicalisation fails, as for a deleted
        // executable, the raw link target is tried.
        const Entry *entry = byProgram.value(QFileInfo(image).canonicalFilePath().isEmpty()
                                                     ? image
                                                     : QFileInfo(image).canonicalFilePath());
        if (!entry)
            continue;
        // One icon load per entry per call, however many of its processes run.
        if (!icons.contains(entry))
            icons.insert(entry, iconImage(entry->icon));
        RunningApps::Window window;
        window.title = entry->name;
        window.path = image;
        window.pid = id;
        window.icon = icons.value(entry);
        windows.append(window);
    }
    return windows;
}

} // namespace DesktopEntries
