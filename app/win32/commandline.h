#pragma once

#include <string>
#include <vector>

namespace win32 {

// Splits a wide command line the way the C runtime does (quotes group blanks, backslashes
// escape a quote only in front of one) and converts each argument to the system code page.
// Characters that code page cannot hold become question marks, as in the runtime's argv.
// There is always at least one argument, the program, as the application object needs.
std::vector<std::string> argumentsInSystemCodePage(const wchar_t *commandLine);

// The arguments as a conventional argument vector, ended by a null pointer, that stays
// valid as long as this object lives.
class ArgumentVector
{
public:
    explicit ArgumentVector(const wchar_t *commandLine);
    ArgumentVector(const ArgumentVector &) = delete;
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    int count() const { return static_cast<int>(m_arguments.size()); }
    char **values() { return m_pointers.data(); }

private:
    std::vector<std::string> m_arguments;
    std::vector<char *> m_pointers;
};

} // namespace win32
