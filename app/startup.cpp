#include "app/startup.h"

#include "app/commandline.h"
#include "app/connectatstart.h"
#include "app/daemonreadiness.h"
#include "app/documents.h"
#include "app/focuscue.h"
#include "app/instancechannel.h"
#include "app/instancecommands.h"
#include "app/instanceserver.h"
#include "app/quitsignals.h"
#include "app/releasewhenhidden.h"
#include "app/singleinstance.h"
#include "app/startupmarks.h"
#include "app/traymanager.h"
#include "app/windowsurface.h"
#include "desktop/daemonlauncher.h"
#include "desktop/pingprober.h"
#include "desktop/runningapps.h"
#include "desktop/urlopener.h"
#include "ipc/pipeclient.h"
#include "settings/appsettings.h"
#include "settings/fonts.h"
#include "settings/palettefade.h"
#include "stats/statsstore.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

constexpr int firstConnectionDelayMs = 200;

void invokeOnWindow(QObject *window, const char *function)
{
    QMetaObject::invokeMethod(window, function, Qt::AutoConnection);
}

} // namespace

void feedStatistics(PipeClient &pipeClient, StatsStore &statsStore)
{
    QObject::connect(&pipeClient, &PipeClient::vpnStateChanged, &statsStore,
                     [&pipeClient, &statsStore] {
                         statsStore.onVpnState(pipeClient.vpnState(), pipeClient.endpoint(),
                                               pipeClient.transport());
                     });
    QObject::connect(&pipeClient, &PipeClient::trafficChanged, &statsStore,
                     [&pipeClient, &statsStore] {
                         statsStore.onTrafficSample(StatsStore::byteCount(pipeClient.up()),
                                                    StatsStore::byteCount(pipeClient.down()),
                                                    pipeClient.upSpeed(), pipeClient.downSpeed(),
                                                    pipeClient.connectedSince());
                     });
}

