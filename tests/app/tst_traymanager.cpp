/*
 * Checks the tray manager: its painted and themed state icons, tooltips, popup anchoring, click
 * handling, panel menu and desktop notifications. For notifications, NotificationService is
 * exported on the session bus under the desktop notification name, so the manager's calls arrive
 * as real D-Bus calls and land in its received list, which init empties before every test
 * function. Bus-dependent tests skip when initTestCase could not register it. Panel tests drive a
 * separate Python process through StatusNotifierHost. One test reruns itself in a fresh copy of
 * this binary, so that the first bus connection can be made against a stopped daemon.
 */
#include "app/traymanager.h"
#include "loopticks.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <QTimer>

#include <cmath>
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
    // One Notify call as it arrived: title holds the call's summary and timeoutMs its expire
    // timeout, so tests compare them directly with what the manager sent.
    struct Notification
    {
        QString appName;
        QString appIcon;
        QString title;
        QString body;
        int timeoutMs = 0;
        QVariantMap hints;
    };
    // Every notification since init cleared it, in arrival order; waitForAllNotifications relies
    // on that order to find its marker at the end.
    QList<Notification> received;

    // Only the bodies, in order, so one QCOMPARE can check a whole sequence, such as {Up, Lost}.
    QStringList bodies() const
    {
        QStringList result;
        for (const Notification &notification : received)
            result.append(notification.body);
        return result;
    }

public slots:
    // ExportAllSlots makes this the Notify method of the interface; the unnamed replaces-id and
    // actions are ignored. It returns the list's new size as the id, so ids start at 1 and grow by
    // one per call.
    uint Notify(const QString &appName, uint, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints,
                int expireTimeout)
    {
        received.append({ appName, appIcon, summary, body, expireTimeout, hints });
        return uint(received.size());
    }
};

// A panel of the test's own on the private session bus: a status notifier watcher and host
// in a separate process (tests/app/statusnotifierhost.py), asked line by line, so that
// its calls into this process are answered while the test waits.
class StatusNotifierHost
{
public:
    // Closing the host's input is the first request to stop. A host still running after three
    // seconds is killed and then awaited again, so no child process outlives the object.
    ~StatusNotifierHost()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Errors go straight to this process's stderr. Start succeeds only if the host launches and
    // then, within nextLine's ten seconds, sends a line starting with ready.
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(u"/usr/bin/python3"_s, { QString::fromUtf8(TOVIVPN_SNI_HOST) });
        return m_process.waitForStarted(5000) && nextLine().startsWith("ready");
    }

    // Turns the event loop while waiting, so this process can answer the host's calls.
    QByteArray nextLine(int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        // Polls every 10 ms and stops on the first of three events: a whole line is buffered, the
        // deadline passes, or the host exits.
        while (!m_process.canReadLine() && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running)
            QTest::qWait(10);
        // A timeout or a dead host yields an empty array, which ask turns into an empty object and
        // start into a failed check.
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

    // Sends one command per line and reads one JSON reply per line. Replies match commands only by
    // their order, so calls must never overlap.
    QJsonObject ask(const QByteArray &command)
    {
        m_process.write(command + '\n');
        return QJsonDocument::fromJson(nextLine()).object();
    }

    // The labels of the host's current menu entries, in the host's order.
    QStringList menuLabels()
    {
        QStringList labels;
        for (const QJsonValue entry : ask("menu").value("entries"_L1).toArray())
            labels.append(entry.toObject().value("label"_L1).toString());
        return labels;
    }

    // Fetches the menu again, so the index refers to the entries as they are now. The click then
    // goes by the host's id for that entry, not by its position.
    void clickMenu(int index)
    {
        const QJsonArray entries = ask("menu").value("entries"_L1).toArray();
        ask("click " + QByteArray::number(entries.at(index).toObject().value("id"_L1).toInt()));
    }

private:
    QProcess m_process;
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
    void theFirstBusConnectionDoesNotHoldTheEventLoop();
    void notificationCarriesTheApplicationIconAndEntry();
    void tooltipCannotBeTakenForMarkup();
    void smallIconsKeepTheStateLegible_data();
    void smallIconsKeepTheStateLegible();
    void namesTheStateIcon_data();
    void namesTheStateIcon();
    void noNotificationAreaInstallsNoIcon();
    void anXEmbedTrayThatComesAndGoes();
    void statusNotifierHostShowsTheStateAndAMenu();
    void paintsTheStateIconsForTheIconTheme();

private:
    // Runs one test function in a fresh copy of this program, whose first use of the
    // session bus is then still to come.
    static bool runInFreshProcess(const char *function, const QProcessEnvironment &environment);
    static bool inFreshProcess() { return qEnvironmentVariableIsSet("TRAY_TEST_FRESH_PROCESS"); }

    // Notifications travel in order, so once a last marker has arrived every earlier
    // one has too, and none that was not sent is still on its way.
    void waitForAllNotifications(TrayManager &tray);

    // Lives as long as the test object, so its registration holds for every test function.
    NotificationService m_service;
    // True only if initTestCase registered both the object and the well-known name; each
    // bus-dependent test skips without it.
    bool m_serviceRegistered = false;
};

