#include "settings/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Autostart {
namespace {

// The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + u"/.config"_s;
}

QString entryPath()
{
    return configHome() + u"/autostart/ToviVPN.desktop"_s;
}

// A double-quoted Exec argument escapes these four with a backslash; '%' starts a field
// code anywhere on the line.
QString quotedExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// Escapes of a desktop entry string value, applied on top of the Exec quoting.
QString escapedValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += u"\\\\"_s;
        else if (c == u'\n')
            escaped += u"\\n"_s;
        else if (c == u'\r')
            escaped += u"\\r"_s;
        else if (c == u'\t')
            escaped += u"\\t"_s;
        else
            escaped += c;
    }
    return escaped;
}

QByteArray desktopEntry(const QString &programPath)
{
    const QString exec = quotedExecArgument(programPath) + u" --minimized"_s;
    // TryExec makes a session skip the entry once the program is gone (uninstalled or
    // moved), instead of failing to start it at every login.
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Name=ToviVPN\n"
                          u"TryExec="_s +
            escapedValue(programPath) +
            u"\n"
            u"Exec="_s +
            escapedValue(exec) +
            u"\n"
            u"Terminal=false\n"
            u"X-GNOME-Autostart-enabled=true\n"_s;
    return entry.toUtf8();
}

// Replacing the entry must not go through a link (the save would replace the file it
// leads to, perhaps another user's) nor into a folder of another user.
bool mayReplaceEntry(const QString &path)
{
    struct stat folder
    {
    };
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) != 0 ||
        folder.st_uid != ::geteuid())
        return false;
    struct stat entry
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return true;
    if (S_ISLNK(entry.st_mode))
        return QFile::remove(path); // the link goes, whatever it leads to stays
    return S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid();
}

} // namespace

bool isRegistered()
{
    return QFileInfo::exists(entryPath());
}

void registerProgram(const QString &programPath)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    if (!mayReplaceEntry(path))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(desktopEntry(programPath));
    file.commit();
}

void unregister()
{
    QFile::remove(entryPath());
}

} // namespace Autostart
