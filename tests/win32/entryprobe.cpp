// Stands in for the program behind the Windows entry shim: reports the argument vector it
// receives and answers with the argument count as exit code.

#include "app/startup.h"
#include "tests/win32/support.h"

#include <windows.h>

int runApplication(int argc, char *argv[])
{
    std::vector<std::string> arguments(argv, argv + argc);
    if (argv[argc] != nullptr)
        arguments.push_back("(vector not ended by a null pointer)");
    wchar_t reportPath[MAX_PATH + 1] = {};
    if (!GetEnvironmentVariableW(support::reportVariable, reportPath, MAX_PATH + 1) ||
        !support::writeReport(reportPath, arguments))
        return -1;
    return argc;
}
