#include "desktop/win32/processstart.h"
#include "tests/win32/check.h"
#include "tests/win32/support.h"

#include <fstream>

using Arguments = std::vector<std::string>;

// A copy of this test program stands in for the daemon in an installation folder with
// blanks; it reports the arguments it was started with.
WIN32_TEST(startsDetachedProgramFromFolderWithBlanks)
{
    const std::wstring folder = support::freshFolder(L"Program Files");
    const std::wstring daemon = folder + L"\\tovivpn-daemon.exe";
    REQUIRE(support::copyFile(support::ownExecutablePath(), daemon));
    const std::wstring report = folder + L"\\arguments.txt";

    {
        const support::ScopedVariable reportTo(support::reportVariable, report);
        CHECK(win32::startProcess(L"\"" + daemon + L"\" --foreground",
                                  win32::createNoWindow | win32::detachedProcess));
    }

    const auto arguments = support::waitForReport(report, 20000);
    REQUIRE(arguments.has_value());
    CHECK_EQUAL(*arguments, (Arguments { check::utf8(daemon), "--foreground" }));
    support::removeFolder(folder);
}

// The interpreter form that starts scripts: the quoted path after "cmd.exe /c" holds blanks.
WIN32_TEST(startsScriptThroughInterpreterFromFolderWithBlanks)
{
    const std::wstring folder = support::freshFolder(L"Temp Folder");
    const std::wstring script = folder + L"\\started check.cmd";
    {
        std::ofstream file(script.c_str(), std::ios::binary);
        // Renamed once written, so the waiting test never reads a half-written file.
        file << "@echo off\r\n"
                "echo started> \"%~dp0started.part\"\r\n"
                "ren \"%~dp0started.part\" started.txt\r\n";
    }

    CHECK(win32::startProcess(L"cmd.exe /c \"" + script + L"\"", win32::createNoWindow));

    const auto written = support::waitForReport(folder + L"\\started.txt", 20000);
    REQUIRE(written.has_value());
    REQUIRE(written->size() == 1);
    CHECK_EQUAL(written->front().substr(0, 7), std::string("started"));
    support::removeFolder(folder);
}

WIN32_TEST(missingProgramIsReportedAsFailure)
{
    const std::wstring folder = support::freshFolder(L"Empty Folder");
    CHECK(!win32::startProcess(L"\"" + folder + L"\\tovivpn-daemon.exe\" --foreground",
                               win32::createNoWindow | win32::detachedProcess));
    support::removeFolder(folder);
}
