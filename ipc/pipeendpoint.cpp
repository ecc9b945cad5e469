/*
 * Reads the token from the platform's token file; empty when there is no path or the file will not
 * open.
 */
#include "ipc/pipeendpoint.h"

#include <QFile>

namespace PipeEndpoint {

QString readToken()
{
    const QString path = tokenFilePath();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace PipeEndpoint
