#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The tray manager's requests, raised by the test.
class TrayManagerStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(bool trayAvailable MEMBER trayAvailable NOTIFY trayAvailableChanged)
    Q_PROPERTY(QStringList notifications MEMBER notifications CONSTANT)

public:
    using QObject::QObject;

    QString version = QStringLiteral("0.0.0");
    bool trayAvailable = true;
    QStringList notifications;

    Q_INVOKABLE void notify(const QString &title, const QString &message)
    {
        notifications.append(title + QStringLiteral(": ") + message);
    }
    Q_INVOKABLE int notificationCount() const { return int(notifications.size()); }

signals:
    void trayAvailableChanged();
    void popupRequested(int anchorX, int anchorY);
    void showRequested();
    void quitRequested();
};
