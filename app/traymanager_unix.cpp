#include "app/traymanager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

const QString notificationService = u"org.freedesktop.Notifications"_s;

bool notificationServiceAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    const QDBusConnectionInterface *busInterface = bus.interface();
    if (!busInterface)
        return false;
    // A notification daemon may be started by the bus on the first call.
    return busInterface->isServiceRegistered(notificationService).value() ||
            busInterface->activatableServiceNames().value().contains(notificationService);
}

} // namespace

// Desktops without a notification area (GNOME among them) still run the notification
// service, so the message reaches the user there too.
bool TrayManager::showDesktopNotification(const QString &title, const QString &message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!notificationServiceAvailable(bus))
        return false;
    QDBusMessage call =
            QDBusMessage::createMethodCall(notificationService, u"/org/freedesktop/Notifications"_s,
                                           notificationService, u"Notify"_s);
    const uint replacesNothing = 0;
    call << u"ToviVPN"_s << replacesNothing << u"dialog-information"_s << title << message
         << QStringList() << QVariantMap() << qint32(notificationTimeoutMs);
    // Sent without waiting for the reply: a slow notification daemon must not stall the UI.
    return bus.send(call);
}
