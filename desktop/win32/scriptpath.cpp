/*
 * Turns a wide path into bytes a command script can hold. A pure ASCII path is narrowed unit by
 * unit. Otherwise the short form is tried, and the OEM code page conversion comes last. Each
 * helper returns an empty result on failure, which pathForCommandScript takes as a signal to try
 * the next form.
 */
#include "desktop/win32/scriptpath.h"

#include <windows.h>

#include <algorithm>

namespace win32 {

namespace {

bool isAscii(const std::wstring &text)
{
    // Every code unit below 0x80 has the same value as its byte, which is what lets asciiBytes
    // narrow by a plain cast.
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

std::string asciiBytes(const std::wstring &text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text)
        bytes.push_back(static_cast<char>(c));
    return bytes;
}

std::string inOemCodePage(const std::wstring &text)
{
    const int length = static_cast<int>(text.size());
    // The first call, with no buffer, learns the byte count. The second fills a string of exactly
    // that size. The length is passed explicitly, so no terminator is written.
    const int size =
            WideCharToMultiByte(CP_OEMCP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring shortForm(const std::wstring &path)
{
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring shortPath(size, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), shortPath.data(), size);
    if (written == 0 || written >= size)
        return {};
    shortPath.resize(written);
    return shortPath;
}

} // namespace

std::string pathForCommandScript(const std::wstring &path)
{
    if (isAscii(path))
        return asciiBytes(path);
    const std::wstring shortPath = shortForm(path);
    if (!shortPath.empty() && isAscii(shortPath))
        return asciiBytes(shortPath);
    return inOemCodePage(path);
}

} // namespace win32