int runApplication(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A command from a terminal needs no window, display or event loop of the program.
    if (CommandLine::isCommand(arguments))
        return CommandLine::run(argc, argv);

    QApplication application(argc, argv);
    registerBundledFonts();
    const QFont font = applicationFont();
    QApplication::setFont(font);
    QApplication::setApplicationName(u"ToviVPN"_s);
    QApplication::setOrganizationName(u"Tovi"_s);
    QApplication::setApplicationVersion(QString::fromUtf8(TOVIVPN_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // A window manager's icon is small; the full-size artwork would be decoded and sent
    // to the display server whole.
    // Its size given, so that the file is not decoded only to learn it.
    QIcon windowIcon;
    windowIcon.addFile(u":/icon-256.png"_s, QSize(256, 256));
    QApplication::setWindowIcon(windowIcon);
    quitOnTerminationSignals(application);
    ReleaseWhenHidden releaseWhenHidden;
    application.installEventFilter(&releaseWhenHidden);

    // A start that shows nothing never brings up the window of the instance it finds: the
    // one a command started may find the instance that started at login a moment before.
    const bool startMinimized = application.arguments().contains(u"--minimized"_s);
    const SingleInstance::Knock knock =
            startMinimized ? SingleInstance::Knock::Quiet : SingleInstance::Knock::Show;
    if (SingleInstance::knockOnRunningInstance(knock))
        return 0;

    // A crashed instance's entry is replaced; when listening fails this instance simply
    // cannot be found by later starts, and when another start won the name, it hands over.
    InstanceServer singleInstanceServer;
    if (singleInstanceServer.listen(SingleInstance::serverName()) ==
                InstanceServer::ListenResult::TakenByAnother &&
        SingleInstance::knockOnRunningInstance(knock))
        return 0;

    // Before anything talks to the daemon, so a daemon started here gets a head start.
    DaemonLauncher daemonLauncher;
    daemonLauncher.ensureDaemon();

    PipeClient pipeClient;
    TrayManager trayManager;
    AppSettings appSettings;

    PingProber pingProber;
    RunningApps runningApps;
    UrlOpener urlOpener;

    StatsStore statsStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                          u"/stats.db"_s);

    feedStatistics(pipeClient, statsStore);
    QObject::connect(&pingProber, &PingProber::pingChanged, &statsStore,
                     [&] { statsStore.onPingSample(pingProber.pingMs()); });

    // After the statistics feed, so the store has seen a new state before the tray says so.
    QObject::connect(&pipeClient, &PipeClient::versionReceived, &trayManager,
                     &TrayManager::setVersion);
    QObject::connect(&pipeClient, &PipeClient::vpnStateChanged, &trayManager, [&] {
        trayManager.onVpnStateReported(pipeClient.vpnState(), appSettings.t());
    });
    QObject::connect(&trayManager, &TrayManager::quitRequested, &application,
                     &QCoreApplication::quit);
    trayManager.setMenuTexts(appSettings.t());
    QObject::connect(&appSettings, &AppSettings::languageChanged, &trayManager,
                     [&] { trayManager.setMenuTexts(appSettings.t()); });
    // The dial, the tray, a command from a terminal and connect-at-start all connect alike.
    const auto connectWithStoredSettings = [&] {
        pipeClient.sendConnectWithSplit(appSettings.whitelist(), appSettings.games(),
                                        appSettings.transport(), appSettings.splitDefaultRoute(),
                                        appSettings.splitRules());
    };
    QObject::connect(&trayManager, &TrayManager::connectRequested, &pipeClient,
                     connectWithStoredSettings);
    QObject::connect(&trayManager, &TrayManager::disconnectRequested, &pipeClient,
                     &PipeClient::sendDisconnect);

    DaemonReadiness daemonReadiness(pipeClient);
    ConnectAtStart connectAtStart(
            daemonReadiness, pipeClient, [&] { return appSettings.connectAtStart(); },
            connectWithStoredSettings);

    // The server goes before the script starts: the new instance must not find this one,
    // hand over to it and exit while this one is quitting.
    const auto relaunch = [&singleInstanceServer] {
        singleInstanceServer.close();
        DaemonLauncher::relaunchAfterUpdate();
        QCoreApplication::quit();
    };
    QObject::connect(&pipeClient, &PipeClient::restartConfirmed, &application, relaunch);

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &pipeClient,
                     &PipeClient::onAboutToQuit);

    // Before the engine, so that they outlive every binding to them.
    PaletteFade colours(&appSettings);
    FocusCue focusCue(&application);

    // The controls' style, named the way the controls module reads it when a document first
    // imports it: the one dialog that uses the controls is built on demand, and the program
    // need not load the controls' libraries at start only to name their style.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QQmlApplicationEngine engine;
    PublishedObjects published;
    published.pipeClient = &pipeClient;
    published.trayManager = &trayManager;
    published.appSettings = &appSettings;
    published.colors = &colours;
    published.focusCue = &focusCue;
    published.pingProber = &pingProber;
    published.runningApps = &runningApps;
    published.urlOpener = &urlOpener;
    published.statsStore = &statsStore;
    publishToDocuments(engine.rootContext(), published);
    addDocumentsImportPath(&engine);
    engine.load(mainDocumentUrl());
    if (engine.rootObjects().isEmpty())
        return -1;

    QObject *mainWindow = engine.rootObjects().constFirst();
    mainWindow->setProperty("opaqueSurface", !WindowSurface::transparencyDrawn());
    StartupMarks::watchFirstFrame(mainWindow);
    if (!startMinimized)
        invokeOnWindow(mainWindow, "showAndRaise");

    // A user who brings the window up wants a daemon that came back to be found now. A
    // window that only comes up minimized (a start with no notification area) is not that.
    QObject::connect(qobject_cast<QWindow *>(mainWindow), &QWindow::visibilityChanged, &pipeClient,
                     [&pipeClient, displayed = false](QWindow::Visibility visibility) mutable {
                         const bool nowDisplayed =
                                 visibility != QWindow::Hidden && visibility != QWindow::Minimized;
                         if (nowDisplayed && !displayed)
                             pipeClient.retryNow();
                         displayed = nowDisplayed;
                     });
    QObject::connect(&trayManager, &TrayManager::showRequested, mainWindow,
                     [mainWindow] { invokeOnWindow(mainWindow, "showAndRaise"); });
    QObject::connect(&trayManager, &TrayManager::toggleWindowRequested, mainWindow,
                     [mainWindow] { invokeOnWindow(mainWindow, "toggleWindow"); });

    // A command may ask for the daemon at once (the client itself waits for its first
    // connection, which would close whatever the command opened).
    InstanceCommands instanceCommands(
            pipeClient, daemonReadiness,
            { connectWithStoredSettings, [&pipeClient] { pipeClient.sendDisconnect(); },
              [mainWindow] { invokeOnWindow(mainWindow, "showAndRaise"); }, &QCoreApplication::quit,
              [&pipeClient] {
                  pipeClient.retryNow();
              } });
    InstanceChannel instanceChannel(
            singleInstanceServer,
            [&instanceCommands](const QJsonObject &request, const InstanceChannel::Reply &reply) {
                instanceCommands.handle(request, reply);
            });

    // A start in the tray shows nothing: what the graphics set-up left behind goes at once.
    if (startMinimized)
        QTimer::singleShot(ReleaseWhenHidden::trimDelayMs, &application,
                           &ReleaseWhenHidden::releaseMemory);

    // Show the window first and give a daemon that is just starting a head start.
    QTimer::singleShot(firstConnectionDelayMs, &pipeClient, &PipeClient::connectToPipe);
    StartupMarks::watchEventLoop();

    const int exitCode = application.exec();
    // The engine destroys its windows below. A QML window's meta-object outlives its
    // QQuickWindow part, so the filter would take the Hide that destruction sends for a
    // live QQuickWindow and call into the part already gone.
    application.removeEventFilter(&releaseWhenHidden);
    return exitCode;
}
