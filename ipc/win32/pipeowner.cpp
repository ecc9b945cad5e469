/*
 * Decides whether a named pipe's owner may be trusted. pipeOwner reads the owner SID from the
 * handle's security descriptor; trustedOwner accepts LocalSystem, Administrators or the user SID
 * that processUserSid finds in this process's token; sidText turns the owner into text for the
 * log.
 */
#include "pipeowner.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace win32 {
namespace {

std::wstring sidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return {};
    std::wstring result(text);
    LocalFree(text);
    return result;
}

} // namespace

std::vector<unsigned char> processUserSid(void *processHandle)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(static_cast<HANDLE>(processHandle), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // The first call, with no buffer, only asks for the size TokenUser needs; a size of zero
    // counts as failure on the next lines.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read)
        return {};
    // The SID lies inside the local buffer, so GetLengthSid of its bytes are copied out before the
    // buffer goes away.
    const PSID sid = reinterpret_cast<const TOKEN_USER *>(buffer.data())->User.Sid;
    const BYTE *first = static_cast<const BYTE *>(sid);
    return std::vector<unsigned char>(first, first + GetLengthSid(sid));
}

std::vector<unsigned char> currentUserSid()
{
    return processUserSid(GetCurrentProcess());
}

bool trustedOwner(void *ownerSid)
{
    const PSID owner = static_cast<PSID>(ownerSid);
    if (!owner || !IsValidSid(owner))
        return false;
    if (IsWellKnownSid(owner, WinLocalSystemSid) ||
        IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
        return true;
    std::vector<unsigned char> user = currentUserSid();
    // A current user that cannot be read never matches, so the owner is then untrusted.
    return !user.empty() && EqualSid(owner, user.data());
}

PipeOwner pipeOwner(void *pipeHandle)
{
    // -1 is also the pseudo-handle of this very process, whose owner is us: only a
    // real pipe handle may be judged.
    if (!pipeHandle || pipeHandle == INVALID_HANDLE_VALUE ||
        GetFileType(static_cast<HANDLE>(pipeHandle)) != FILE_TYPE_PIPE)
        return {};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(static_cast<HANDLE>(pipeHandle), SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return {};
    // owner points into descriptor, so both the trust check and the text must be taken before
    // LocalFree releases it.
    PipeOwner result;
    result.trusted = trustedOwner(owner);
    result.sid = sidText(owner);
    LocalFree(descriptor);
    return result;
}

} // namespace win32
