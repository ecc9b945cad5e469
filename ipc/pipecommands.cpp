/*
 * Builds each JSON message this program sends to the daemon as a QJsonObject, and frames it with
 * line(), so a caller writes line(handshake(token)) first on a connection and then line() of each
 * command.
 */
#include "ipc/pipecommands.h"

#include <QJsonDocument>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace PipeCommands {

QJsonObject handshake(const QString &token)
{
    return QJsonObject {
        { u"magic"_s, u"TOVIVPN_IPC"_s },
        { u"token"_s, token },
        { u"version"_s, 1 },
    };
}

QJsonObject plain(const QString &name)
{
    return QJsonObject { { u"cmd"_s, name } };
}

QJsonObject setKillSwitch(const QString &mode)
{
    return QJsonObject {
        { u"cmd"_s, u"set_kill_switch"_s },
        { u"payload"_s, QJsonObject { { u"mode"_s, mode } } },
    };
}

QJsonObject connect(bool whitelist, bool games, const QString &transport,
                    const QString &defaultRoute, const QVariantList &rules)
{
    // The default route takes one of two values: "direct" stays "direct", and anything else, empty
    // or misspelt, becomes "vpn".
    QJsonObject payload {
        { u"whitelist"_s, whitelist },
        { u"games"_s, games },
        { u"split_default_route"_s, defaultRoute == "direct"_L1 ? u"direct"_s : u"vpn"_s },
        { u"split_rules"_s, usableSplitRules(rules) },
    };
    // Leaving the key out, rather than sending an empty string, is what leaves the choice to the
    // daemon.
    if (!transport.isEmpty())
        payload.insert(u"transport"_s, transport);
    return QJsonObject { { u"cmd"_s, u"connect"_s }, { u"payload"_s, payload } };
}

QJsonArray usableSplitRules(const QVariantList &rules)
{
    QJsonArray usable;
    for (const QVariant &element : rules) {
        const QVariantMap rule = element.toMap();
        const QString id = rule.value(u"id"_s).toString();
        // An element that is not a map gives an empty map here, so it is dropped by this id check
        // too.
        if (id.isEmpty())
            continue;
        const QString value = rule.value(u"value"_s).toString();
        if (value.isEmpty())
            continue;
        // Type and route are copied as text without checking; a missing one becomes an empty
        // string.
        usable.append(QJsonObject {
                { u"id"_s, id },
                { u"type"_s, rule.value(u"type"_s).toString() },
                { u"value"_s, value },
                { u"route"_s, rule.value(u"route"_s).toString() },
        });
    }
    return usable;
}

QByteArray line(const QJsonObject &message)
{
    // Compact output escapes line feeds inside strings, so the line feed appended next is the only
    // one in the bytes and marks where the message ends.
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    return bytes;
}

} // namespace PipeCommands
