#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The applications that have a window on the desktop right now, for making an "app"
// split rule by picking one instead of typing an executable name.
class RunningApps : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList apps READ apps NOTIFY appsChanged)
    // True when the desktop cannot show every running application (no window list to
    // read, as under Wayland): the dialog then says the list may be incomplete.
    Q_PROPERTY(bool partial READ partial NOTIFY partialChanged)

public:
    // A top-level window that passed the platform's filters: visible, unowned, not a
    // tool window, titled, and owned by a process whose image path could be read.
    struct Window
    {
        QString title;
        QString path;
        quint64 pid = 0;
        QImage icon; // null when the window offers none
    };

    // The windows in the order the system reports them, front to back.
    static QList<Window> applicationWindows();
    // Whether applicationWindows() can miss running applications on this desktop.
    static bool listsOnlyPart();

    explicit RunningApps(QObject *parent = nullptr);

    QVariantList apps() const { return m_apps; }
    bool partial() const { return m_partial; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE QVariantList filtered(const QString &query) const;
    Q_INVOKABLE QString executableFor(const QVariantMap &app) const;
    Q_INVOKABLE QVariantList excludeConfigured(const QVariantList &apps,
                                               const QVariantList &rules) const;

signals:
    void appsChanged();
    void partialChanged();

private:
    QVariantList m_apps;
    bool m_partial = false;
};
