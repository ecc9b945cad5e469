/*
 * Keeps the list of registered cases, runs them one after another, counts failures per case and
 * turns values into text for failure messages. Registrations append to the list during static
 * initialisation. runAll walks that list and resets a shared failure counter before each case;
 * fail() increments it, so a case fails if any check inside it reported. Output is flushed after
 * every line, so what was printed is not lost if a case crashes the process.
 */
#include "tests/win32/check.h"

#include <windows.h>

#include <cstdio>

namespace check {
namespace {

struct Case
{
    const char *name;
    TestFunction function;
};

std::vector<Case> &cases()
{
    // A function-local static is built on first use, so registration objects in other files find
    // it ready whatever order those files are initialised in.
    static std::vector<Case> registered;
    return registered;
}

int failuresInCase = 0;

} // namespace

Registration::Registration(const char *name, TestFunction function)
{
    cases().push_back({ name, function });
}

void fail(const char *file, int line, const std::string &message)
{
    ++failuresInCase;
    std::printf("  %s:%d: %s\n", file, line, message.c_str());
    std::fflush(stdout);
}

int runAll()
{
    int passed = 0;
    int failed = 0;
    for (const Case &testCase : cases()) {
        failuresInCase = 0;
        std::printf("%s\n", testCase.name);
        std::fflush(stdout);
        testCase.function();
        if (failuresInCase) {
            std::printf("FAIL %s\n", testCase.name);
            ++failed;
        } else {
            ++passed;
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed;
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    // The first call only measures: with no buffer it returns the byte count, for example 2 for
    // L"é". The second call fills a string of exactly that size.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                        size, nullptr, nullptr);
    return converted;
}

std::string shown(const std::string &value)
{
    std::string text = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and every byte from 0x7f up are written as \x escapes, including each byte
        // of a UTF-8 sequence. A tab shows as \x09, and é as \xc3\xa9.
        if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string shown(const std::wstring &value)
{
    return "L\"" + utf8(value) + "\"";
}

std::string shown(const char *value)
{
    return value ? shown(std::string(value)) : std::string("null");
}

std::string shown(const wchar_t *value)
{
    return value ? shown(std::wstring(value)) : std::string("null");
}

std::string shown(bool value)
{
    return value ? "true" : "false";
}

std::string shown(long long value)
{
    return std::to_string(value);
}

std::string shown(unsigned long long value)
{
    return std::to_string(value);
}

} // namespace check
