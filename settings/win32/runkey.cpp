/*
 * Reads, writes and deletes named values under the current user's Run key. Each call opens the key
 * through RunKey with just the access it needs and closes it on return; only write creates the key
 * when it is absent.
 */
#include "settings/win32/runkey.h"

#include <windows.h>

namespace win32::runkey {
namespace {

constexpr const wchar_t *runKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Fail for reading and removal, so looking never creates the key; Create only for writing.
enum class Missing { Fail, Create };

// Closes the key when it goes out of scope, so no early return leaks it.
class RunKey
{
public:
    RunKey(REGSAM access, Missing missing)
    {
        const LONG result = missing == Missing::Create
                ? RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, access, nullptr,
                                  &m_key, nullptr)
                : RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, access, &m_key);
        if (result != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RunKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle twice.
    RunKey(const RunKey &) = delete;
    RunKey &operator=(const RunKey &) = delete;

    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

} // namespace

bool contains(const std::wstring &valueName)
{
    const RunKey key(KEY_QUERY_VALUE, Missing::Fail);
    if (!key.handle())
        return false;
    // Null buffers ask only whether the value exists.
    return RegQueryValueExW(key.handle(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS;
}

std::optional<std::wstring> read(const std::wstring &valueName)
{
    const RunKey key(KEY_QUERY_VALUE, Missing::Fail);
    if (!key.handle())
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.handle(), valueName.c_str(), nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // Room for a terminator the stored data may lack.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    // For a stored "ab" with its terminator, size is 6 bytes: the buffer gets 3 + 1 characters,
    // offered as 8 bytes; the read reports 6, the resize keeps 3 characters and the loop drops the
    // trailing terminator, leaving "ab".
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    // If the value grew since the first query, this read fails and the result is nullopt.
    if (RegQueryValueExW(key.handle(), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE *>(text.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

bool write(const std::wstring &valueName, const std::wstring &command)
{
    const RunKey key(KEY_SET_VALUE, Missing::Create);
    if (!key.handle())
        return false;
    // A string value's size counts its terminator.
    const auto size = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.handle(), valueName.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE *>(command.c_str()), size) == ERROR_SUCCESS;
}

bool remove(const std::wstring &valueName)
{
    const RunKey key(KEY_SET_VALUE, Missing::Fail);
    if (!key.handle())
        return true; // without the key there is no value either
    const LONG result = RegDeleteValueW(key.handle(), valueName.c_str());
    // A value already gone counts as removed.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::wstring minimizedStartCommand(const std::wstring &programPath)
{
    // Quoting keeps a path with spaces as one program name, so the flag reaches the program as its
    // own argument.
    return L"\"" + programPath + L"\" --minimized";
}

} // namespace win32::runkey
