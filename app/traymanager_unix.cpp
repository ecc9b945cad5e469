#include "app/traymanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <qpa/qplatformnativeinterface.h>

using namespace Qt::StringLiterals;

namespace {

const QString notificationService = u"org.freedesktop.Notifications"_s;
const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
// The desktop entry the install adds: notification servers take the icon and the
// program's name from it and group the notifications under it.
const QString desktopEntryName = u"tovivpn"_s;
const QString applicationIconName = u"tovivpn"_s;
// Notifications raised while the bus is still being reached wait; a flood keeps the last.
constexpr int maximumWaitingNotifications = 8;

bool isX11()
{
    return QGuiApplication::platformName() == "xcb"_L1;
}

bool isWayland()
{
    return QGuiApplication::platformName().startsWith("wayland"_L1);
}

} // namespace

// The Linux side of the tray: whether a notification area exists (a status notifier host on
// the session bus, or an XEmbed tray on X11), the icon installed only where one does, and
// notifications through the desktop's service.
//
// The session bus is reached on a thread of its own: the first connection waits for the
// bus daemon, and a stopped or stalled bus must not hold the window. Until it answers,
// nothing on this thread touches the bus (a second caller would wait for the first), so
// notifications wait and the icon, whose installation asks the bus too, waits as well.
class DesktopTray : public QObject
{
    Q_OBJECT

public:
    enum class Bus { Connecting, Ready, Unavailable };

    explicit DesktopTray(TrayManager *tray)
        : QObject(tray)
        , m_tray(tray)
    {
    }

    void start()
    {
        watchXEmbedTray();
        connectToBus();
    }

    bool notify(const QString &title, const QString &message)
    {
        if (m_bus == Bus::Unavailable)
            return false;
        if (m_bus == Bus::Connecting) {
            if (m_waiting.size() == maximumWaitingNotifications)
                m_waiting.removeFirst();
            m_waiting.append({ title, message });
            return true;
        }
        sendNotification(title, message);
        return true;
    }

private slots:
    void onHostRegistered() { setStatusNotifierHost(true); }

    void onXEmbedTrayChanged(QScreen *)
    {
        m_xembedTray = xembedTrayPresent();
        update();
    }

private:
    void connectToBus()
    {
        // The thread is not waited for at exit: a bus that never answers must not hold
        // the quit either. Its result comes back as a queued call, dropped if this is gone.
        QPointer<DesktopTray> self(this);
        QThread *thread = QThread::create([self] {
            const bool connected = QDBusConnection::sessionBus().isConnected();
            QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, connected] {
                        if (self)
                            self->onBusAnswered(connected);
                    },
                    Qt::QueuedConnection);
        });
        thread->setObjectName(u"session bus"_s);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }

    void onBusAnswered(bool connected)
    {
        m_bus = connected ? Bus::Ready : Bus::Unavailable;
        const QList<QPair<QString, QString>> waiting = std::exchange(m_waiting, {});
        if (!connected) {
            setStatusNotifierHost(false);
            for (const auto &[title, message] : waiting)
                m_tray->showTrayMessage(title, message);
            return;
        }
        watchStatusNotifierHost();
        for (const auto &[title, message] : waiting)
            sendNotification(title, message);
    }

    void watchStatusNotifierHost()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto *watcher = new QDBusServiceWatcher(watcherService, bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
                &DesktopTray::askForStatusNotifierHost);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                [this] { setStatusNotifierHost(false); });
        bus.connect(watcherService, u"/StatusNotifierWatcher"_s, watcherService,
                    u"StatusNotifierHostRegistered"_s, this, SLOT(onHostRegistered()));
        askForStatusNotifierHost();
    }

    // One call answers both questions: no watcher gives an error, a watcher says whether
    // a host (a panel that shows items) has registered with it.
    void askForStatusNotifierHost()
    {
        QDBusMessage get =
                QDBusMessage::createMethodCall(watcherService, u"/StatusNotifierWatcher"_s,
                                               u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << watcherService << u"IsStatusNotifierHostRegistered"_s;
        auto *call =
                new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, call] {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            setStatusNotifierHost(!reply.isError() && reply.value().variant().toBool());
        });
    }

    void setStatusNotifierHost(bool present)
    {
        m_hostKnown = true;
        m_statusNotifierHost = present;
        update();
    }

    void watchXEmbedTray()
    {
        if (!isX11())
            return;
        // Asking for the tray window also starts the platform's watch on it.
        m_xembedTray = xembedTrayPresent();
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
            connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), this,
                    SLOT(onXEmbedTrayChanged(QScreen *)));
    }

    static bool xembedTrayPresent()
    {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        QScreen *screen = QGuiApplication::primaryScreen();
        return native && screen &&
                native->nativeResourceForScreen(QByteArrayLiteral("traywindow"), screen);
    }

    enum class IconKind { None, XEmbed, StatusNotifier };

    // Qt picks the kind of icon when it is made: a status notifier item when a host is
    // there (always on Wayland, which has nothing else), else an XEmbed icon on X11.
    IconKind iconKind() const
    {
        if (m_statusNotifierHost && (isX11() || isWayland()))
            return IconKind::StatusNotifier;
        if (m_xembedTray)
            return IconKind::XEmbed;
        return IconKind::None;
    }

    void update()
    {
        if (m_bus == Bus::Connecting || !m_hostKnown)
            return;
        const IconKind kind = iconKind();
        if (kind != m_iconFor) {
            m_tray->removeTrayIcon();
            // A host that only shows a menu needs one; on an XEmbed tray a right click
            // opens the popup, as on Windows.
            if (kind != IconKind::None)
                m_tray->installTrayIcon(kind == IconKind::StatusNotifier);
            m_iconFor = kind;
        }
        m_tray->setTrayAvailable(kind != IconKind::None);
    }

    void sendNotification(const QString &title, const QString &message)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage call = QDBusMessage::createMethodCall(notificationService,
                                                           u"/org/freedesktop/Notifications"_s,
                                                           notificationService, u"Notify"_s);
        const uint replacesNothing = 0;
        const QVariantMap hints = { { u"desktop-entry"_s, desktopEntryName } };
        call << u"ToviVPN"_s << replacesNothing << applicationIconName << title << message
             << QStringList() << hints << qint32(TrayManager::notificationTimeoutMs);
        auto *watcher = new QDBusPendingCallWatcher(
                bus.asyncCall(call, m_tray->m_platform.notificationReplyTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, message] {
            watcher->deleteLater();
            if (watcher->isError())
                m_tray->showTrayMessage(title, message);
        });
    }

    TrayManager *m_tray;
    Bus m_bus = Bus::Connecting;
    QList<QPair<QString, QString>> m_waiting;
    bool m_xembedTray = false;
    bool m_statusNotifierHost = false;
    bool m_hostKnown = false;
    IconKind m_iconFor = IconKind::None;
};

void TrayManager::startPlatform()
{
    auto *desktop = new DesktopTray(this);
    m_desktopTray = desktop;
    desktop->start();
}

QIcon TrayManager::platformIcon() const
{
    return stateIcon(m_state);
}

// Desktops without a notification area (GNOME among them) still run the notification
// service, so the message reaches the user there too. Nothing here waits for the bus: the
// call itself is the check whether a service is there (the bus starts an activatable one),
// and an error or no answer in time shows the tray's message instead.
bool TrayManager::showDesktopNotification(const QString &title, const QString &message)
{
    return static_cast<DesktopTray *>(m_desktopTray)->notify(title, message);
}

#include "traymanager_unix.moc"
