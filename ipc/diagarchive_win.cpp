#include "ipc/diagarchive.h"

#include <QFile>
#include <QFileInfo>

namespace DiagArchive {

std::unique_ptr<QFile> openRegularFile(const QString &path, qint64 maxBytes)
{
    // A pipe or device path is not a file here, and opening a busy pipe fails at once
    // rather than waiting.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return {};
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly) || file->isSequential() || file->size() > maxBytes)
        return {};
    return file;
}

} // namespace DiagArchive
