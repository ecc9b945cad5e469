#include "app/traymanager.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

const QString productName = u"ToviVPN"_s;

// The application icon scaled once: decoding the full-size image on every state change
// would cost far more than the painting. From the 256 px artwork: the 1254 px one took
// most of the start-up's own time to decode and scale down.
const QImage &scaledApplicationIcon()
{
    static const QImage scaled = QImage(u":/icon-256.png"_s)
                                         .scaled(TrayManager::iconSize, TrayManager::iconSize,
                                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return scaled;
}

QString notificationKey(const QString &state)
{
    if (state == "connected"_L1)
        return u"notifyConnected"_s;
    if (state == "reconnecting"_L1)
        return u"notifyReconnecting"_s;
    if (state == "failed"_L1)
        return u"notifyFailed"_s;
    return {};
}

} // namespace

TrayManager::TrayManager(QObject *parent)
    : QObject(parent)
    , m_trayIcon(new QSystemTrayIcon(this))
    , m_state(u"disconnected"_s)
{
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TrayManager::onActivated);
    repaint();
    // Shown even when no notification area exists yet: one that appears later, as at
    // log-in, picks the icon up.
    m_trayIcon->show();
}

QColor TrayManager::dotColor(const QString &state)
{
    if (state == "connected"_L1)
        return QColor(0x34, 0xC9, 0x8E);
    if (state == "connecting"_L1 || state == "reconnecting"_L1)
        return QColor(0xE8, 0xB3, 0x4B);
    if (state == "failed"_L1)
        return QColor(0xE5, 0x54, 0x4B);
    return QColor(0x99, 0xA0, 0xAC);
}

QPixmap TrayManager::paintIcon(const QString &state)
{
    QPixmap pixmap(iconSize, iconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint(0, 0), scaledApplicationIcon());
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor(state));
    painter.drawEllipse(QRect(19, 19, 11, 11));
    return pixmap;
}

QString TrayManager::toolTipFor(const QString &version, const QString &state)
{
    const QString title = version.isEmpty() ? productName : u"ToviVPN v%1"_s.arg(version);
    return u"%1 — %2"_s.arg(title, state);
}

QPoint TrayManager::popupAnchor(const QRect &iconGeometry, const QPoint &cursor)
{
    if (!iconGeometry.isValid())
        return cursor;
    const qint64 centreX = (qint64(iconGeometry.left()) + iconGeometry.right()) / 2;
    return { int(centreX), iconGeometry.top() };
}

void TrayManager::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        emit toggleWindowRequested();
        return;
    }
    if (reason != QSystemTrayIcon::Context)
        return;
    const QPoint anchor = popupAnchor(m_trayIcon->geometry(), QCursor::pos());
    emit popupRequested(anchor.x(), anchor.y());
}

void TrayManager::setVersion(const QString &v)
{
    if (v == m_version)
        return;
    m_version = v;
    repaint();
    emit versionChanged();
}

void TrayManager::setVpnState(const QString &state)
{
    if (state == m_state)
        return;
    m_state = state;
    repaint();
}

void TrayManager::notify(const QString &title, const QString &message)
{
    if (showDesktopNotification(title, message))
        return;
    showTrayMessage(title, message);
}

void TrayManager::showTrayMessage(const QString &title, const QString &message)
{
    m_trayIcon->showMessage(title, message, QSystemTrayIcon::Information, notificationTimeoutMs);
}

void TrayManager::onVpnStateReported(const QString &state, const QVariantMap &strings)
{
    setVpnState(state);
    // The same report also carries attempt counters, addresses and error texts; only a
    // new state is news to the user.
    if (state == m_notifiedState)
        return;
    const QString key = notificationKey(state);
    if (!key.isEmpty())
        notify(productName, strings.value(key).toString());
    m_notifiedState = state;
}

void TrayManager::repaint()
{
    m_iconPixmap = paintIcon(m_state);
    m_trayIcon->setIcon(QIcon(m_iconPixmap));
    m_trayIcon->setToolTip(toolTipFor(m_version, m_state));
}
