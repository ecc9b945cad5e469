#include "app/documents.h"
#include "app/focuscue.h"
#include "app/startup.h"
#include "desktop/pingprober.h"
#include "desktop/runningapps.h"
#include "desktop/urlopener.h"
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

using namespace Qt::StringLiterals;

// Publishes the objects the documents expect, as start-up does: the real settings (in a
// sandbox), pipe client and latency prober, an address opener without a browser, and a
// stand-in for the tray manager; and the daemon's side of the pipe as `daemon`.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerBundledFonts();
        QQuickStyle::setStyle(u"Basic"_s);
        m_focusCue = new FocusCue(
                QCoreApplication::instance()); // one watcher of the input for every test file
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_settings.reset(); // each test file starts from the defaults: dark theme
        auto *context = engine->rootContext();
        auto *client = new PipeClient(engine);
        auto *daemon = new DaemonFeed(client, engine);
        if (!daemon->start())
            qFatal("the pipe client did not reach the test's daemon");
        auto *settings = new AppSettings(engine);
        // Opens nothing: no test may start the desktop's browser.
        auto *opener = new UrlOpener(engine);
        opener->setPlatform({ [](const QUrl &) { return true; },
                              m_statsFolder.filePath(u"no-kernel-version"_s) });

        PublishedObjects published;
        published.pipeClient = client;
        published.trayManager = new TrayManagerStandIn(engine);
        published.appSettings = settings;
        published.colors = new PaletteFade(settings, engine);
        published.focusCue = m_focusCue;
        published.pingProber = new PingProber(engine);
        published.runningApps = new RunningApps(engine);
        published.urlOpener = opener;
        published.statsStore = new StatsStore(m_statsFolder.filePath(u"stats.db"_s), {}, engine);
        publishToDocuments(context, published);
        addDocumentsImportPath(engine);

        // The tests' own: the daemon's side of the pipe and a probe of links in markup.
        context->setContextProperty(u"daemon"_s, daemon);
        context->setContextProperty(u"markupProbe"_s, new MarkupProbe(engine));
    }

private:
    SettingsSandbox m_settings;
    QTemporaryDir m_statsFolder;
    FocusCue *m_focusCue = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(ui, Setup)

#include "tst_ui.moc"
