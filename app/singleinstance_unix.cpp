#include "app/singleinstance.h"

#include <QDir>

#include <unistd.h>

namespace SingleInstance {

QString serverName()
{
    // A bare name would land in the shared temporary folder, where two users would
    // find each other's instance.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty())
        return QDir(runtimeDir).filePath(QStringLiteral("tovivpn-ui-single"));
    return QStringLiteral("tovivpn-ui-single-%1").arg(getuid());
}

} // namespace SingleInstance
