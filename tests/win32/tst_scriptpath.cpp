/*
 * Checks win32::pathForCommandScript, which turns a wide path into bytes a command script can
 * hold. ASCII paths stay unchanged, an existing path with other characters becomes its ASCII short
 * form, and a missing one falls back to the OEM code page. The helpers test for ASCII, encode text
 * in the OEM code page for the expected value, and expand a short path back to its long form for
 * comparison with the created file.
 */
#include "desktop/win32/scriptpath.h"
#include "tests/win32/check.h"
#include "tests/win32/support.h"

#include <windows.h>

#include <algorithm>
#include <fstream>

namespace {

bool isAscii(const std::string &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Sizes with a null buffer first, then converts; a failed sizing gives 0 and so an empty string.
std::string inOemCodePage(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_OEMCP, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size_t(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

std::wstring longForm(const std::string &shortPath)
{
    // Widening byte by byte is exact here only because the bytes were checked to be ASCII just
    // before.
    const std::wstring wide(shortPath.begin(), shortPath.end());
    wchar_t buffer[MAX_PATH + 1] = {};
    // Returns 0 on failure, which gives an empty string that cannot match the program path.
    const DWORD length = GetLongPathNameW(wide.c_str(), buffer, MAX_PATH + 1);
    return std::wstring(buffer, length);
}

} // namespace

WIN32_TEST(asciiPathIsKeptAsItIs)
{
    CHECK_EQUAL(win32::pathForCommandScript(L"C:\\Program Files\\ToviVPN\\tovivpn.exe"),
                std::string("C:\\Program Files\\ToviVPN\\tovivpn.exe"));
}

// A profile folder named in Cyrillic: UTF-8 bytes in the script would start nothing.
WIN32_TEST(pathBeyondAsciiUsesItsShortForm)
{
    const std::wstring folder =
            support::freshFolder(L"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432");
    const std::wstring program = folder + L"\\tovivpn.exe";
    // The file must exist on disk because short names are looked up there; its content does not
    // matter.
    std::ofstream(program.c_str()) << "stand-in";
    REQUIRE(support::fileExists(program));

    const std::string bytes = win32::pathForCommandScript(program);
    CHECK(isAscii(bytes));
    CHECK_EQUAL(longForm(bytes), program);
}

WIN32_TEST(missingPathBeyondAsciiFallsBackToTheOemCodePage)
{
    // A missing path has no short form to look up, so the OEM code page bytes are expected
    // instead.
    const std::wstring missing = L"C:\\\u041d\u0435\u0442\\tovivpn.exe";
    CHECK_EQUAL(win32::pathForCommandScript(missing), inOemCodePage(missing));
}
