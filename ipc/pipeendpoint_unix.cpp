#include "ipc/pipeendpoint.h"

#include "ipc/peeruser.h"

#include <QtGlobal>

#include <unistd.h>

namespace PipeEndpoint {

QString daemonPipeName()
{
    const QString overridden = qEnvironmentVariable("TOVIVPN_SOCKET");
    return overridden.isEmpty() ? QStringLiteral("/run/tovivpn/tovivpn.sock") : overridden;
}

QString tokenFilePath()
{
    const QString programData = qEnvironmentVariable("PROGRAMDATA");
    if (programData.isEmpty())
        return QStringLiteral("/var/lib/tovivpn/pipe.token");
    return programData + QStringLiteral("/ToviVPN/pipe.token");
}

Peer servingPeer(qintptr descriptor)
{
    const std::optional<uint> user = socketPeerUser(descriptor);
    if (!user)
        return {};
    // A development daemon runs as the user; the real one as root.
    return { *user == 0 || *user == ::getuid(), QStringLiteral("uid %1").arg(*user) };
}

} // namespace PipeEndpoint
