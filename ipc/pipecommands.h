#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

// The messages this program sends the daemon, built as values: what goes over the pipe
// can be checked without a pipe.
namespace PipeCommands {

// The first line of every connection.
QJsonObject handshake(const QString &token);
// A command without a payload ("ping", "status", "logout", …).
QJsonObject plain(const QString &name);
QJsonObject setKillSwitch(const QString &mode);
// A default route other than "direct" is the tunnel; an empty transport leaves the
// daemon's choice.
QJsonObject connect(bool whitelist, bool games, const QString &transport,
                    const QString &defaultRoute, const QVariantList &rules);
// The split rules the daemon can use: those with an id and a value, each as its id, type,
// value and route.
QJsonArray usableSplitRules(const QVariantList &rules);

// One line on the pipe: compact JSON in ascending key order (QJsonObject keeps its members
// sorted), ended by a line feed.
QByteArray line(const QJsonObject &message);

} // namespace PipeCommands
