/*
 * Checks win32::trustedOwner, which accepts LocalSystem, Administrators and the current user and
 * refuses the other owners tried here. It also checks win32::pipeOwner, which reads the owner of
 * the object behind a pipe client handle and reports its SID text and the trusted verdict.
 * currentUserSidText takes the expected SID from the process token. OwnedPipe builds a named pipe
 * whose descriptor names a chosen owner and connects a client to it. judged turns SID text into a
 * SID for trustedOwner.
 */
#include "ipc/win32/pipeowner.h"
#include "tests/win32/check.h"

#include <windows.h>

#include <sddl.h>

#include <string>

namespace {

// Returns an empty string when the token cannot be opened or queried, or the SID cannot be
// converted; callers REQUIRE it to be non-empty.
std::wstring currentUserSidText()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    // A SID takes at most 68 bytes, so 256 bytes hold TOKEN_USER with its SID; if it did not fit,
    // GetTokenInformation would fail and the text would stay empty.
    BYTE buffer[256] = {};
    DWORD size = 0;
    std::wstring text;
    LPWSTR converted = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &converted)) {
        text = converted;
        // The string was allocated by ConvertSidToStringSidW for LocalFree, so it is copied into
        // text before being freed.
        LocalFree(converted);
    }
    CloseHandle(token);
    return text;
}

// A pipe server of this process whose object names `ownerSddl` as its owner ("O:SY"),
// and a client handle connected to it, as the program's socket would be.
class OwnedPipe
{
public:
    explicit OwnedPipe(const std::wstring &ownerSddl)
    {
        // The process id plus the counter keeps names distinct across processes and pipes; with
        // one instance allowed, creating a second pipe under a reused name would fail.
        const std::wstring name = L"\\\\.\\pipe\\tovivpn-owner-test-" +
                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_serial);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The owner part comes from the caller, e.g. O:S-1-5-32-545. The DACL grants Everyone (WD)
        // all access, so whatever the owner is, the client open below passes the access check.
        const std::wstring sddl = ownerSddl + L"D:(A;;GA;;;WD)";
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
            return;
        // The object takes its own copy of the descriptor when it is created, which is why the
        // descriptor can be freed right after.
        SECURITY_ATTRIBUTES attributes = { sizeof(attributes), descriptor, FALSE };
        m_server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                    0, &attributes);
        LocalFree(descriptor);
        // On any failure both handles stay invalid, so isOpen reports false; the other-owner test
        // relies on that to skip.
        if (m_server == INVALID_HANDLE_VALUE)
            return;
        // Opening the single waiting instance connects it at once, with no ConnectNamedPipe call.
        m_client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }
    ~OwnedPipe()
    {
        if (m_client != INVALID_HANDLE_VALUE)
            CloseHandle(m_client);
        if (m_server != INVALID_HANDLE_VALUE)
            CloseHandle(m_server);
    }
    OwnedPipe(const OwnedPipe &) = delete;
    OwnedPipe &operator=(const OwnedPipe &) = delete;

    bool isOpen() const { return m_client != INVALID_HANDLE_VALUE; }
    HANDLE client() const { return m_client; }

private:
    // Shared by all instances and incremented before use, so the first name ends in -1.
    static inline int s_serial = 0;
    HANDLE m_server = INVALID_HANDLE_VALUE;
    HANDLE m_client = INVALID_HANDLE_VALUE;
};

// Text that does not parse as a SID counts as refused; the SID is freed before the verdict is
// returned.
bool judged(const wchar_t *sddlSid)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(sddlSid, &sid))
        return false;
    const bool trusted = win32::trustedOwner(sid);
    LocalFree(sid);
    return trusted;
}

} // namespace

WIN32_TEST(systemAdministratorsAndOurselvesAreTrustedOwners)
{
    const std::wstring user = currentUserSidText();
    REQUIRE(!user.empty());
    CHECK(judged(L"S-1-5-18")); // LocalSystem
    CHECK(judged(L"S-1-5-32-544")); // Administrators
    CHECK(judged(user.c_str()));
}

WIN32_TEST(anyOtherOwnerIsRefused)
{
    CHECK(!judged(L"S-1-1-0")); // Everyone
    CHECK(!judged(L"S-1-5-32-545")); // Users
    CHECK(!judged(L"S-1-5-19")); // LocalService
    // A well-formed account SID that is not the current user, so only an exact match with the user
    // may count.
    CHECK(!judged(L"S-1-5-21-1111111111-2222222222-3333333333-1001")); // another account
    // A null SID must come back refused.
    CHECK(!win32::trustedOwner(nullptr));
}

WIN32_TEST(ownPipeIsTrustedThroughItsClientHandle)
{
    const std::wstring user = currentUserSidText();
    // Naming the current user as owner needs no privilege, so unlike the other-owner case this
    // pipe must open.
    OwnedPipe pipe(L"O:" + user);
    REQUIRE(pipe.isOpen());
    const win32::PipeOwner owner = win32::pipeOwner(pipe.client());
    CHECK(owner.trusted);
    // The SID must come back in the same text form that ConvertSidToStringSidW gives.
    CHECK_EQUAL(owner.sid, user);
}

// Creating an object for another owner needs a privilege a test may not hold; where it is
// refused, the case has nothing to check.
WIN32_TEST(pipeOfAnotherOwnerIsRefusedAndNamed)
{
    OwnedPipe pipe(L"O:S-1-5-32-545");
    if (!pipe.isOpen())
        return;
    const win32::PipeOwner owner = win32::pipeOwner(pipe.client());
    CHECK(!owner.trusted);
    CHECK_EQUAL(owner.sid, std::wstring(L"S-1-5-32-545"));
}

// The invalid handle value is also the pseudo-handle of this process, owned by us.
WIN32_TEST(handlesOtherThanAPipeAreRefused)
{
    // A null handle and the thread pseudo-handle (-2) join the two -1 values; each must give
    // trusted false and an empty SID.
    for (HANDLE handle :
         { INVALID_HANDLE_VALUE, HANDLE(nullptr), GetCurrentProcess(), GetCurrentThread() }) {
        const win32::PipeOwner owner = win32::pipeOwner(handle);
        CHECK(!owner.trusted);
        CHECK(owner.sid.empty());
    }
}
