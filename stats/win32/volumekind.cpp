/*
 * Classifies a Windows path as remote by UNC prefix or mapped drive type.
 */
#include "stats/win32/volumekind.h"

#include <windows.h>

namespace win32 {

bool isRemoteFolder(const std::wstring &folder)
{
    if (folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
        (folder[1] == L'\\' || folder[1] == L'/'))
        return true;
    if (folder.size() < 2 || folder[1] != L':')
        return false;
    const std::wstring root = folder.substr(0, 2) + L"\\";
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

} // namespace win32
