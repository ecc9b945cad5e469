/*
 * Helpers for tests that start processes. Folders live under the temp directory, keyed by process
 * id, and a report file lets a child process hand back its argument list. runWithReport puts the
 * report path in the environment, starts the command and waits. The child writes the report with
 * writeReport, and the test reads it back with waitForReport once the file appears.
 */
#include "tests/win32/support.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace support {

std::wstring ownExecutablePath()
{
    // 32768 wide characters covers the longest extended-length path; the string is then cut to the
    // length the call returns.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::wstring folderOf(const std::wstring &path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::wstring testsFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW's result ends in a backslash. The process id keeps concurrent runs apart, and
    // main removes this folder when the run ends.
    return std::wstring(temp) + L"tovivpn tests " + std::to_wstring(GetCurrentProcessId());
}

std::wstring freshFolder(const std::wstring &name)
{
    CreateDirectoryW(testsFolder().c_str(), nullptr);
    const std::wstring folder = testsFolder() + L"\\" + name;
    // Leftovers from an earlier case with the same name are cleared, so each case starts with an
    // empty folder. Failures of CreateDirectoryW, such as for an existing folder, are ignored.
    removeFolder(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void removeFolder(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // Depth first: RemoveDirectoryW removes only empty folders, so the contents must go
            // before the folder itself.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeFolder(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

bool copyFile(const std::wstring &from, const std::wstring &to)
{
    return CopyFileW(from.c_str(), to.c_str(), FALSE);
}

bool fileExists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool writeReport(const std::wstring &path, const std::vector<std::string> &arguments)
{
    // The report is written under a .part name and renamed into place. waitForReport starts
    // reading as soon as the final name exists, so it never sees a half-written report.
    const std::wstring partial = path + L".part";
    {
        std::ofstream file(partial.c_str(), std::ios::binary | std::ios::trunc);
        for (const std::string &argument : arguments)
            file << argument << '\n';
        if (!file.flush())
            return false;
    }
    // Leaving the inner scope has already closed the file before it is renamed.
    return MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

namespace {

std::vector<std::string> readReport(const std::wstring &path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

} // namespace

std::optional<std::vector<std::string>> waitForReport(const std::wstring &path, int milliseconds)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    while (!fileExists(path)) {
        // The loop polls every 50 ms, so a 2000 ms limit gives about 40 checks; once the limit
        // passes it returns without reading.
        if (GetTickCount64() > deadline)
            return std::nullopt;
        Sleep(50);
    }
    return readReport(path);
}

std::optional<unsigned long> runWithReport(const std::wstring &commandLine,
                                           const std::wstring &reportPath, int milliseconds)
{
    // The variable is set in this process, and the child inherits it because no environment block
    // is passed. The variable is removed when the function returns.
    const ScopedVariable report(reportVariable, reportPath);
    // CreateProcessW may write into its command-line buffer, so it is given a copy.
    std::wstring writable = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    std::optional<unsigned long> exitCode;
    // A child still running at the limit is killed, and nullopt is returned, just as when the
    // process cannot be started.
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        exitCode = code;
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    return exitCode;
}

ScopedVariable::ScopedVariable(const wchar_t *name, const std::wstring &value)
    : m_name(name)
{
    SetEnvironmentVariableW(name, value.c_str());
}

ScopedVariable::~ScopedVariable()
{
    // Passing null deletes the variable rather than restoring any earlier value.
    SetEnvironmentVariableW(m_name, nullptr);
}

} // namespace support
