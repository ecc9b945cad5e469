#include "app/traymanager.h"
#include "loopticks.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <QTimer>

#include <csignal>
#include <limits>

using namespace Qt::StringLiterals;

// Stands in for the desktop's notification daemon on the private session bus that the
// test runs in, and keeps what it was asked to show.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString appName;
        QString appIcon;
        QString title;
        QString body;
        int timeoutMs = 0;
    };
    QList<Notification> received;

    QStringList bodies() const
    {
        QStringList result;
        for (const Notification &notification : received)
            result.append(notification.body);
        return result;
    }

public slots:
    uint Notify(const QString &appName, uint, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int expireTimeout)
    {
        received.append({ appName, appIcon, summary, body, expireTimeout });
        return uint(received.size());
    }
};

class TrayManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void paintsTheDotInTheColourOfTheState_data();
    void paintsTheDotInTheColourOfTheState();
    void paintsTheApplicationIconUnderTheDot();
    void tooltipNamesVersionAndRawState_data();
    void tooltipNamesVersionAndRawState();
    void announcesARepeatedVersionOnce();
    void anchorsThePopup_data();
    void anchorsThePopup();
    void leftClickTogglesRightClickOpensThePopup();
    void notificationReachesTheDesktopService();
    void notifiesOncePerRunOfAState_data();
    void notifiesOncePerRunOfAState();
    void notifiesWithAnEmptyTextWhenTheStringIsMissing();
    void aStalledBusDoesNotHoldTheEventLoop();

private:
    // Notifications travel in order, so once a last marker has arrived every earlier
    // one has too, and none that was not sent is still on its way.
    void waitForAllNotifications(TrayManager &tray);

    NotificationService m_service;
    bool m_serviceRegistered = false;
};

void TrayManagerTest::initTestCase()
{
    // A connection of its own, as the desktop's service has: calls then travel through
    // the bus instead of being handed over inside this process.
    QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notification service"_s);
    if (!bus.isConnected())
        return;
    m_serviceRegistered = bus.registerObject(u"/org/freedesktop/Notifications"_s, &m_service,
                                             QDBusConnection::ExportAllSlots) &&
            bus.registerService(u"org.freedesktop.Notifications"_s);
}

void TrayManagerTest::init()
{
    m_service.received.clear();
}

void TrayManagerTest::waitForAllNotifications(TrayManager &tray)
{
    tray.notify(u"marker"_s, u"marker"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service.received.isEmpty() &&
                                     m_service.received.constLast().title == "marker"_L1,
                             10000);
    m_service.received.removeLast();
}

void TrayManagerTest::paintsTheDotInTheColourOfTheState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("dot");

    const QColor grey(0x99, 0xA0, 0xAC);
    QTest::newRow("connected") << u"connected"_s << QColor(0x34, 0xC9, 0x8E);
    QTest::newRow("connecting") << u"connecting"_s << QColor(0xE8, 0xB3, 0x4B);
    QTest::newRow("reconnecting") << u"reconnecting"_s << QColor(0xE8, 0xB3, 0x4B);
    QTest::newRow("failed") << u"failed"_s << QColor(0xE5, 0x54, 0x4B);
    QTest::newRow("disconnected") << u"disconnected"_s << grey;
    QTest::newRow("unknown state") << u"upgrading"_s << grey;
    QTest::newRow("letter case counts") << u"Connected"_s << grey;
}

void TrayManagerTest::paintsTheDotInTheColourOfTheState()
{
    QFETCH(QString, state);
    QFETCH(QColor, dot);

    TrayManager tray;
    tray.setVpnState(state);
    const QImage icon = tray.iconPixmap().toImage();

    QCOMPARE(icon.size(), QSize(32, 32));
    // The dot's centre and the inner ends of its cross, all well inside its 11 px circle.
    for (const QPoint point :
         { QPoint(24, 24), QPoint(20, 24), QPoint(28, 24), QPoint(24, 20), QPoint(24, 28) })
        QCOMPARE(icon.pixelColor(point).name(), dot.name());
    QCOMPARE(icon.pixelColor(24, 24).alpha(), 255);
}

void TrayManagerTest::paintsTheApplicationIconUnderTheDot()
{
    const QImage icon = TrayManager::paintIcon(u"connected"_s).toImage();

    QCOMPARE(icon.pixelColor(16, 12).alpha(), 255);
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
    // Outside the dot's circle, in its bounding square, the icon (or nothing) shows.
    QVERIFY(icon.pixelColor(19, 19).name() != TrayManager::dotColor(u"connected"_s).name());
}

