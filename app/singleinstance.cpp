#include "app/singleinstance.h"

#include "app/instancechannel.h"
#include "app/windowsurface.h"

using namespace Qt::StringLiterals;

namespace SingleInstance {

bool askRunningInstanceToShow()
{
    constexpr int connectMs = 200;
    constexpr int answerMs = 2000;
    QJsonObject request { { u"command"_s, u"show"_s } };
    // The desktop's permission to raise a window goes to the instance that raises it.
    if (const QString token = WindowSurface::startActivationToken(); !token.isEmpty())
        request.insert(u"activation_token"_s, token);
    const InstanceChannel::Answer answer =
            InstanceChannel::ask(serverName(), request, connectMs, answerMs, peerIsThisUser);
    // A running instance too busy to answer in time is still running: this start leaves.
    return answer.outcome == InstanceChannel::Outcome::Answered ||
            answer.outcome == InstanceChannel::Outcome::NoAnswer;
}

} // namespace SingleInstance