void TrayManagerTest::initTestCase()
{
    // A fresh process leaves its first use of the bus to the test function.
    if (inFreshProcess())
        return;
    // A connection of its own, as the desktop's service has: calls then travel through
    // the bus instead of being handed over inside this process.
    QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notification service"_s);
    // Without a session bus the flag stays false, so the bus tests skip instead of failing.
    if (!bus.isConnected())
        return;
    // Both registrations must succeed, because callers address the service name, and the object
    // path alone would never be reached.
    m_serviceRegistered = bus.registerObject(u"/org/freedesktop/Notifications"_s, &m_service,
                                             QDBusConnection::ExportAllSlots) &&
            bus.registerService(u"org.freedesktop.Notifications"_s);
}

void TrayManagerTest::init()
{
    // Clearing here means counts such as size() == 1 cover only the current test's notifications.
    m_service.received.clear();
}

void TrayManagerTest::waitForAllNotifications(TrayManager &tray)
{
    tray.notify(u"marker"_s, u"marker"_s);
    // Allows ten seconds for the marker, because delivery crosses the bus.
    QTRY_VERIFY_WITH_TIMEOUT(!m_service.received.isEmpty() &&
                                     m_service.received.constLast().title == "marker"_L1,
                             10000);
    // The marker is dropped, so the caller sees only its own notifications.
    m_service.received.removeLast();
}

void TrayManagerTest::paintsTheDotInTheColourOfTheState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("dot");

    // Disconnected and every state that is not matched exactly share this colour. The last two
    // rows show that an unknown name and a differently cased known name both fall back to it.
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

    // Only the 32 px painting is checked here; the smaller sizes are covered by
    // smallIconsKeepTheStateLegible.
    QCOMPARE(icon.size(), QSize(32, 32));
    // The dot's centre and the inner ends of its cross, all well inside its 11 px circle.
    for (const QPoint point :
         { QPoint(24, 24), QPoint(20, 24), QPoint(28, 24), QPoint(24, 20), QPoint(24, 28) })
        QCOMPARE(icon.pixelColor(point).name(), dot.name());
    // Full alpha at the centre proves the dot is drawn opaque, not blended with the artwork
    // beneath it.
    QCOMPARE(icon.pixelColor(24, 24).alpha(), 255);
}

