#include "app/traymanager.h"

// Windows shows notifications as the tray icon's balloon.
bool TrayManager::showDesktopNotification(const QString &, const QString &)
{
    return false;
}
