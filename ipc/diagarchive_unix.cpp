#include "ipc/diagarchive.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DiagArchive {

std::unique_ptr<QFile> openRegularFile(const QString &path, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    // Looked at before opening, so no device is ever opened (some act on open), and
    // again on what was opened, which is what counts.
    struct stat status
    {
    };
    if (native.isEmpty() || ::stat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > maxBytes) {
        ::close(descriptor);
        return {};
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return {};
    }
    return file;
}

} // namespace DiagArchive
