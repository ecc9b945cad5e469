#include "ipc/statusreport.h"

#include "ipc/jsonfields.h"

using namespace Qt::StringLiterals;
using namespace JsonField;

StatusReport StatusReport::read(const QJsonObject &message)
{
    StatusReport report;
    for (auto member = message.constBegin(), end = message.constEnd(); member != end; ++member) {
        const QString key = member.key();
        const QJsonValue value = member.value();
        if (key == "up"_L1)
            report.up = toCounter(value);
        else if (key == "down"_L1)
            report.down = toCounter(value);
        else if (key == "status"_L1)
            report.state = toString(value);
        else if (key == "ip"_L1)
            report.address = toString(value);
        else if (key == "transport"_L1)
            report.transport = toString(value);
        else if (key == "endpoint"_L1)
            report.endpoint = toString(value);
        else if (key == "attempt"_L1)
            report.attempt = toInteger(value);
        else if (key == "error"_L1)
            report.error = toString(value);
        else if (key == "username"_L1)
            report.username = toString(value);
        else if (key == "connected_since"_L1)
            report.connectedSince = toString(value);
        else if (key == "authenticated"_L1)
            report.authenticated = toBoolean(value);
        else if (key == "kill_switch_mode"_L1)
            report.killSwitchMode = toString(value);
    }
    return report;
}
