#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The daemon's "status" message, the one that arrives every 1.5 s while a tunnel is up.
// Read in one pass over its members: looking each member up by name costs more than
// parsing the line.
struct StatusReport
{
    std::optional<bool> authenticated; // absent: keep what we know
    std::optional<QString> killSwitchMode; // absent: keep what we know
    QString username;
    QString state;
    QString address;
    QString transport;
    QString endpoint;
    int attempt = 0;
    QString error;
    qint64 up = 0;
    qint64 down = 0;
    QString connectedSince;

    static StatusReport read(const QJsonObject &message);
};
