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
    // What the statistics and settings screens read.
    Q_PROPERTY(QString killSwitchMode MEMBER killSwitchMode NOTIFY killSwitchChanged)
    Q_PROPERTY(QString updateVersion MEMBER updateVersion NOTIFY updateAvailableChanged)
    Q_PROPERTY(bool isUpdating MEMBER isUpdating NOTIFY updating)
    Q_PROPERTY(int updateProgress MEMBER updateProgress NOTIFY updating)
    Q_PROPERTY(bool updateReady MEMBER updateReady NOTIFY updateReadyChanged)
    Q_PROPERTY(double up MEMBER up NOTIFY trafficChanged)
    Q_PROPERTY(double down MEMBER down NOTIFY trafficChanged)
    Q_PROPERTY(QString connectedSince MEMBER connectedSince NOTIFY trafficChanged)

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
    QString killSwitchMode = QStringLiteral("never");
    QString updateVersion;
    bool isUpdating = false;
    int updateProgress = 0;
    bool updateReady = false;
    double up = 0;
    double down = 0;
    QString connectedSince;

signals:
    void authenticatedChanged();
    void usernameChanged();
    void vpnStateChanged();
    void statusChanged();
    void updateAvailableChanged();
    void logoutCountChanged();
    void accessDenied();
    void killSwitchChanged();
    void updating();
    void updateReadyChanged();
    void trafficChanged();
    void diagReady(const QString &destPath);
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
