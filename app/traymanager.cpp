#include "app/traymanager.h"

#include "ipc/vpnstate.h"

#include <QAction>
#include <QCursor>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString productName = u"ToviVPN"_s;

// The sizes panels ask for: 16 and 22 to 24 on most, 32 and 48 on large or scaled ones.
const QList<int> panelSizes = { 16, 22, 24, 32, 48 };

// The application icon scaled once per size: decoding the full-size image on every state
// change would cost far more than the painting. From the 256 px artwork: the 1254 px one
// took most of the start-up's own time to decode and scale down.
const QImage &scaledApplicationIcon(int size)
{
    static QHash<int, QImage> scaled;
    auto found = scaled.find(size);
    if (found == scaled.end())
        found = scaled.insert(
                size,
                QImage(u":/icon-256.png"_s)
                        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return *found;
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

// A daemon's text in the tooltip must never read as markup: an XEmbed tray shows the
// tooltip through Qt's rich-text detection, and status notifier hosts render markup too.
QString plainToolTipText(const QString &text)
{
    QString plain = text;
    plain.replace(u'<', QChar(0x2039)).replace(u'>', QChar(0x203A));
    return plain;
}

// Paints the state's icon at whatever size the panel asks for and names it after the
// icon installed in the theme, so a host that reads names finds the crisp artwork.
class StateIconEngine : public QIconEngine
{
public:
    explicit StateIconEngine(const QString &state)
        : m_state(state)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        const int size = qMin(rect.width(), rect.height());
        if (size <= 0)
            return;
        painter->drawImage(QRect(rect.topLeft(), QSize(size, size)),
                           TrayManager::paintIconImage(m_state, size));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return side > 0 ? TrayManager::paintIcon(m_state, side) : QPixmap();
    }

    QIconEngine *clone() const override { return new StateIconEngine(m_state); }
    QString key() const override { return u"tovivpn-state"_s; }
    QString iconName() override { return TrayManager::iconNameFor(m_state); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : panelSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }

private:
    QString m_state;
};

} // namespace

TrayManager::TrayManager(QObject *parent)
    : QObject(parent)
    , m_state(u"disconnected"_s)
{
    repaint();
    startPlatform();
}

TrayManager::~TrayManager()
{
    // The icon goes before the menu it may still point at.
    delete m_trayIcon;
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

QImage TrayManager::paintIconImage(const QString &state, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint(0, 0), scaledApplicationIcon(size));
    painter.setPen(Qt::NoPen);
    if (size >= iconSize) {
        // An 11 px dot 2 px from the bottom-right corner at 32 px, in proportion above.
        const qreal scale = size / qreal(iconSize);
        painter.setBrush(dotColor(state));
        painter.drawEllipse(QRectF(19 * scale, 19 * scale, 11 * scale, 11 * scale));
        return image;
    }
    // Below 32 px the same proportions leave a dot of a few pixels that blends into the
    // artwork: the dot takes over half the side and is cut free of the icon by a clear
    // ring, so its colour reads against the panel whatever the panel's colour.
    const qreal dot = std::ceil(size * 0.56);
    const qreal ring = qMax(1.0, size / 16.0);
    const QRectF dotRect(size - dot, size - dot, dot, dot);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setBrush(Qt::black);
    painter.drawEllipse(dotRect.adjusted(-ring, -ring, ring, ring));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(dotColor(state));
    painter.drawEllipse(dotRect);
    return image;
}

QPixmap TrayManager::paintIcon(const QString &state, int size)
{
    return QPixmap::fromImage(paintIconImage(state, size));
}

QString TrayManager::iconNameFor(const QString &state)
{
    if (state == "connected"_L1)
        return u"tovivpn-connected"_s;
    if (state == "connecting"_L1 || state == "reconnecting"_L1)
        return u"tovivpn-connecting"_s;
    if (state == "failed"_L1)
        return u"tovivpn-failed"_s;
    return u"tovivpn-disconnected"_s;
}

QIcon TrayManager::stateIcon(const QString &state)
{
    return QIcon(new StateIconEngine(state));
}

QString TrayManager::toolTipFor(const QString &version, const QString &state)
{
    const QString title = version.isEmpty() ? productName : u"ToviVPN v%1"_s.arg(version);
    return plainToolTipText(u"%1 — %2"_s.arg(title, state));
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
    const QRect geometry = m_trayIcon ? m_trayIcon->geometry() : QRect();
    const QPoint anchor = popupAnchor(geometry, QCursor::pos());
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
    updateMenu();
}

void TrayManager::notify(const QString &title, const QString &message)
{
    if (showDesktopNotification(title, message))
        return;
    showTrayMessage(title, message);
}

void TrayManager::showTrayMessage(const QString &title, const QString &message)
{
    if (m_trayIcon)
        m_trayIcon->showMessage(title, message, QSystemTrayIcon::Information,
                                notificationTimeoutMs);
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

void TrayManager::setMenuTexts(const QVariantMap &strings)
{
    m_menuTexts = strings;
    updateMenu();
}

void TrayManager::installTrayIcon(bool withMenu)
{
    if (m_trayIcon)
        return;
    m_trayIcon = new QSystemTrayIcon(this);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TrayManager::onActivated);
    if (withMenu) {
        if (!m_menu) {
            m_menu = std::make_unique<QMenu>();
            m_connectAction = m_menu->addAction(QString());
            connect(m_connectAction, &QAction::triggered, this, [this] {
                if (VpnState::isActive(m_state))
                    emit disconnectRequested();
                else
                    emit connectRequested();
            });
            m_showAction = m_menu->addAction(QString());
            connect(m_showAction, &QAction::triggered, this, &TrayManager::showRequested);
            m_menu->addSeparator();
            m_quitAction = m_menu->addAction(QString());
            connect(m_quitAction, &QAction::triggered, this, &TrayManager::quitRequested);
            updateMenu();
        }
        m_trayIcon->setContextMenu(m_menu.get());
    }
    repaint();
    m_trayIcon->show();
}

void TrayManager::removeTrayIcon()
{
    delete m_trayIcon;
}

void TrayManager::setTrayAvailable(bool available)
{
    if (available == m_trayAvailable)
        return;
    m_trayAvailable = available;
    emit trayAvailableChanged();
}

void TrayManager::updateMenu()
{
    if (!m_menu)
        return;
    const auto text = [this](const char *key) {
        return m_menuTexts.value(QLatin1StringView(key)).toString();
    };
    m_connectAction->setText(m_state == "connected"_L1             ? text("disconnect")
                                     : VpnState::isActive(m_state) ? text("cancel")
                                                                   : text("connect"));
    m_showAction->setText(text("trayOpen"));
    m_quitAction->setText(text("quit"));
}

void TrayManager::repaint()
{
    m_iconPixmap = paintIcon(m_state);
    m_toolTip = toolTipFor(m_version, m_state);
    if (!m_trayIcon)
        return;
    m_trayIcon->setIcon(platformIcon());
    m_trayIcon->setToolTip(m_toolTip);
}