void TrayManagerTest::paintsTheApplicationIconUnderTheDot()
{
    const QImage icon = TrayManager::paintIcon(u"connected"_s).toImage();

    // (16, 12) lies in the artwork and must be opaque, while the corner (0, 0) must stay
    // transparent.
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

    // With no version the v part is dropped, and with no state reported the tooltip reads
    // disconnected.
    QTest::newRow("no version yet") << QString() << QString() << u"ToviVPN — disconnected"_s;
    QTest::newRow("version and state")
            << u"2.3.1"_s << u"connected"_s << u"ToviVPN v2.3.1 — connected"_s;
    // An unknown state appears exactly as sent, spaces and capitals included.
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
    // An empty state in a row means no state is set, so the tooltip shows the default.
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
    // The second, equal version emits nothing. Clearing the version later is a real change, so the
    // count reaches 2.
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

    // The extreme rows check that the midpoint is computed without overflowing int.
    const int max = std::numeric_limits<int>::max();
    const int min = std::numeric_limits<int>::min();
    // The anchor is the horizontal midpoint on the top edge. Here left 1800 and right 1831 give
    // 3631 / 2, which is 1815.
    QTest::newRow("centre of the top edge") << QRect(1800, 1040, 32, 32) << QPoint(1815, 1040);
    QTest::newRow("one pixel") << QRect(5, 7, 1, 1) << QPoint(5, 7);
    // Left -41 and right -10 sum to -51. Halved, this truncates toward zero to -25, not -26, and y
    // stays at the top edge, 10.
    QTest::newRow("left of the primary screen truncates toward zero")
            << QRect(QPoint(-41, 10), QPoint(-10, 41)) << QPoint(-25, 10);
    QTest::newRow("far right edges do not overflow")
            << QRect(QPoint(max - 1, 0), QPoint(max, 10)) << QPoint(max - 1, 0);
    // (min + max) / 2 is -0.5, which truncates to 0.
    QTest::newRow("spanning the whole range")
            << QRect(QPoint(min, 3), QPoint(max, 9)) << QPoint(0, 3);
    // An empty or inverted rectangle is not used; the cursor position that was passed in, (640,
    // 480), comes back instead.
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

    // Trigger is the plain click: it toggles the window and opens no popup.
    tray.onActivated(QSystemTrayIcon::Trigger);
    QCOMPARE(toggle.count(), 1);
    QCOMPARE(popup.count(), 0);

    // Without a notification area the icon has no geometry, so the cursor is the anchor.
    QCursor::setPos(321, 123);
    // The expected anchor is the position read back, not the one requested.
    const QPoint cursor = QCursor::pos();
    tray.onActivated(QSystemTrayIcon::Context);
    QCOMPARE(popup.count(), 1);
    QCOMPARE(popup.constFirst().at(0).toInt(), cursor.x());
    QCOMPARE(popup.constFirst().at(1).toInt(), cursor.y());

    // Every other activation reason is ignored, so neither counter moves.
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

    // Delivery goes over the bus, so the count is polled for up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.received.size(), 1, 10000);
    const NotificationService::Notification shown = m_service.received.constFirst();
    QCOMPARE(shown.title, u"ToviVPN"_s);
    QCOMPARE(shown.body, u"Connected"_s);
    // 4000 is the expire timeout the manager sent; the service only records it.
    QCOMPARE(shown.timeoutMs, 4000);
    QCOMPARE(shown.appName, u"ToviVPN"_s);
}

void TrayManagerTest::notifiesOncePerRunOfAState_data()
{
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("notifications");

    // A notification is expected only when a run of a state begins. For example, connecting,
    // connected, connected, connected gives one Up, while reconnecting, connecting, reconnecting
    // gives Lost twice, because connecting ends the first run.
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
    // Disconnected, connecting and unknown states never notify, even when the state changes.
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
    // The body texts are looked up in this map by key, while every title is expected to be the
    // fixed application name.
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

    // The map has no notifyFailed entry, yet the failed notification still goes out, with an empty
    // body.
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
    // The expected event order below shows that notify returned while the bus was stopped, before
    // the loop recorded its later event.
    const LoopTicks ticks(events);

    // Stops the bus daemon with SIGSTOP for exactly the lifetime of the scope. The destructor
    // resumes it even when a QTRY check fails and returns early, so the session bus is never left
    // frozen.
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
        // A stopped bus forwards nothing, so nothing has reached the service yet.
        QVERIFY(m_service.received.isEmpty());
    }
    // Once the bus moves again, the notification it was holding is delivered.
    QTRY_COMPARE_WITH_TIMEOUT(m_service.received.size(), 1, 10000);
    QCOMPARE(m_service.received.constFirst().body, u"while the bus stands still"_s);
    QCOMPARE(events, (QStringList { u"returned"_s, u"ten ticks"_s }));
}

bool TrayManagerTest::runInFreshProcess(const char *function,
                                        const QProcessEnvironment &environment)
{
    // Runs this same binary with only the named function and a marker variable. A child that hangs
    // past a minute is killed and counts as a failure, as do a crash and a non-zero exit.
    QProcess child;
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(u"TRAY_TEST_FRESH_PROCESS"_s, u"1"_s);
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(function) });
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

