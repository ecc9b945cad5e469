#include "stats/statsstore.h"

#include <QFile>

#include <sys/vfs.h>

namespace {

// File systems whose files other machines share, or that a user-space program serves
// (sshfs and the like): none of them gives SQLite the shared memory a log needs.
bool isNetworkFileSystem(unsigned long type)
{
    switch (type) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE: sshfs, rclone, gvfs
    case 0x01021997: // 9P: WSL's Windows drives, virtual machine shares
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x00C36400: // Ceph
    case 0x01161970: // GFS2
    case 0x7461636F: // OCFS2
    case 0x47504653: // GPFS
    case 0x0BD00BD0: // Lustre
    case 0x013111A8: // IBRIX
    case 0x564C: // NCP
        return true;
    default:
        return false;
    }
}

} // namespace

bool StatsStore::isOnNetworkFolder(const QString &folder)
{
    struct statfs info = {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return isNetworkFileSystem((unsigned long)(info.f_type) & 0xFFFFFFFFul);
}