void TrayManagerTest::tooltipNamesVersionAndRawState_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("no version yet") << QString() << QString() << u"ToviVPN — disconnected"_s;
    QTest::newRow("version and state")
            << u"2.3.1"_s << u"connected"_s << u"ToviVPN v2.3.1 — connected"_s;
    QTest::newRow("unknown state verbatim")
            << u"2.3.1"_s << u"Upgrading now"_s << u"ToviVPN v2.3.1 — Upgrading now"_s;
}

void TrayManagerTest::tooltipNamesVersionAndRawState()
{
    QFETCH(QString, version);
    QFETCH(QString, state);
    QFETCH(QString, toolTip);

    TrayManager tray;
    tray.setVersion(version);
    if (!state.isEmpty())
        tray.setVpnState(state);

    QCOMPARE(tray.toolTip(), toolTip);
}

void TrayManagerTest::announcesARepeatedVersionOnce()
{
    TrayManager tray;
    QSignalSpy versionChanged(&tray, &TrayManager::versionChanged);

    tray.setVersion(u"2.3.1"_s);
    tray.setVersion(u"2.3.1"_s);
    QCOMPARE(versionChanged.count(), 1);
    QCOMPARE(tray.version(), u"2.3.1"_s);
    QCOMPARE(tray.toolTip(), u"ToviVPN v2.3.1 — disconnected"_s);

    tray.setVersion(QString());
    QCOMPARE(versionChanged.count(), 2);
    QCOMPARE(tray.toolTip(), u"ToviVPN — disconnected"_s);
}

void TrayManagerTest::anchorsThePopup_data()
{
    QTest::addColumn<QRect>("iconGeometry");
    QTest::addColumn<QPoint>("anchor");

    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    QTest::newRow("centre of the top edge") << QRect(1800, 1040, 32, 32) << QPoint(1815, 1040);
    QTest::newRow("one pixel") << QRect(5, 7, 1, 1) << QPoint(5, 7);
    QTest::newRow("left of the primary screen truncates toward zero")
            << QRect(QPoint(-41, 10), QPoint(-10, 41)) << QPoint(-25, 10);
    QTest::newRow("far right edges do not overflow")
            << QRect(QPoint(max - 1, 0), QPoint(max, 10)) << QPoint(max - 1, 0);
    QTest::newRow("spanning the whole range")
            << QRect(QPoint(min, 3), QPoint(max, 9)) << QPoint(0, 3);
    QTest::newRow("no geometry: the cursor") << QRect() << QPoint(640, 480);
    QTest::newRow("inverted: the cursor")
            << QRect(QPoint(10, 10), QPoint(5, 20)) << QPoint(640, 480);
}

void TrayManagerTest::anchorsThePopup()
{
    QFETCH(QRect, iconGeometry);
    QFETCH(QPoint, anchor);

    QCOMPARE(TrayManager::popupAnchor(iconGeometry, QPoint(640, 480)), anchor);
}

void TrayManagerTest::leftClickTogglesRightClickOpensThePopup()
{
    TrayManager tray;
    QSignalSpy toggle(&tray, &TrayManager::toggleWindowRequested);
    QSignalSpy popup(&tray, &TrayManager::popupRequested);

    tray.onActivated(QSystemTrayIcon::Trigger);
    QCOMPARE(toggle.count(), 1);
    QCOMPARE(popup.count(), 0);

    // Without a notification area the icon has no geometry, so the cursor is the anchor.
    QCursor::setPos(321, 123);
    const QPoint cursor = QCursor::pos();
    tray.onActivated(QSystemTrayIcon::Context);
    QCOMPARE(popup.count(), 1);
    QCOMPARE(popup.constFirst().at(0).toInt(), cursor.x());
    QCOMPARE(popup.constFirst().at(1).toInt(), cursor.y());

    tray.onActivated(QSystemTrayIcon::DoubleClick);
    tray.onActivated(QSystemTrayIcon::MiddleClick);
    tray.onActivated(QSystemTrayIcon::Unknown);
    QCOMPARE(toggle.count(), 1);
    QCOMPARE(popup.count(), 1);
}

void TrayManagerTest::notificationReachesTheDesktopService()
{
    if (!m_serviceRegistered)
        QSKIP("needs a private session bus (dbus-run-session)");
    TrayManager tray;

    tray.notify(u"ToviVPN"_s, u"Connected"_s);

    QTRY_COMPARE_WITH_TIMEOUT(m_service.received.size(), 1, 10000);
    const NotificationService::Notification shown = m_service.received.constFirst();
    QCOMPARE(shown.title, u"ToviVPN"_s);
    QCOMPARE(shown.body, u"Connected"_s);
    QCOMPARE(shown.timeoutMs, 4000);
    QCOMPARE(shown.appName, u"ToviVPN"_s);
    QCOMPARE(shown.appIcon, u"dialog-information"_s);
}

