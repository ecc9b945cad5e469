/*
 * Checks that win32::argumentsInSystemCodePage splits a wide command line by the quote, blank and
 * backslash rules and converts each argument to the system code page. It also checks that
 * win32::ArgumentVector gives the same arguments as a null-ended array. The entry test copies a
 * probe program into a folder with blanks, runs it through support::runWithReport and reads back
 * the arguments it wrote. Every expected byte assumes code page 1252, which is checked first.
 */
#include "app/win32/commandline.h"
#include "tests/win32/check.h"
#include "tests/win32/support.h"

#include <windows.h>

using Arguments = std::vector<std::string>;

// The expected texts below are in the Western code page, which the test command selects.
WIN32_TEST(systemCodePageIsWestern)
{
    // In code page 1252, é is the byte 0xE9 that the expected texts spell; under any other code
    // page the table rows would not match.
    CHECK_EQUAL(GetACP(), 1252u);
}

WIN32_TEST(splitsQuotesBlanksAndBackslashes)
{
    struct Row
    {
        const wchar_t *commandLine;
        Arguments expected;
    };
    // The rows trace the rules: 2n backslashes before a quote give n backslashes and toggle
    // quoting, 2n+1 give n plus a literal quote, and other backslashes stay as they are. So x\\\"y
    // becomes x\"y, and "C:\dir\\" becomes C:\dir\. A tab separates like a blank, "" is an empty
    // argument, a quote never closed runs to the end, and characters the code page lacks become
    // '?'.
    const Row rows[] = {
        { LR"("C:\Program Files\ToviVPN\tovivpn.exe" --minimized)",
          { R"(C:\Program Files\ToviVPN\tovivpn.exe)", "--minimized" } },
        { LR"(tovivpn.exe   "two words"  plain	--after-update  )",
          { "tovivpn.exe", "two words", "plain", "--after-update" } },
        { LR"(tovivpn.exe "say \"hi\"" a\\b "C:\dir\\" x\\\"y)",
          { "tovivpn.exe", R"(say "hi")", R"(a\\b)", R"(C:\dir\)", R"(x\"y)" } },
        { LR"(tovivpn.exe "" --minimized)", { "tovivpn.exe", "", "--minimized" } },
        { LR"(tovivpn.exe half" quoted"word "open to the end)",
          { "tovivpn.exe", "half quotedword", "open to the end" } },
        { L"tovivpn.exe caf\u00e9 \u0434\u0430", { "tovivpn.exe", "caf\xe9", "??" } },
    };
    for (const Row &row : rows)
        CHECK_EQUAL(win32::argumentsInSystemCodePage(row.commandLine), row.expected);
}

WIN32_TEST(emptyCommandLineStillNamesTheProgram)
{
    // Both an empty string and nullptr must give exactly one non-empty argument, so element 0
    // exists even for these inputs.
    const Arguments arguments = win32::argumentsInSystemCodePage(L"");
    REQUIRE(arguments.size() == 1);
    CHECK(!arguments.front().empty());
    CHECK_EQUAL(win32::argumentsInSystemCodePage(nullptr).size(), size_t(1));
}

WIN32_TEST(argumentVectorIsEndedByNull)
{
    win32::ArgumentVector vector(LR"("C:\Program Files\ToviVPN\tovivpn.exe" --minimized)");
    REQUIRE(vector.count() == 2);
    CHECK_EQUAL(std::string(vector.values()[0]),
                std::string(R"(C:\Program Files\ToviVPN\tovivpn.exe)"));
    CHECK_EQUAL(std::string(vector.values()[1]), std::string("--minimized"));
    // values() holds count() pointers followed by a nullptr, the argv shape a C-style main
    // expects.
    CHECK(vector.values()[2] == nullptr);
}

// The real GUI entry point, started from a folder with blanks, hands the program the vector.
WIN32_TEST(guiEntryPassesTheArgumentVector)
{
    const std::wstring folder = support::freshFolder(L"entry probe");
    // The blank in the copy's name makes the probe's own path, its first argument, come back whole
    // only if it is quoted and split correctly.
    const std::wstring probe = folder + L"\\ToviVPN UI.exe";
    REQUIRE(support::copyFile(
            support::folderOf(support::ownExecutablePath()) + L"\\tovivpn-entry-probe.exe", probe));
    const std::wstring report = folder + L"\\arguments.txt";

    // The é goes in as a wide character and must be reported as the 1252 byte 0xE9.
    const auto exitCode = support::runWithReport(
            L"\"" + probe + L"\" --minimized \"two words\" caf\u00e9", report, 20000);

    REQUIRE(exitCode.has_value());
    CHECK_EQUAL(*exitCode, 4ul);
    // A wait of 0 is enough: runWithReport returned only after the probe ended, and writeReport
    // writes the file all at once.
    const auto arguments = support::waitForReport(report, 0);
    REQUIRE(arguments.has_value());
    CHECK_EQUAL(*arguments,
                (Arguments { check::utf8(probe), "--minimized", "two words", "caf\xe9" }));
    support::removeFolder(folder);
}
