#include "app/win32/commandline.h"

#include <windows.h>

#include <shellapi.h>

namespace win32 {
namespace {

std::string inSystemCodePage(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string converted(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, converted.data(), size, nullptr, nullptr);
    converted.resize(static_cast<size_t>(size) - 1); // the terminator was counted
    return converted;
}

} // namespace

std::vector<std::string> argumentsInSystemCodePage(const wchar_t *commandLine)
{
    // The application object needs a program name first: an empty line gives this
    // program's path, and a line that cannot be split gives an empty name.
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine ? commandLine : L"", &count);
    if (!split)
        return { std::string() };
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(inSystemCodePage(split[i]));
    LocalFree(split);
    return arguments;
}

ArgumentVector::ArgumentVector(const wchar_t *commandLine)
    : m_arguments(argumentsInSystemCodePage(commandLine))
{
    m_pointers.reserve(m_arguments.size() + 1);
    for (std::string &argument : m_arguments)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
}

} // namespace win32
