#include "app/win32/commandline.h"
#include "tests/win32/check.h"
#include "tests/win32/support.h"

#include <windows.h>

// A copy of this program started by a test only reports the arguments it was given.
static int reportArguments(const std::wstring &reportPath)
{
    const auto arguments = win32::argumentsInSystemCodePage(GetCommandLineW());
    return support::writeReport(reportPath, arguments) ? 0 : 1;
}

int main()
{
    wchar_t reportPath[MAX_PATH + 1] = {};
    if (GetEnvironmentVariableW(support::reportVariable, reportPath, MAX_PATH + 1))
        return reportArguments(reportPath);
    const int failed = check::runAll();
    support::removeFolder(support::testsFolder());
    return failed == 0 ? 0 : 1;
}
