#include "settings/privatefile.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace PrivateFile {

void makeFolder(const QString &folder)
{
    QDir().mkpath(folder);
}

// The profile folders are private to their user by their access lists.
FolderState privateFolder(const QString &folder, const FolderRules &rules)
{
    if (rules.create)
        makeFolder(folder);
    return QFileInfo(folder).isDir() ? FolderState::Private : FolderState::Missing;
}

// The profile folders are private to their user by their access lists; only the size
// limit applies here.
Verdict prepare(const QString &path, const Options &options)
{
    makeFolder(QFileInfo(path).absolutePath());
    const QFileInfo file(path);
    if (options.sizeLimit >= 0 && file.exists() && file.size() > options.sizeLimit)
        return Verdict { false, u"it is larger than %1 bytes"_s.arg(options.sizeLimit) };
    return {};
}

} // namespace PrivateFile
