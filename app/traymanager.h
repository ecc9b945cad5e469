#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <memory>

class QAction;
class QMenu;

// The program's icon in the notification area: the application icon with a dot in the
// colour of the VPN state, a tooltip with the daemon's version, clicks that show the
// window or the tray popup, and desktop notifications when the tunnel changes state.
// Where the desktop has no notification area, `trayAvailable` says so and no icon is
// installed, so the window knows it must stay reachable on its own.
class TrayManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayAvailableChanged)

public:
    static constexpr int iconSize = 32;
    static constexpr int notificationTimeoutMs = 4000;

    // The tray's timing; tests wait less for a bus that does not answer.
    struct Platform
    {
        // How long a desktop notification may wait for the bus before the tray shows it.
        int notificationReplyTimeoutMs = 5000;
    };

    explicit TrayManager(QObject *parent = nullptr);
    ~TrayManager() override;

    QString version() const { return m_version; }
    QString vpnState() const { return m_state; }
    QString toolTip() const { return m_toolTip; }
    QPixmap iconPixmap() const { return m_iconPixmap; }
    // Assumed true until the desktop has been asked, so a start does not flash the
    // no-tray behaviour on a desktop that has a tray.
    bool trayAvailable() const { return m_trayAvailable; }
    // The icon in the notification area, while one is installed.
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    // The menu that hosts showing only a menu offer: connect or disconnect, show, quit.
    QMenu *menu() const { return m_menu.get(); }
    // Before the first notification.
    void setPlatform(Platform platform) { m_platform = platform; }

    static QColor dotColor(const QString &state);
    // The icon at a square size; small sizes get a larger, ringed dot that stays legible.
    static QPixmap paintIcon(const QString &state, int size = iconSize);
    static QImage paintIconImage(const QString &state, int size = iconSize);
    // The icon theme name of the state's icon, installed in hicolor beside the program.
    static QString iconNameFor(const QString &state);
    // A named icon that paints itself at any size the panel asks for.
    static QIcon stateIcon(const QString &state);
    static QString toolTipFor(const QString &version, const QString &state);
    // Where the popup opens: above the icon's centre when the tray knows where the icon
    // is, else at the mouse cursor.
    static QPoint popupAnchor(const QRect &iconGeometry, const QPoint &cursor);

    // Follows every report of the tunnel; a desktop notification is shown once per run of
    // "connected", "reconnecting" or "failed", with its text from the string table.
    void onVpnStateReported(const QString &state, const QVariantMap &strings);
    void onActivated(QSystemTrayIcon::ActivationReason reason);

signals:
    void versionChanged();
    void trayAvailableChanged();
    void quitRequested();
    void showRequested();
    void toggleWindowRequested();
    void connectRequested();
    void disconnectRequested();
    void popupRequested(int anchorX, int anchorY);

public slots:
    void setVersion(const QString &v);
    void setVpnState(const QString &state);
    void notify(const QString &title, const QString &message);
    // The menu's words, in the language of the interface.
    void setMenuTexts(const QVariantMap &strings);

private:
    friend class DesktopTray;

    void repaint();
    void updateMenu();
    // Platform part: finds out whether a notification area exists and installs the icon.
    void startPlatform();
    QIcon platformIcon() const;
    void installTrayIcon(bool withMenu);
    void removeTrayIcon();
    void setTrayAvailable(bool available);
    // The desktop's own notification service where the platform has one; false sends
    // the notification to the tray icon instead, as a failure later does.
    bool showDesktopNotification(const QString &title, const QString &message);
    void showTrayMessage(const QString &title, const QString &message);

    QPointer<QSystemTrayIcon> m_trayIcon;
    QString m_version;
    QString m_state;
    QString m_notifiedState;
    QString m_toolTip;
    QPixmap m_iconPixmap;
    bool m_trayAvailable = true;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_connectAction = nullptr;
    QAction *m_showAction = nullptr;
    QAction *m_quitAction = nullptr;
    QVariantMap m_menuTexts;
    QObject *m_desktopTray = nullptr; // the platform part
    Platform m_platform;
};
