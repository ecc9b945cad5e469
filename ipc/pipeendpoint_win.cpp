#include "ipc/pipeendpoint.h"

#include "ipc/win32/pipeowner.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace PipeEndpoint {

QString daemonPipeName()
{
    return uR"(\\.\pipe\tovivpn)"_s;
}

QString tokenFilePath()
{
    // Joined with backslashes exactly as the daemon writes it, without normalising.
    const QString programData = qEnvironmentVariable("PROGRAMDATA");
    if (programData.isEmpty())
        return {};
    return programData + uR"(\ToviVPN\pipe.token)"_s;
}

Peer servingPeer(qintptr descriptor)
{
    const win32::PipeOwner owner = win32::pipeOwner(reinterpret_cast<void *>(descriptor));
    return { owner.trusted, QString::fromStdWString(owner.sid) };
}

} // namespace PipeEndpoint