void TrayManagerTest::theFirstBusConnectionDoesNotHoldTheEventLoop()
{
    // In the parent run this only delegates; the real body runs in the child, where inFreshProcess
    // is true.
    if (!inFreshProcess()) {
        QVERIFY(runInFreshProcess("theFirstBusConnectionDoesNotHoldTheEventLoop",
                                  QProcessEnvironment::systemEnvironment()));
        return;
    }
    // A bus of this test's own, stopped before the program first reaches for it.
    QProcess busDaemon;
    // --print-address=1 writes the new bus's address to standard output, read here as the first
    // line.
    busDaemon.start(u"dbus-daemon"_s, { u"--session"_s, u"--nofork"_s, u"--print-address=1"_s });
    QVERIFY(busDaemon.waitForStarted(5000));
    QVERIFY(busDaemon.waitForReadyRead(5000));
    const QByteArray address = busDaemon.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Set before any TrayManager exists, so the program's first session-bus connection goes to
    // this daemon, which is stopped next.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    const pid_t busPid = pid_t(busDaemon.processId());
    ::kill(busPid, SIGSTOP);

    TrayManager tray;
    tray.notify(u"ToviVPN"_s, u"before the bus answers"_s);
    QStringList events;
    const LoopTicks ticks(events);
    events << u"returned"_s;
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 10000);
    QCOMPARE(events, (QStringList { u"returned"_s, u"ten ticks"_s }));
    // Nothing has been decided while the bus stood still.
    QVERIFY(tray.trayAvailable());

    ::kill(busPid, SIGCONT);
    // Once it answers, the desktop is asked: this bus has no notification area.
    QTRY_VERIFY_WITH_TIMEOUT(!tray.trayAvailable(), 10000);
    // Killed because nothing else would stop a bus started with --nofork.
    busDaemon.kill();
    busDaemon.waitForFinished();
}

void TrayManagerTest::notificationCarriesTheApplicationIconAndEntry()
{
    if (!m_serviceRegistered)
        QSKIP("needs a private session bus (dbus-run-session)");
    TrayManager tray;

    tray.notify(u"ToviVPN"_s, u"Connected"_s);

    QTRY_COMPARE_WITH_TIMEOUT(m_service.received.size(), 1, 10000);
    // The installed icon and desktop entry, so the desktop shows and groups them as ours.
    QCOMPARE(m_service.received.constFirst().appIcon, u"tovivpn"_s);
    QCOMPARE(m_service.received.constFirst().hints.value(u"desktop-entry"_s).toString(),
             u"tovivpn"_s);
}

void TrayManagerTest::tooltipCannotBeTakenForMarkup()
{
    TrayManager tray;
    // Both values carry markup. The checks below require the tooltip to hold no angle brackets
    // while still holding the attribute text.
    tray.setVersion(uR"(<b>x</b><img src="http://127.0.0.1:8765/u.png">)"_s);
    tray.setVpnState(u"<i>connected</i>"_s);

    QVERIFY(!tray.toolTip().contains(u'<'));
    QVERIFY(!tray.toolTip().contains(u'>'));
    QVERIFY(!Qt::mightBeRichText(tray.toolTip()));
    // Still says what it was sent.
    QVERIFY(tray.toolTip().contains(u"img src=\"http://127.0.0.1:8765/u.png\""_s));
}

void TrayManagerTest::smallIconsKeepTheStateLegible_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("state");

    // Twelve rows: each of four states at three sizes below 32 px.
    for (const int size : { 16, 22, 24 }) {
        for (const char *state : { "connected", "connecting", "failed", "disconnected" })
            QTest::addRow("%s at %d px", state, size) << size << QString::fromLatin1(state);
    }
}

void TrayManagerTest::smallIconsKeepTheStateLegible()
{
    QFETCH(int, size);
    QFETCH(QString, state);

    const QImage icon = TrayManager::paintIconImage(state, size);
    QCOMPARE(icon.size(), QSize(size, size));
    const QColor dot = TrayManager::dotColor(state);
    int dotPixels = 0;
    int clearAroundTheDot = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor pixel = icon.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.name() == dot.name())
                ++dotPixels;
        }
    }
    // A ring of transparent pixels cuts the dot free of the artwork on its upper-left side.
    const int inner = size - int(std::ceil(size * 0.56));
    for (int step = 0; step < size - inner; ++step) {
        // Any pixel with alpha below 64 counts as clear; one such pixel is enough.
        if (icon.pixelColor(qMax(0, inner - 1), inner + step).alpha() < 64)
            ++clearAroundTheDot;
    }
    // A sixth of the icon is the dot's pure colour: legible on any panel. Scaled down
    // from 32 px, the dot kept a few pixels that blended into the artwork.
    QVERIFY2(dotPixels * 6 >= size * size,
             qPrintable(u"%1 of %2 pixels"_s.arg(dotPixels).arg(size * size)));
    QVERIFY(clearAroundTheDot > 0);
    // The artwork still shows above the dot.
    QCOMPARE(icon.pixelColor(size / 2, size / 4).alpha(), 255);
}

