#include "stats/win32/volumekind.h"
#include "tests/win32/check.h"

#include <windows.h>

// A UNC path is another machine's folder whatever its spelling; a drive letter counts as
// remote only when Windows maps it to a share.
WIN32_TEST(uncPathsAreRemote)
{
    CHECK(win32::isRemoteFolder(L"\\\\fileserver\\profiles\\user\\AppData\\Roaming"));
    CHECK(win32::isRemoteFolder(L"//fileserver/profiles/user"));
}

WIN32_TEST(localFoldersAreNot)
{
    wchar_t temp[MAX_PATH + 1] = {};
    REQUIRE(GetTempPathW(MAX_PATH + 1, temp) > 0);
    CHECK(!win32::isRemoteFolder(temp));
    CHECK(!win32::isRemoteFolder(L"relative\\folder"));
    CHECK(!win32::isRemoteFolder(L""));
    CHECK(!win32::isRemoteFolder(L"\\"));
}
