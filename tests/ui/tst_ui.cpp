#include "app/focuscue.h"
#include "app/startup.h"
#include "desktop/pingprober.h"
#include "desktop/runningapps.h"
#include "ipc/pipeclient.h"
#include "settings/appsettings.h"
#include "settings/palettefade.h"
#include "stats/statsstore.h"
#include "tests/settings/settingssandbox.h"
#include "tests/ui/daemonfeed.h"
#include "tests/ui/standins.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest>

// Publishes the objects the documents expect: the real settings (in a sandbox), pipe
// client and latency prober, the daemon's side of the pipe as `daemon`, and a stand-in
// for the tray manager.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerBundledFonts();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_focusCue = new FocusCue(QCoreApplication::instance()); // one watcher of the input for every test file
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_settings.reset(); // each test file starts from the defaults: dark theme
        auto *context = engine->rootContext();
        auto *client = new PipeClient(engine);
        auto *daemon = new DaemonFeed(client, engine);
        if (!daemon->start())
            qFatal("the pipe client did not reach the test's daemon");
        context->setContextProperty(QStringLiteral("pipeClient"), client);
        context->setContextProperty(QStringLiteral("daemon"), daemon);
        context->setContextProperty(QStringLiteral("trayManager"), new TrayManagerStandIn(engine));
        context->setContextProperty(QStringLiteral("markupProbe"), new MarkupProbe(engine));
        auto *settings = new AppSettings(engine);
        context->setContextProperty(QStringLiteral("appSettings"), settings);
        context->setContextProperty(QStringLiteral("colors"), new PaletteFade(settings, engine));
        context->setContextProperty(QStringLiteral("focusCue"), m_focusCue);
        context->setContextProperty(QStringLiteral("pingProber"), new PingProber(engine));
        context->setContextProperty(QStringLiteral("runningApps"), new RunningApps(engine));
        context->setContextProperty(
                QStringLiteral("statsStore"),
                new StatsStore(m_statsFolder.filePath(QStringLiteral("stats.db")), {}, engine));
    }

private:
    SettingsSandbox m_settings;
    QTemporaryDir m_statsFolder;
    FocusCue *m_focusCue = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(ui, Setup)

#include "tst_ui.moc"
