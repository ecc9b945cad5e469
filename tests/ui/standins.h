#pragma once

#include <QObject>
#include <QString>

// The pipe client as the documents see it, with state a test can set directly.
class PipeClientStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool authenticated MEMBER authenticated NOTIFY authenticatedChanged)
    Q_PROPERTY(QString username MEMBER username NOTIFY usernameChanged)
    Q_PROPERTY(QString vpnState MEMBER vpnState NOTIFY vpnStateChanged)
    Q_PROPERTY(QString endpoint MEMBER endpoint NOTIFY vpnStateChanged)
    Q_PROPERTY(QString status MEMBER status NOTIFY statusChanged)
    Q_PROPERTY(bool updateAvailable MEMBER updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(int logoutCount MEMBER logoutCount NOTIFY logoutCountChanged)

public:
    using QObject::QObject;

    Q_INVOKABLE void sendLogout()
    {
        ++logoutCount;
        emit logoutCountChanged();
    }

    bool authenticated = true;
    QString username = QStringLiteral("user@example.com");
    QString vpnState = QStringLiteral("disconnected");
    QString endpoint;
    QString status;
    bool updateAvailable = false;
    int logoutCount = 0;

signals:
    void authenticatedChanged();
    void usernameChanged();
    void vpnStateChanged();
    void statusChanged();
    void updateAvailableChanged();
    void logoutCountChanged();
    void accessDenied();
};

// The tray manager's requests, raised by the test.
class TrayManagerStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version MEMBER version CONSTANT)

public:
    using QObject::QObject;

    QString version = QStringLiteral("0.0.0");

signals:
    void popupRequested(int anchorX, int anchorY);
    void showRequested();
    void quitRequested();
};
