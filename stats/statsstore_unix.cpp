/*
 * Judges a folder by the file system type of its volume.
 */
#include "stats/statsstore.h"

#include <QStorageInfo>

bool StatsStore::isOnNetworkFolder(const QString &folder)
{
    return isNetworkFileSystem(QStorageInfo(folder).fileSystemType());
}
