/*
 * Builds the QML-facing list of running applications. refresh takes the platform's
 * applicationWindows, turns each into a record with title, executable file name, pid, path and a
 * cached icon URL, drops records without title or executable and this program's own, and keeps one
 * per executable name. It then sorts them by title and stores them as variant maps, emitting
 * appsChanged only when the list differs and partialChanged when listsOnlyPart changes. filtered
 * and excludeConfigured only read those maps.
 */
#include "desktop/runningapps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int iconSize = 32;

struct AppRecord
{
    QString title;
    QString exe;
    quint64 pid = 0;
    QString path;
    QString icon;
};

QString textOf(const QVariant &value)
{
    return value.toString().trimmed();
}

// A 32 x 32 PNG per process in the cache; the file URL, or empty when none could be made.
QString cachedIcon(const QImage &icon, quint64 pid)
{
    // The file is named by pid, so a later process that reuses the pid overwrites it; the image is
    // stretched to 32 x 32 regardless of aspect ratio.
    if (icon.isNull())
        return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
            u"/running-app-icons"_s;
    if (!QDir().mkpath(folder))
        return {};
    const QString file = folder + u'/' + QString::number(pid) + u".png"_s;
    const QImage scaled =
            icon.scaled(iconSize, iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!scaled.save(file, "PNG"))
        return {};
    return QUrl::fromLocalFile(file).toString();
}

AppRecord recordOf(const RunningApps::Window &window)
{
    AppRecord record;
    record.title = window.title.trimmed();
    record.path = window.path;
    record.exe = QFileInfo(window.path).fileName();
    record.pid = window.pid;
    // Without an application object no icon file is written, and the record's icon stays empty.
    if (QCoreApplication::instance())
        record.icon = cachedIcon(window.icon, window.pid);
    return record;
}

// The front-most window of each executable, without this program's own.
QList<AppRecord> distinctApplications(const QList<AppRecord> &records)
{
    const QString selfName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QSet<QString> seen;
    QList<AppRecord> kept;
    // Records arrive front to back, so the first kept per executable is its front-most window. The
    // key is case-folded, so "Foo" and "foo" count as one executable.
    for (AppRecord record : records) {
        record.title = record.title.trimmed();
        record.exe = record.exe.trimmed();
        if (record.title.isEmpty() || record.exe.isEmpty())
            continue;
        // This program is recognised by file name alone, compared case-insensitively.
        if (record.exe.compare(selfName, Qt::CaseInsensitive) == 0)
            continue;
        const QString key = record.exe.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(record);
    }
    return kept;
}

void sortByTitle(QList<AppRecord> &records)
{
    // Case-folded titles decide, falling back to the executable name for an empty title; equal
    // titles are ordered by executable. Example: "beta" and "Alpha" give Alpha first.
    std::stable_sort(records.begin(), records.end(), [](const AppRecord &a, const AppRecord &b) {
        const QString titleA = (a.title.isEmpty() ? a.exe : a.title).toCaseFolded();
        const QString titleB = (b.title.isEmpty() ? b.exe : b.title).toCaseFolded();
        if (titleA != titleB)
            return titleA < titleB;
        return a.exe.toCaseFolded() < b.exe.toCaseFolded();
    });
}

QVariantMap mapOf(const AppRecord &record)
{
    return {
        { u"title"_s, record.title }, { u"exe"_s, record.exe },   { u"pid"_s, record.pid },
        { u"path"_s, record.path },   { u"icon"_s, record.icon },
    };
}

} // namespace

RunningApps::RunningApps(QObject *parent)
    : QObject(parent)
{
}

void RunningApps::refresh()
{
    QList<AppRecord> records;
    for (const Window &window : applicationWindows()) {
        AppRecord record = recordOf(window);
        if (!record.title.isEmpty() && !record.exe.isEmpty())
            records.append(record);
    }
    records = distinctApplications(records);
    sortByTitle(records);

    QVariantList apps;
    for (const AppRecord &record : std::as_const(records))
        apps.append(mapOf(record));
    const bool partial = listsOnlyPart();
    // partialChanged is emitted before appsChanged, so a listener of the list already sees the
    // current partial value.
    if (partial != m_partial) {
        m_partial = partial;
        emit partialChanged();
    }
    // Maps compare field by field, so a new pid or path for the same application still counts as a
    // change.
    if (apps == m_apps)
        return;
    m_apps = apps;
    emit appsChanged();
}

QVariantList RunningApps::filtered(const QString &query) const
{
    const QString needle = query.trimmed();
    // An empty or all-blank query returns the whole list; otherwise a case-insensitive substring
    // of title or executable matches, as "fire" matches "Firefox".
    if (needle.isEmpty())
        return m_apps;
    QVariantList matches;
    for (const QVariant &app : m_apps) {
        const QVariantMap map = app.toMap();
        if (map.value(u"title"_s).toString().contains(needle, Qt::CaseInsensitive) ||
            map.value(u"exe"_s).toString().contains(needle, Qt::CaseInsensitive))
            matches.append(app);
    }
    return matches;
}

QString RunningApps::executableFor(const QVariantMap &app) const
{
    return textOf(app.value(u"exe"_s));
}

QVariantList RunningApps::excludeConfigured(const QVariantList &apps,
                                            const QVariantList &rules) const
{
    QSet<QString> configured;
    // Only rules of type "app" count; their values are trimmed and case-folded like the apps'
    // executable names, and empty values are ignored.
    for (const QVariant &rule : rules) {
        const QVariantMap map = rule.toMap();
        if (map.value(u"type"_s).toString() != u"app"_s)
            continue;
        const QString exe = textOf(map.value(u"value"_s));
        if (!exe.isEmpty())
            configured.insert(exe.toCaseFolded());
    }
    QVariantList remaining;
    for (const QVariant &app : apps) {
        const QVariantMap map = app.toMap();
        // An app without an "exe" key is always kept.
        if (!map.contains(u"exe"_s) ||
            !configured.contains(textOf(map.value(u"exe"_s)).toCaseFolded()))
            remaining.append(app);
    }
    return remaining;
}
