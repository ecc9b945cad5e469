#include "ipc/statusreport.h"

#include "ipc/jsonfields.h"

#include <QCborMap>
#include <QCborValue>
#include <QList>

using namespace Qt::StringLiterals;

using namespace JsonField;

namespace {

// The members a report carries, in the order parsed objects keep their keys (sorted),
// so that walking a report's members finds each name at the first or second try.
enum Member {
    Attempt,
    Authenticated,
    ConnectedSince,
    Down,
    Endpoint,
    Error,
    Ip,
    KillSwitchMode,
    Status,
    Transport,
    Type,
    Up,
    Username
};

const QList<QCborValue> &memberNames()
{
    static const QList<QCborValue> names = {
        QCborValue("attempt"_L1),
        QCborValue("authenticated"_L1),
        QCborValue("connected_since"_L1),
        QCborValue("down"_L1),
        QCborValue("endpoint"_L1),
        QCborValue("error"_L1),
        QCborValue("ip"_L1),
        QCborValue("kill_switch_mode"_L1),
        QCborValue("status"_L1),
        QCborValue("transport"_L1),
        QCborValue("type"_L1),
        QCborValue("up"_L1),
        QCborValue("username"_L1),
    };
    return names;
}

// Searches from where the last match left off, then wraps around, so any key order
// still reads correctly.
int memberIndex(const QCborValue &key, int from)
{
    const QList<QCborValue> &names = memberNames();
    for (int i = from; i < names.size(); ++i) {
        if (key == names.at(i))
            return i;
    }
    for (int i = 0; i < from && i < names.size(); ++i) {
        if (key == names.at(i))
            return i;
    }
    return -1;
}

void assign(StatusReport &report, int member, const QJsonValue &value)
{
    switch (member) {
    case Attempt:
        report.attempt = toInteger(value);
        break;
    case Authenticated:
        report.authenticated = toBoolean(value);
        break;
    case ConnectedSince:
        report.connectedSince = toDisplayText(value);
        break;
    case Down:
        report.down = toCounter(value);
        break;
    case Endpoint:
        report.endpoint = toDisplayText(value);
        break;
    case Error:
        report.error = toDisplayText(value);
        break;
    case Ip:
        report.address = toDisplayText(value);
        break;
    case KillSwitchMode:
        report.killSwitchMode = toDisplayText(value);
        break;
    case Status:
        report.state = toDisplayText(value);
        break;
    case Transport:
        report.transport = toDisplayText(value);
        break;
    case Type:
        break; // already read by the dispatcher
    case Up:
        report.up = toCounter(value);
        break;
    case Username:
        report.username = toDisplayText(value);
        break;
    }
}

} // namespace

StatusReport StatusReport::read(const QJsonObject &message)
{
    // Qt 6.4 has no allocation-free view of a JSON key, and looking members up by name
    // costs more than parsing the line. A CBOR map shares the object's storage and
    // compares keys in place; both iterators walk that storage in the same order.
    const QCborMap keys = QCborMap::fromJsonObject(message);
    StatusReport report;
    int next = 0;
    auto key = keys.constBegin();
    for (auto member = message.constBegin(); member != message.constEnd(); ++member, ++key) {
        const int index = memberIndex(key.key(), next);
        if (index < 0)
            continue;
        assign(report, index, member.value());
        next = index + 1;
    }
    return report;
}
