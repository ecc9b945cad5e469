#pragma once

// Files, folders and processes for the Win32 tests.

#include <optional>
#include <string>
#include <vector>

namespace support {

// Set in a started copy of a test program: the file its arguments are reported to.
constexpr const wchar_t *reportVariable = L"TOVIVPN_TEST_REPORT";

std::wstring ownExecutablePath();
std::wstring folderOf(const std::wstring &path);

// This run's folder under the temporary folder; its name holds blanks.
std::wstring testsFolder();
// A new empty folder inside it.
std::wstring freshFolder(const std::wstring &name);
void removeFolder(const std::wstring &folder);

bool copyFile(const std::wstring &from, const std::wstring &to);
bool fileExists(const std::wstring &path);

// Writes one argument per line, all at once, so a waiting reader never sees half of it.
bool writeReport(const std::wstring &path, const std::vector<std::string> &arguments);
// Waits until the report exists or the time is up.
std::optional<std::vector<std::string>> waitForReport(const std::wstring &path, int milliseconds);

// Starts the command with the report variable naming `reportPath`, waits for its end and
// gives its exit code, or nothing when it could not be started or did not end in time.
std::optional<unsigned long> runWithReport(const std::wstring &commandLine,
                                           const std::wstring &reportPath, int milliseconds);

// Sets or clears a variable of this process's environment while it lives.
class ScopedVariable
{
public:
    ScopedVariable(const wchar_t *name, const std::wstring &value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const wchar_t *m_name;
};

} // namespace support
