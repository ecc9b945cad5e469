#include "app/singleinstance.h"

#include "app/instancechannel.h"

using namespace Qt::StringLiterals;

namespace SingleInstance {

bool askRunningInstanceToShow()
{
    constexpr int connectMs = 200;
    constexpr int answerMs = 2000;
    const InstanceChannel::Answer answer = InstanceChannel::ask(
            serverName(), { { u"command"_s, u"show"_s } }, connectMs, answerMs, peerIsThisUser);
    // A running instance too busy to answer in time is still running: this start leaves.
    return answer.outcome == InstanceChannel::Outcome::Answered ||
            answer.outcome == InstanceChannel::Outcome::NoAnswer;
}

} // namespace SingleInstance
