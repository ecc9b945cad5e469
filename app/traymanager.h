#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>
#include <QVariantMap>

// The program's icon in the notification area: the application icon with a dot in the
// colour of the VPN state, a tooltip with the daemon's version, clicks that show the
// window or the tray popup, and desktop notifications when the tunnel changes state.
class TrayManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)

public:
    static constexpr int iconSize = 32;
    static constexpr int notificationTimeoutMs = 4000;
    // How long a desktop notification may wait for the bus before the tray shows it.
    static constexpr int notificationReplyTimeoutMs = 5000;

    explicit TrayManager(QObject *parent = nullptr);

    QString version() const { return m_version; }
    QString vpnState() const { return m_state; }
    QString toolTip() const { return m_trayIcon->toolTip(); }
    QPixmap iconPixmap() const { return m_iconPixmap; }
    // Tests wait less for a bus that does not answer.
    void setNotificationReplyTimeout(int ms) { m_notificationReplyTimeoutMs = ms; }

    static QColor dotColor(const QString &state);
    static QPixmap paintIcon(const QString &state);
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

private:
    void repaint();
    // The desktop's own notification service where the platform has one; false sends
    // the notification to the tray icon instead, as a failure later does.
    bool showDesktopNotification(const QString &title, const QString &message);
    void showTrayMessage(const QString &title, const QString &message);

    QSystemTrayIcon *m_trayIcon;
    QString m_version;
    QString m_state;
    QString m_notifiedState;
    QPixmap m_iconPixmap;
    int m_notificationReplyTimeoutMs = notificationReplyTimeoutMs;
};
