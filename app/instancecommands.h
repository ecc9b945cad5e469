#pragma once

#include "app/instancechannel.h"

#include <QJsonObject>
#include <QObject>

#include <functional>

class DaemonReadiness;
class PipeClient;

// What the running instance does for a command from a terminal: connect, disconnect,
// status, show and quit, answered through the instance channel; and ping, from a later
// start that leaves without showing anything.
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
    };

    // How long the daemon may take to become ready after a command arrives, and a tunnel to
    // leave "connecting" or "reconnecting" or to come down.
    static constexpr int readyWaitMs = 15000;
    static constexpr int tunnelWaitMs = 120000;
    static constexpr int recheckMs = 1000;

    InstanceCommands(const PipeClient &client, const DaemonReadiness &readiness, Actions actions,
                     QObject *parent = nullptr);

    void handle(const QJsonObject &request, const InstanceChannel::Reply &reply);

    // Everything `--status` prints, as one object.
    QJsonObject statusObject() const;

private:
    // Calls `step` now and after every change until it returns true, or answers `timeoutAnswer`
    // when `waitMs` has passed first.
    void untilDone(int waitMs, const InstanceChannel::Reply &reply,
                   const QJsonObject &timeoutAnswer, std::function<bool()> step);
    void connectTunnel(bool wait, const InstanceChannel::Reply &reply);
    void disconnectTunnel(const InstanceChannel::Reply &reply);
    QString refusalWithoutDaemon() const;

    const PipeClient &m_client;
    const DaemonReadiness &m_readiness;
    Actions m_actions;
};
