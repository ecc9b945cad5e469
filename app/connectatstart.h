#pragma once

#include <QObject>

#include <functional>

class DaemonReadiness;
class PipeClient;

// Brings the tunnel up once per start of the program, when the user asked for that: as soon
// as the daemon is ready, the account is signed in and no tunnel is up. The chance is used
// up at that moment whatever happens next, so a failed attempt is never repeated and a
// later manual disconnect is never undone.
class ConnectAtStart : public QObject
{
    Q_OBJECT

public:
    ConnectAtStart(const DaemonReadiness &readiness, const PipeClient &client,
                   std::function<bool()> enabled, std::function<void()> connectTunnel,
                   QObject *parent = nullptr);

private:
    void consider();

    const DaemonReadiness &m_readiness;
    const PipeClient &m_client;
    std::function<bool()> m_enabled;
    std::function<void()> m_connectTunnel;
    bool m_decided = false;
};
