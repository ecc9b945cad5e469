/*
 * Watches daemon readiness and, at the first change after which the daemon's state is known and
 * the client is authenticated, decides once whether to call connectTunnel.
 */
#include "app/connectatstart.h"

#include "app/daemonreadiness.h"
#include "ipc/pipeclient.h"
#include "ipc/vpnstate.h"

ConnectAtStart::ConnectAtStart(const DaemonReadiness &readiness, const PipeClient &client,
                               std::function<bool()> enabled, std::function<void()> connectTunnel,
                               QObject *parent)
    : QObject(parent)
    , m_readiness(readiness)
    , m_client(client)
    , m_enabled(std::move(enabled))
    , m_connectTunnel(std::move(connectTunnel))
{
    connect(&readiness, &DaemonReadiness::changed, this, &ConnectAtStart::consider);
}

void ConnectAtStart::consider()
{
    // Until that point nothing is decided, so every later change is considered again.
    if (m_decided || !m_readiness.isKnown() || !m_client.authenticated())
        return;
    m_decided = true;
    if (m_enabled() && !VpnState::isActive(m_client.vpnState()))
        m_connectTunnel();
}
