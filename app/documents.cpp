#include "app/documents.h"

#include <QQmlContext>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {

struct Publication
{
    QLatin1StringView name;
    QObject *PublishedObjects::*object;
};

// The one list of the names; tools/qmllint-check.py reads it from here (keep a row a line).
const Publication publications[] = {
    { "pipeClient"_L1, &PublishedObjects::pipeClient },
    { "trayManager"_L1, &PublishedObjects::trayManager },
    { "appSettings"_L1, &PublishedObjects::appSettings },
    { "colors"_L1, &PublishedObjects::colors },
    { "focusCue"_L1, &PublishedObjects::focusCue },
    { "pingProber"_L1, &PublishedObjects::pingProber },
    { "runningApps"_L1, &PublishedObjects::runningApps },
    { "urlOpener"_L1, &PublishedObjects::urlOpener },
    { "statsStore"_L1, &PublishedObjects::statsStore },
};

} // namespace

void publishToDocuments(QQmlContext *context, const PublishedObjects &objects)
{
    for (const Publication &publication : publications) {
        QObject *object = objects.*publication.object;
        Q_ASSERT_X(object, "publishToDocuments", "every published object must be given");
        context->setContextProperty(publication.name, object);
    }
}

void addDocumentsImportPath(QQmlEngine *engine)
{
    // Where qt_add_qml_module puts the modules' files; Qt 6.5 looks there by default.
    engine->addImportPath(u"qrc:/qt/qml"_s);
}

QUrl mainDocumentUrl()
{
    return QUrl(u"qrc:/qt/qml/com/tovivpn/app/main.qml"_s);
}