void TrayManagerTest::namesTheStateIcon_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("name");

    QTest::newRow("connected") << u"connected"_s << u"tovivpn-connected"_s;
    QTest::newRow("connecting") << u"connecting"_s << u"tovivpn-connecting"_s;
    QTest::newRow("reconnecting") << u"reconnecting"_s << u"tovivpn-connecting"_s;
    QTest::newRow("failed") << u"failed"_s << u"tovivpn-failed"_s;
    QTest::newRow("disconnected") << u"disconnected"_s << u"tovivpn-disconnected"_s;
    QTest::newRow("unknown") << u"upgrading"_s << u"tovivpn-disconnected"_s;
}

void TrayManagerTest::namesTheStateIcon()
{
    QFETCH(QString, state);
    QFETCH(QString, name);

    // The icon must carry its theme name and a pixmap at each size. Reconnecting shares
    // connecting's name, and unknown states share disconnected's.
    const QIcon icon = TrayManager::stateIcon(state);
    QCOMPARE(icon.name(), name);
    for (const int size : { 16, 22, 24, 32, 48 }) {
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
    }
    // The 32 px icon is the one the tray has always painted.
    QCOMPARE(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
             TrayManager::paintIcon(state).toImage().convertToFormat(QImage::Format_ARGB32));
}

void TrayManagerTest::noNotificationAreaInstallsNoIcon()
{
    if (!m_serviceRegistered)
        QSKIP("needs a private session bus (dbus-run-session)");
    // Qt warns of a missing platform signal when it is handed an icon it cannot place.
    QTest::failOnWarning(QRegularExpression(u"systemTrayWindowChanged"_s));
    TrayManager tray;
    QSignalSpy changed(&tray, &TrayManager::trayAvailableChanged);

    // This bus has the notification service but no panel, so availability must drop within ten
    // seconds and be announced exactly once, and no tray icon may be kept.
    QTRY_VERIFY_WITH_TIMEOUT(!tray.trayAvailable(), 10000);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!tray.trayIcon());
}

void TrayManagerTest::anXEmbedTrayThatComesAndGoes()
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        QSKIP("needs an X server");
    TrayManager tray;
    QTRY_VERIFY_WITH_TIMEOUT(!tray.trayAvailable(), 10000);

    QProcess panel;
    // Starts a panel program with an XEmbed tray at the bottom edge, 100 px wide; availability
    // must follow the panel as it comes and goes.
    panel.start(u"trayer"_s,
                { u"--edge"_s, u"bottom"_s, u"--widthtype"_s, u"pixel"_s, u"--width"_s, u"100"_s });
    QVERIFY(panel.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(tray.trayAvailable(), 10000);
    QVERIFY(tray.trayIcon());
    // A right click on an XEmbed icon opens the popup, not a menu.
    QVERIFY(!tray.trayIcon()->contextMenu());

    panel.kill();
    panel.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(!tray.trayAvailable(), 10000);
    QVERIFY(!tray.trayIcon());
}

