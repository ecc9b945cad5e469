#pragma once

#include <QUrl>

class QObject;
class QQmlContext;
class QQmlEngine;

// The backend objects the documents reach by name, as context properties of the root
// context. Start-up publishes the real ones, the interface tests their own or stand-ins.
struct PublishedObjects
{
    QObject *pipeClient = nullptr;
    QObject *trayManager = nullptr;
    QObject *appSettings = nullptr;
    QObject *colors = nullptr;
    QObject *focusCue = nullptr;
    QObject *pingProber = nullptr;
    QObject *runningApps = nullptr;
    QObject *urlOpener = nullptr;
    QObject *statsStore = nullptr;
};

// Every object must be given: the documents use each name without asking whether it exists.
void publishToDocuments(QQmlContext *context, const PublishedObjects &objects);

// Lets the engine find the documents' modules (com.tovivpn.*) in the resources.
void addDocumentsImportPath(QQmlEngine *engine);

// The window's document, in the com.tovivpn.app module.
QUrl mainDocumentUrl();
