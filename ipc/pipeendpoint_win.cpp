#include "ipc/pipeendpoint.h"

#include <QtGlobal>

namespace PipeEndpoint {

QString daemonPipeName()
{
    return QStringLiteral(R"(\\.\pipe\tovivpn)");
}

QString tokenFilePath()
{
    // Joined with backslashes exactly as the daemon writes it, without normalising.
    const QString programData = qEnvironmentVariable("PROGRAMDATA");
    if (programData.isEmpty())
        return {};
    return programData + QStringLiteral(R"(\ToviVPN\pipe.token)");
}

} // namespace PipeEndpoint
