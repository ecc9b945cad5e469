#include "settings/privatefile.h"

#include <QDir>
#include <QFileInfo>

namespace PrivateFile {

// The profile folders are private to their user by their access lists; only the size
// limit applies here.
Verdict prepare(const QString &path, const Options &options)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QFileInfo file(path);
    if (options.sizeLimit >= 0 && file.exists() && file.size() > options.sizeLimit)
        return Verdict { false,
                         QStringLiteral("it is larger than %1 bytes").arg(options.sizeLimit) };
    return {};
}

} // namespace PrivateFile
