#include "ipc/diagarchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace DiagArchive {
namespace {

constexpr qint64 chunkBytes = 1024 * 1024;

bool copyContents(QFile &source, QSaveFile &target)
{
    qint64 copied = 0;
    for (;;) {
        const QByteArray chunk = source.read(chunkBytes);
        if (chunk.isEmpty())
            return source.error() == QFileDevice::NoError;
        // The file may grow after it was measured.
        copied += chunk.size();
        if (copied > maxBytes || target.write(chunk) != chunk.size())
            return false;
    }
}

} // namespace

QString copyToFolder(const QString &archive, const QString &folder)
{
    // Only the file name is taken from the daemon, so the copy cannot land elsewhere.
    const QString fileName = QFileInfo(archive).fileName();
    if (folder.isEmpty() || fileName.isEmpty() || fileName == "."_L1 || fileName == ".."_L1)
        return {};
    const std::unique_ptr<QFile> source = openRegularFile(archive, maxBytes);
    if (!source)
        return {};

    // Written under a temporary name beside the destination and renamed over it only
    // when complete, so a failed copy leaves an existing file as it was.
    const QString destination = folder + u'/' + fileName;
    QSaveFile target(destination);
    if (!target.open(QIODevice::WriteOnly))
        return {};
    if (!copyContents(*source, target)) {
        target.cancelWriting(); // the temporary file goes with the object
        return {};
    }
    return target.commit() ? destination : QString();
}

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return {};
    const QFileInfo info(desktop);
    if (info.isDir())
        return desktop;
    QDir parent = info.dir();
    if (!parent.exists() && !QDir().mkpath(parent.path()))
        return {};
    if (!parent.mkdir(info.fileName(),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return desktop;
}

} // namespace DiagArchive
