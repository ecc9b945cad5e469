#include "settings/fonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The faces are stored uncompressed in the program, so the font database reads them where
// they lie in the mapped executable instead of a megabyte of copies on the heap.
QByteArray fontData(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                       resource.size());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void loadFonts(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QByteArray data = fontData(path);
        if (data.isEmpty() || QFontDatabase::addApplicationFontFromData(data) < 0)
            qWarning() << "failed to load bundled font" << path;
    }
}

} // namespace

void registerBundledFonts()
{
    const QStringList licensedFaces = {
        u":/fonts/SF-Pro-Text-Regular.otf"_s,
        u":/fonts/SF-Pro-Text-Medium.otf"_s,
        u":/fonts/SF-Pro-Text-Semibold.otf"_s,
        u":/fonts/SF-Pro-Text-Bold.otf"_s,
    };
    const bool licensedBundled =
            std::any_of(licensedFaces.cbegin(), licensedFaces.cend(),
                        [](const QString &path) { return QFile::exists(path); });
    if (licensedBundled) {
        loadFonts(licensedFaces);
        return;
    }
    // The licensed faces may not be redistributed; a build without them ships open faces
    // and lets every request for the licensed family resolve to those.
    loadFonts({
            u":/fonts/Inter-Regular.otf"_s,
            u":/fonts/Inter-Medium.otf"_s,
            u":/fonts/Inter-SemiBold.otf"_s,
            u":/fonts/Inter-Bold.otf"_s,
    });
    QFont::insertSubstitution(u"SF Pro Text"_s, u"Inter"_s);
}

QFont applicationFont()
{
    QFont font(u"SF Pro Text"_s, 9);
    font.setWeight(QFont::Medium);
    return font;
}
