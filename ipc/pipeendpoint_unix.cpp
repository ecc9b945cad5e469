#include "ipc/pipeendpoint.h"

#include <QtGlobal>

#include <sys/socket.h>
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
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (descriptor < 0 ||
        getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return {};
    // A development daemon runs as the user; the real one as root.
    return { credentials.uid == 0 || credentials.uid == getuid(),
             QStringLiteral("uid %1").arg(credentials.uid) };
}

} // namespace PipeEndpoint
