#include "settings/autostart.h"

#include <QDir>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace Autostart {
namespace {

const QString runKey = uR"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run)"_s;
const QString valueName = u"ToviVPN"_s;

} // namespace

bool isRegistered()
{
    const QSettings run(runKey, QSettings::NativeFormat);
    return run.contains(valueName);
}

void registerProgram(const QString &programPath)
{
    QSettings run(runKey, QSettings::NativeFormat);
    run.setValue(valueName, u"\""_s + QDir::toNativeSeparators(programPath) + u"\" --minimized"_s);
    run.sync();
}

void unregister()
{
    QSettings run(runKey, QSettings::NativeFormat);
    run.remove(valueName);
    run.sync();
}

} // namespace Autostart
