#include "app/traymanager.h"

// The notification area is always there on Windows.
void TrayManager::startPlatform()
{
    installTrayIcon(false);
}

QIcon TrayManager::platformIcon() const
{
    return QIcon(m_iconPixmap);
}

// Windows shows notifications as the tray icon's balloon.
bool TrayManager::showDesktopNotification(const QString &, const QString &)
{
    return false;
}
