#include "app/traymanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const QString notificationService = u"org.freedesktop.Notifications"_s;

} // namespace

// Desktops without a notification area (GNOME among them) still run the notification
// service, so the message reaches the user there too. Nothing here waits for the bus: the
// call itself is the check whether a service is there (the bus starts an activatable one),
// and an error or no answer in time shows the tray's message instead.
bool TrayManager::showDesktopNotification(const QString &title, const QString &message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
            QDBusMessage::createMethodCall(notificationService, u"/org/freedesktop/Notifications"_s,
                                           notificationService, u"Notify"_s);
    const uint replacesNothing = 0;
    call << u"ToviVPN"_s << replacesNothing << u"dialog-information"_s << title << message
         << QStringList() << QVariantMap() << qint32(notificationTimeoutMs);
    auto *watcher =
            new QDBusPendingCallWatcher(bus.asyncCall(call, m_notificationReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, message] {
        watcher->deleteLater();
        if (watcher->isError())
            showTrayMessage(title, message);
    });
    return true;
}
