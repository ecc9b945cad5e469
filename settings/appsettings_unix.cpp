#include "settings/appsettings.h"

#include "settings/privatefile.h"

using namespace Qt::StringLiterals;

namespace {

const QString organisation = u"Tovi"_s;
const QString application = u"ToviVPN"_s;
const QString pathProbeExtension = u"tovivpn-path"_s;

// Where the native store of this organisation and application lives, found without
// reading it (a QSettings reads its files as soon as it is made): a format that reads
// nothing, under an extension no file has, names the same folder.
QString storePath()
{
    static const QSettings::Format probe = QSettings::registerFormat(
            pathProbeExtension, [](QIODevice &, QSettings::SettingsMap &) { return true; },
            [](QIODevice &, const QSettings::SettingsMap &) { return true; });
    const QString probed =
            QSettings(probe, QSettings::UserScope, organisation, application).fileName();
    return probed.chopped(pathProbeExtension.size()) + u"conf"_s;
}

} // namespace

// The native store here is an INI file. It is opened by its path, once it is known to be
// the user's own plain file of a sane size: a link into another user's files would have
// that user's file replaced at the first write, and a huge file read whole at every start.
std::unique_ptr<QSettings> AppSettings::openStore()
{
    const QString path = storePath();
    const PrivateFile::Verdict verdict = PrivateFile::prepare(path, { maxStoreBytes, {} });
    if (!verdict.usable) {
        qWarning("AppSettings: not using the settings file \"%ls\": %ls; choices last until "
                 "the program ends",
                 qUtf16Printable(path), qUtf16Printable(verdict.reason));
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}
