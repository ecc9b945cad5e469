#include "settings/win32/runkey.h"
#include "tests/win32/check.h"

#include <windows.h>

namespace {

// Never the program's own value name: on a real Windows these tests must leave the
// user's start-at-sign-in entry alone.
const std::wstring testValue = L"ToviVPN test " + std::to_wstring(GetCurrentProcessId());
constexpr const wchar_t *runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

} // namespace

WIN32_TEST(startCommandQuotesTheProgramPath)
{
    CHECK_EQUAL(win32::runkey::minimizedStartCommand(L"C:\\Program Files\\ToviVPN\\tovivpn.exe"),
                std::wstring(L"\"C:\\Program Files\\ToviVPN\\tovivpn.exe\" --minimized"));
}

WIN32_TEST(valueIsWrittenReadBackAndRemoved)
{
    const std::wstring command = win32::runkey::minimizedStartCommand(
            L"C:\\Users\\\u0410\u043d\u043d\u0430\\Apps\\ToviVPN\\tovivpn.exe");
    CHECK(!win32::runkey::contains(testValue));
    CHECK(!win32::runkey::read(testValue).has_value());

    REQUIRE(win32::runkey::write(testValue, command));
    CHECK(win32::runkey::contains(testValue));
    CHECK(win32::runkey::read(testValue) == command);

    // Windows starts what it finds there: a string value whose size counts its terminator.
    DWORD type = 0;
    DWORD size = 0;
    CHECK_EQUAL(RegGetValueW(HKEY_CURRENT_USER, runKeyPath, testValue.c_str(), RRF_RT_ANY, &type,
                             nullptr, &size),
                long(ERROR_SUCCESS));
    CHECK_EQUAL(type, DWORD(REG_SZ));
    CHECK_EQUAL(size, DWORD((command.size() + 1) * sizeof(wchar_t)));

    CHECK(win32::runkey::remove(testValue));
    CHECK(!win32::runkey::contains(testValue));
    CHECK(!win32::runkey::read(testValue).has_value());
}

WIN32_TEST(writingAgainReplacesTheCommand)
{
    REQUIRE(win32::runkey::write(testValue, L"\"C:\\old\\tovivpn.exe\" --minimized"));
    REQUIRE(win32::runkey::write(testValue, L"\"D:\\new\\tovivpn.exe\" --minimized"));
    CHECK(win32::runkey::read(testValue) == std::wstring(L"\"D:\\new\\tovivpn.exe\" --minimized"));
    CHECK(win32::runkey::remove(testValue));
}

WIN32_TEST(removingAMissingValueSucceeds)
{
    CHECK(win32::runkey::remove(testValue));
    CHECK(!win32::runkey::contains(testValue));
}

// Whoever wrote the value, its presence means start at sign-in; only text can be read back.
WIN32_TEST(valueOfAnotherTypeCountsAsPresent)
{
    const DWORD number = 1;
    REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, runKeyPath, testValue.c_str(), REG_DWORD, &number,
                            sizeof number) == ERROR_SUCCESS);
    CHECK(win32::runkey::contains(testValue));
    CHECK(!win32::runkey::read(testValue).has_value());
    CHECK(win32::runkey::remove(testValue));
    CHECK(!win32::runkey::contains(testValue));
}

// A string stored without its terminator still reads back whole, without stray characters.
WIN32_TEST(unterminatedStringReadsBackWhole)
{
    const std::wstring command = L"\"C:\\ToviVPN\\tovivpn.exe\" --minimized";
    REQUIRE(RegSetKeyValueW(HKEY_CURRENT_USER, runKeyPath, testValue.c_str(), REG_SZ,
                            command.data(),
                            DWORD(command.size() * sizeof(wchar_t))) == ERROR_SUCCESS);
    CHECK(win32::runkey::read(testValue) == command);
    CHECK(win32::runkey::remove(testValue));
}
