/*
 * Keeps the autostart entry as one named value in the current user's run key; win32::runkey reads
 * and writes it and builds the minimised start command from the program path, converted to native
 * separators.
 */
#include "settings/autostart.h"

#include "settings/win32/runkey.h"

#include <QDir>

namespace Autostart {
namespace {

const std::wstring valueName = L"ToviVPN";

} // namespace

bool isRegistered()
{
    return win32::runkey::contains(valueName);
}

void registerProgram(const QString &programPath)
{
    const std::wstring nativePath = QDir::toNativeSeparators(programPath).toStdWString();
    win32::runkey::write(valueName, win32::runkey::minimizedStartCommand(nativePath));
}

void unregister()
{
    win32::runkey::remove(valueName);
}

} // namespace Autostart
