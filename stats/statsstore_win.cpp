#include "stats/statsstore.h"

#include "stats/win32/volumekind.h"

#include <QDir>

// A roaming or redirected application-data folder can be a network share.
bool StatsStore::isOnNetworkFolder(const QString &folder)
{
    return win32::isRemoteFolder(QDir::toNativeSeparators(folder).toStdWString());
}
