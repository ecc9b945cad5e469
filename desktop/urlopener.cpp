#include "desktop/urlopener.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStringList>

using namespace Qt::StringLiterals;

UrlOpener::UrlOpener(QObject *parent)
    : QObject(parent)
    , m_platform(systemPlatform())
{
}

UrlOpener::Platform UrlOpener::systemPlatform()
{
    return { [](const QUrl &url) { return QDesktopServices::openUrl(url); }, u"/proc/version"_s };
}

bool UrlOpener::open(const QString &url)
{
    const QUrl address(url, QUrl::TolerantMode);
    if (!isWebAddress(address))
        return false;
    if (m_platform.openWithDesktop && m_platform.openWithDesktop(address))
        return true;
    if (!isWsl())
        return false;
    // Fully encoded, the address carries no spaces or double quotes that the Windows
    // command line would split or quote on its way to cmd.exe or PowerShell.
    return openFromWsl(address.toString(QUrl::FullyEncoded));
}

bool UrlOpener::isWebAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == "http"_L1 || scheme == "https"_L1;
}

bool UrlOpener::isWslVersionText(const QString &versionText)
{
    return versionText.contains("microsoft"_L1, Qt::CaseInsensitive);
}

QString UrlOpener::escapedForCmd(const QString &address)
{
    static const QString metacharacters = u"^&|<>()%!\""_s;
    QString escaped;
    escaped.reserve(address.size() * 2);
    for (const QChar c : address) {
        if (metacharacters.contains(c))
            escaped += u'^';
        escaped += c;
    }
    return escaped;
}

QString UrlOpener::quotedForPowerShell(const QString &address)
{
    // PowerShell takes the typographic single quotes for quotes as well.
    static const QString singleQuotes = u"'\u2018\u2019\u201A\u201B"_s;
    QString quoted = u"'"_s;
    for (const QChar c : address) {
        quoted += c;
        if (singleQuotes.contains(c))
            quoted += c;
    }
    return quoted + u'\'';
}

bool UrlOpener::isWsl() const
{
    QFile version(m_platform.versionFile);
    if (!version.open(QIODevice::ReadOnly))
        return false;
    return isWslVersionText(QString::fromUtf8(version.readAll()));
}

bool UrlOpener::openFromWsl(const QString &address)
{
    // Only whether a program starts counts: its exit status is never read, so a cmd.exe
    // that starts but cannot open the address does not lead on to PowerShell.
    QProcess process;
    process.setProgram(u"cmd.exe"_s);
    process.setArguments({ u"/c"_s, u"start"_s, escapedForCmd(address) });
    if (process.startDetached())
        return true;
    process.setProgram(u"powershell.exe"_s);
    process.setArguments({ u"-Command"_s, u"Start-Process"_s, quotedForPowerShell(address) });
    return process.startDetached();
}
