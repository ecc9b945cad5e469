/*
 * Isolates every settings test from the real user's files. It points QSettings' user scope and
 * XDG_CONFIG_HOME into a temporary folder. Its static helpers open the store under the same
 * organisation and application names, so tests can seed it, read single keys, dump it or find its
 * file. reset() empties the store and the autostart entry between tests.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

// Points the settings store and the autostart folder into a temporary folder, so that
// no test reads or touches the real user's files. Create it before any AppSettings.
class SettingsSandbox
{
public:
    SettingsSandbox()
    {
        // Makes QStandardPaths use its test locations instead of the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        // Sets XDG_CONFIG_HOME, which decides where the autostart entry is placed.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        const QString settingsFolder = m_folder.filePath(QStringLiteral("settings"));
        // Both formats are redirected, so the store lands in the sandbox whichever format is used
        // to open it.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder);
    }

    bool isValid() const { return m_folder.isValid(); }
    QString configHome() const { return m_folder.filePath(QStringLiteral("config")); }
    QString autostartEntry() const
    {
        return configHome() + QStringLiteral("/autostart/ToviVPN.desktop");
    }

    // Path of the store file, which tests use to corrupt it, change its permissions or replace it
    // directly.
    static QString storeFile() { return QSettings(organisation(), application()).fileName(); }

    // Empties the store and removes the autostart entry.
    void reset() const
    {
        QSettings store(organisation(), application());
        // clear plus sync writes the now-empty store to disk before the next test's AppSettings
        // reads it.
        store.clear();
        store.sync();
        QFile::remove(autostartEntry());
        // Removes the whole config folder, including the autostart folder and anything a test left
        // there.
        QDir(configHome()).removeRecursively();
    }

    static void write(const QVariantMap &values)
    {
        QSettings store(organisation(), application());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.setValue(it.key(), it.value());
        // Synced right away, so an AppSettings built next reads these values from disk.
        store.sync();
    }

    static QVariant read(const QString &key)
    {
        return QSettings(organisation(), application()).value(key);
    }

    static QVariantMap contents()
    {
        const QSettings store(organisation(), application());
        QVariantMap all;
        // Keys come back as group paths such as "ui/transport", matching how tests name stored
        // values.
        for (const QString &key : store.allKeys())
            all.insert(key, store.value(key));
        return all;
    }

private:
    static QString organisation() { return QStringLiteral("Tovi"); }
    static QString application() { return QStringLiteral("ToviVPN"); }

    // Temporary folder that holds both settings and config; it is deleted when the sandbox is
    // destroyed.
    QTemporaryDir m_folder;
};
