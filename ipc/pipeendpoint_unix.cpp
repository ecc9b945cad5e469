#include "ipc/pipeendpoint.h"

#include <QtGlobal>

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

} // namespace PipeEndpoint