void TrayManagerTest::notifiesOncePerRunOfAState_data()
{
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("notifications");

    QTest::newRow("first report after start")
            << QStringList { u"connected"_s } << QStringList { u"Up"_s };
    QTest::newRow("repeated reports of one state")
            << QStringList { u"connecting"_s, u"connected"_s, u"connected"_s, u"connected"_s }
            << QStringList { u"Up"_s };
    QTest::newRow("a run of reconnecting") << QStringList { u"connected"_s, u"reconnecting"_s,
                                                            u"reconnecting"_s, u"reconnecting"_s }
                                           << QStringList { u"Up"_s, u"Lost"_s };
    QTest::newRow("connecting resets")
            << QStringList { u"reconnecting"_s, u"connecting"_s, u"reconnecting"_s }
            << QStringList { u"Lost"_s, u"Lost"_s };
    QTest::newRow("disconnected resets")
            << QStringList { u"connected"_s, u"disconnected"_s, u"connected"_s }
            << QStringList { u"Up"_s, u"Up"_s };
    QTest::newRow("failed") << QStringList { u"connecting"_s, u"failed"_s, u"failed"_s }
                            << QStringList { u"Broken"_s };
    QTest::newRow("quiet states") << QStringList { u"disconnected"_s, u"connecting"_s,
                                                   u"disconnected"_s, u"upgrading"_s }
                                  << QStringList {};
}

void TrayManagerTest::notifiesOncePerRunOfAState()
{
    QFETCH(QStringList, reports);
    QFETCH(QStringList, notifications);
    if (!m_serviceRegistered)
        QSKIP("needs a private session bus (dbus-run-session)");
    const QVariantMap strings = { { u"notifyConnected"_s, u"Up"_s },
                                  { u"notifyReconnecting"_s, u"Lost"_s },
                                  { u"notifyFailed"_s, u"Broken"_s } };
    TrayManager tray;

    for (const QString &state : reports)
        tray.onVpnStateReported(state, strings);
    waitForAllNotifications(tray);

    QCOMPARE(m_service.bodies(), notifications);
    for (const NotificationService::Notification &shown : std::as_const(m_service.received))
        QCOMPARE(shown.title, u"ToviVPN"_s);
    // The icon follows every report, notified or not.
    QCOMPARE(tray.vpnState(), reports.constLast());
}

void TrayManagerTest::notifiesWithAnEmptyTextWhenTheStringIsMissing()
{
    if (!m_serviceRegistered)
        QSKIP("needs a private session bus (dbus-run-session)");
    TrayManager tray;

    tray.onVpnStateReported(u"failed"_s, { { u"notifyConnected"_s, u"Up"_s } });
    waitForAllNotifications(tray);

    QCOMPARE(m_service.received.size(), 1);
    QCOMPARE(m_service.received.constFirst().title, u"ToviVPN"_s);
    QCOMPARE(m_service.received.constFirst().body, QString());
}

void TrayManagerTest::aStalledBusDoesNotHoldTheEventLoop()
{
    if (!m_serviceRegistered)
        QSKIP("needs a private session bus (dbus-run-session)");
    // The bus driver answers for the bus daemon itself.
    const uint busPid =
            QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.DBus"_s);
    QVERIFY(busPid > 0);
    TrayManager tray;
    waitForAllNotifications(tray); // the connection to the bus is made and working
    QStringList events;
    const LoopTicks ticks(events);

    struct Stalled
    {
        explicit Stalled(pid_t pid)
            : pid(pid)
        {
            ::kill(pid, SIGSTOP);
        }
        ~Stalled() { ::kill(pid, SIGCONT); }
        pid_t pid;
    };
    {
        const Stalled stalled { pid_t(busPid) };
        tray.notify(u"ToviVPN"_s, u"while the bus stands still"_s);
        events << u"returned"_s;
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 10000);
        QVERIFY(m_service.received.isEmpty());
    }
    // Once the bus moves again, the notification it was holding is delivered.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.received.size(), 1, 10000);
    QCOMPARE(m_service.received.constFirst().body, u"while the bus stands still"_s);
    QCOMPARE(events, (QStringList { u"returned"_s, u"ten ticks"_s }));
}

QTEST_MAIN(TrayManagerTest)
#include "tst_traymanager.moc"
