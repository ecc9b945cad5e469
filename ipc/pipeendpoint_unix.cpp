/*
 * Unix side of the endpoint: a socket path that the TOVIVPN_SOCKET environment variable can
 * override, the token file's path, and a judgement of the socket's peer by its user id.
 */
#include "ipc/pipeendpoint.h"

#include "ipc/peeruser.h"

#include <QtGlobal>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace PipeEndpoint {

QString daemonPipeName()
{
    const QString overridden = qEnvironmentVariable("TOVIVPN_SOCKET");
    return overridden.isEmpty() ? u"/run/tovivpn/tovivpn.sock"_s : overridden;
}

QString tokenFilePath()
{
    const QString programData = qEnvironmentVariable("PROGRAMDATA");
    if (programData.isEmpty())
        return u"/var/lib/tovivpn/pipe.token"_s;
    return programData + u"/ToviVPN/pipe.token"_s;
}

Peer servingPeer(qintptr descriptor)
{
    // A peer whose user cannot be read gives a default Peer, untrusted and with no identity.
    const std::optional<uint> user = socketPeerUser(descriptor);
    if (!user)
        return {};
    // A development daemon runs as the user; the real one as root.
    return { *user == 0 || *user == ::getuid(), u"uid %1"_s.arg(*user) };
}

} // namespace PipeEndpoint
