#pragma once

#include "app/instancechannel.h"

#include <QJsonObject>
#include <QObject>

#include <functional>

class DaemonReadiness;
class PipeClient;

// What the running instance does for a command from a terminal: connect, disconnect,
// status, show and quit, answered through the instance channel; and ping, from a later
// start that leaves without showing anything. A command run while no instance runs uses
// the same rules on a daemon connection of its own.
class InstanceCommands : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> connectTunnel; // with the stored settings, as the dial does
        std::function<void()> disconnectTunnel;
        std::function<void()> showWindow;
        std::function<void()> quit;
        std::function<void()> retryDaemon; // try the daemon now rather than after the pause
    };
    using Answer = std::function<void(const QJsonObject &answer)>;

    // How long the daemon may take to become ready after a command arrives, and a tunnel to
    // leave "connecting" or "reconnecting" or to come down.
    static constexpr int readyWaitMs = 15000;
    static constexpr int tunnelWaitMs = 120000;
    static constexpr int recheckMs = 1000;
    // How long a status request waits for a retried daemon before it answers.
    static constexpr int statusWaitMs = 3000;

    InstanceCommands(const PipeClient &client, const DaemonReadiness &readiness, Actions actions,
                     QObject *parent = nullptr);

    void handle(const QJsonObject &request, const InstanceChannel::Reply &reply);
    void handle(const QJsonObject &request, const Answer &answer);

    // Everything `--status` prints, as one object.
    QJsonObject statusObject() const;
    // Whether the daemon is known to be usable, or the attempt to reach it has ended without
    // success; false while an attempt or the first report after "ready" is awaited.
    bool daemonSettled() const;
    // The answer when the daemon cannot be used, with the reason in words for the user.
    QJsonObject unreachableAnswer() const;

private:
    // Calls `step` now and after every change until it returns true, or answers what
    // `timeoutAnswer` gives when `waitMs` has passed first.
    void untilDone(int waitMs, const Answer &answer, std::function<QJsonObject()> timeoutAnswer,
                   std::function<bool()> step);
    void answerStatus(const Answer &answer);
    void connectTunnel(bool wait, const Answer &answer);
    void disconnectTunnel(const Answer &answer);
    QJsonObject noAnswerInTime() const;

    const PipeClient &m_client;
    const DaemonReadiness &m_readiness;
    Actions m_actions;
};