void TrayManagerTest::statusNotifierHostShowsTheStateAndAMenu()
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        QSKIP("needs an X server: the offscreen platform makes no status notifier items");
    if (!m_serviceRegistered)
        QSKIP("needs a private session bus (dbus-run-session)");
    StatusNotifierHost host;
    QVERIFY(host.start());
    TrayManager tray;
    // The keys select the labels; the menus expected below show which entries appear in each
    // state.
    tray.setMenuTexts({ { u"connect"_s, u"Connect"_s },
                        { u"disconnect"_s, u"Disconnect"_s },
                        { u"cancel"_s, u"Cancel"_s },
                        { u"trayOpen"_s, u"Open ToviVPN"_s },
                        { u"quit"_s, u"Quit"_s } });
    // The host reports the item's registration on a line of its own, without being asked.
    const QByteArray line = host.nextLine();
    QVERIFY(line.startsWith("registered"));
    QVERIFY(tray.trayAvailable());

    QJsonObject item = host.ask("item");
    QCOMPARE(item.value("IconName"_L1).toString(), u"tovivpn-disconnected"_s);
    QCOMPARE(item.value("Status"_L1).toString(), u"Active"_s);
    // /NO_DBUSMENU would mean the item exports no menu, so a real path is required.
    QVERIFY(item.value("Menu"_L1).toString() != "/NO_DBUSMENU"_L1);
    QJsonArray sizes = item.value("PixmapSizes"_L1).toArray();
    for (const int size : { 16, 22, 24, 32, 48 })
        QVERIFY2(sizes.contains(size), qPrintable(u"no %1 px pixmap"_s.arg(size)));

    const QList<QPair<QString, QString>> states = {
        { u"connecting"_s, u"tovivpn-connecting"_s },
        { u"connected"_s, u"tovivpn-connected"_s },
        { u"failed"_s, u"tovivpn-failed"_s },
    };
    for (const auto &[state, name] : states) {
        tray.setVpnState(state);
        // Each state change must reach the host as a new IconName within five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(host.ask("item").value("IconName"_L1).toString(), name, 5000);
    }

    QSignalSpy toggle(&tray, &TrayManager::toggleWindowRequested);
    // Activating the item must toggle the window, just as a Trigger click does.
    host.ask("activate");
    QTRY_COMPARE_WITH_TIMEOUT(toggle.count(), 1, 5000);

    QSignalSpy connectRequested(&tray, &TrayManager::connectRequested);
    QSignalSpy disconnectRequested(&tray, &TrayManager::disconnectRequested);
    QSignalSpy show(&tray, &TrayManager::showRequested);
    QSignalSpy quit(&tray, &TrayManager::quitRequested);
    tray.setVpnState(u"disconnected"_s);
    // When disconnected the menu offers Connect, Open and Quit. Once connected, the first entry
    // becomes Disconnect, which shifts nothing else, so indexes 1 and 2 stay Open and Quit.
    QTRY_COMPARE_WITH_TIMEOUT(host.menuLabels(),
                              (QStringList { u"Connect"_s, u"Open ToviVPN"_s, u"Quit"_s }), 5000);
    host.clickMenu(0);
    QTRY_COMPARE_WITH_TIMEOUT(connectRequested.count(), 1, 5000);
    tray.setVpnState(u"connected"_s);
    QTRY_COMPARE_WITH_TIMEOUT(host.menuLabels().value(0), u"Disconnect"_s, 5000);
    host.clickMenu(0);
    QTRY_COMPARE_WITH_TIMEOUT(disconnectRequested.count(), 1, 5000);
    host.clickMenu(1);
    QTRY_COMPARE_WITH_TIMEOUT(show.count(), 1, 5000);
    host.clickMenu(2);
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, 5000);
    // None of the later clicks requested a connection again.
    QCOMPARE(connectRequested.count(), 1);
}

void TrayManagerTest::paintsTheStateIconsForTheIconTheme()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess painter;
    // The icon painter builds the themed icons from the artwork into the folder. Each PNG must
    // match TrayManager's own painting pixel for pixel, and each SVG must draw a circle in the
    // state's dot colour.
    painter.start(QString::fromUtf8(TOVIVPN_TRAY_ICONS),
                  { QString::fromUtf8(TOVIVPN_ARTWORK), folder.path() });
    QVERIFY(painter.waitForFinished(30000));
    QCOMPARE(painter.exitCode(), 0);

    for (const QString &state :
         { u"connected"_s, u"connecting"_s, u"failed"_s, u"disconnected"_s }) {
        const QString name = TrayManager::iconNameFor(state);
        for (const int size : { 16, 22, 24, 32, 48 }) {
            // A path such as <folder>/16x16/apps/<name>.png, where the name comes from
            // iconNameFor.
            const QImage icon(u"%1/%2x%2/apps/%3.png"_s.arg(folder.path()).arg(size).arg(name));
            QCOMPARE(icon.size(), QSize(size, size));
            QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
                     TrayManager::paintIconImage(state, size)
                             .convertToFormat(QImage::Format_ARGB32));
        }
        QFile scalable(u"%1/scalable/apps/%2.svg"_s.arg(folder.path(), name));
        QVERIFY(scalable.open(QIODevice::ReadOnly));
        QXmlStreamReader svg(&scalable);
        bool dotDrawn = false;
        while (!svg.atEnd()) {
            if (svg.readNext() == QXmlStreamReader::StartElement && svg.name() == "circle"_L1 &&
                svg.attributes().value("fill"_L1) == TrayManager::dotColor(state).name())
                dotDrawn = true;
        }
        // A malformed SVG fails here, before the absence of a circle could be blamed.
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
        QVERIFY(dotDrawn);
    }
}

// QTEST_MAIN provides a full application object, which the pixmaps, the cursor and the tray icons
// need.
QTEST_MAIN(TrayManagerTest)
#include "tst_traymanager.moc"
