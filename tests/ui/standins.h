#pragma once

#include <QObject>
#include <QString>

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
