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
#include "settings/palettefade.h"
#include "stats/statsstore.h"

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QLocalSocket>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QResource>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

constexpr int firstConnectionDelayMs = 200;

// The faces are stored uncompressed in the program, so the font database reads them where
// they lie in the mapped executable instead of a megabyte of copies on the heap.
QByteArray fontData(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                       resource.size());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void loadFonts(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QByteArray data = fontData(path);
        if (data.isEmpty() || QFontDatabase::addApplicationFontFromData(data) < 0)
            qWarning() << "failed to load bundled font" << path;
    }
}

QFont applicationFont()
{
    QFont font(u"SF Pro Text"_s, 9);
    font.setWeight(QFont::Medium);
    return font;
}

// A hidden window gives its scene graph and graphics context back and builds them again
// when it is shown: a program that spends most of its life in the tray should not keep them.
class ReleaseWhenHidden : public QObject
{
public:
    using QObject::QObject;

    static constexpr int trimDelayMs = 1000;

    // Gives back what no hidden window needs: the freed heap and, while no Qt Quick window
    // is shown (a tray icon's own small window draws without the driver), the graphics
    // driver's code.
    static void releaseMemory()
    {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        const QWindowList windows = QGuiApplication::topLevelWindows();
        if (std::none_of(windows.cbegin(), windows.cend(), [](QWindow *window) {
                return window->isVisible() && qobject_cast<QQuickWindow *>(window);
            }))
            releaseDriverCode();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            if (auto *window = qobject_cast<QQuickWindow *>(object)) {
                window->setPersistentSceneGraph(false);
                window->setPersistentGraphics(false);
                if (event->type() == QEvent::Hide) {
                    window->releaseResources();
                    // The render thread lets go of its buffers in a moment; then give the
                    // freed memory back instead of keeping it for a window that may not return.
                    QTimer::singleShot(trimDelayMs, this, &ReleaseWhenHidden::releaseMemory);
                }
            }
        }
        return false;
    }

private:
    // A software renderer (llvmpipe) compiles its shaders with LLVM, and even a window never
    // shown has the driver set up a context; either leaves tens of megabytes of the driver's
    // and the compiler's code resident for as long as the process lives. Nothing runs that
    // code while no window is shown: let go of its pages, which come back from the page cache
    // on the next frame. Only the driver's code is touched, and only mappings that hold
    // nothing but the file's own bytes (executable, not writable, no private copies), so
    // dropping their pages loses nothing.
    static void releaseDriverCode()
    {
#ifdef Q_OS_LINUX
        QFile smaps(u"/proc/self/smaps"_s);
        if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        const QList<QByteArray> lines = smaps.readAll().split('\n');
        struct Range
        {
            quintptr start = 0;
            quintptr end = 0;
        };
        Range candidate;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.isEmpty())
                continue;
            if (fields.at(0).contains('-')) {
                // "start-end perms offset device inode path" opens each mapping's block.
                candidate = {};
                if (fields.size() < 6 || fields.at(1) != "r-xp")
                    continue;
                const QByteArray &path = fields.at(5);
                const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
                if (!name.startsWith("libLLVM") && !name.contains("_dri.so"))
                    continue;
                const QList<QByteArray> range = fields.at(0).split('-');
                bool startOk = false;
                bool endOk = false;
                const quintptr start = range.value(0).toULongLong(&startOk, 16);
                const quintptr end = range.value(1).toULongLong(&endOk, 16);
                if (startOk && endOk && end > start)
                    candidate = { start, end };
            } else if (candidate.end != 0 && fields.at(0) == "Private_Dirty:") {
                // The block's last word on the mapping that matters here.
                if (fields.value(1) == "0")
                    madvise(reinterpret_cast<void *>(candidate.start),
                            candidate.end - candidate.start, MADV_DONTNEED);
                candidate = {};
            }
        }
#endif
    }
};

void invokeOnWindow(QObject *window, const char *function)
{
    QMetaObject::invokeMethod(window, function, Qt::AutoConnection);
}

} // namespace

void registerBundledFonts()
{
    const QStringList licensedFaces = {
        u":/fonts/SF-Pro-Text-Regular.otf"_s,
        u":/fonts/SF-Pro-Text-Medium.otf"_s,
        u":/fonts/SF-Pro-Text-Semibold.otf"_s,
        u":/fonts/SF-Pro-Text-Bold.otf"_s,
    };
    const bool licensedBundled =
            std::any_of(licensedFaces.cbegin(), licensedFaces.cend(),
                        [](const QString &path) { return QFile::exists(path); });
    if (licensedBundled) {
        loadFonts(licensedFaces);
        return;
    }
    // The licensed faces may not be redistributed; a build without them ships open faces
    // and lets every request for the licensed family resolve to those.
    loadFonts({
            u":/fonts/Inter-Regular.otf"_s,
            u":/fonts/Inter-Medium.otf"_s,
            u":/fonts/Inter-SemiBold.otf"_s,
            u":/fonts/Inter-Bold.otf"_s,
    });
    QFont::insertSubstitution(u"SF Pro Text"_s, u"Inter"_s);
}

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
    QApplication::setApplicationVersion(QStringLiteral(TOVIVPN_VERSION));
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

    // A command may ask for the daemon at once, but not before the first connection: that one
    // would close whatever the command opened.
    bool firstConnectionStarted = false;
    InstanceCommands instanceCommands(
            pipeClient, daemonReadiness,
            { connectWithStoredSettings, [&pipeClient] { pipeClient.sendDisconnect(); },
              [mainWindow] { invokeOnWindow(mainWindow, "showAndRaise"); }, &QCoreApplication::quit,
              [&pipeClient, &firstConnectionStarted] {
                  if (firstConnectionStarted)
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
    QTimer::singleShot(firstConnectionDelayMs, &pipeClient, [&pipeClient, &firstConnectionStarted] {
        firstConnectionStarted = true;
        pipeClient.connectToPipe();
    });
    StartupMarks::watchEventLoop();

    const int exitCode = application.exec();
    // The engine destroys its windows below. A QML window's meta-object outlives its
    // QQuickWindow part, so the filter would take the Hide that destruction sends for a
    // live QQuickWindow and call into the part already gone.
    application.removeEventFilter(&releaseWhenHidden);
    return exitCode;
}
