#pragma once

#include <string>
#include <vector>

namespace win32 {

struct PipeOwner
{
    bool trusted = false;
    std::wstring sid; // the owner as "S-1-5-18"; empty when it could not be read
};

// Who owns the pipe object behind a connected client handle, read before anything is
// sent on it. Trusted only when that is LocalSystem, the Administrators group or the
// user this process runs as: anyone else may have created the pipe first to catch
// what the program sends.
PipeOwner pipeOwner(void *pipeHandle);

// The same judgement for any owner (a PSID): the system, the administrators or us.
bool trustedOwner(void *ownerSid);

// The user a process runs as (a process HANDLE), as the bytes of its SID; empty when it
// cannot be read.
std::vector<unsigned char> processUserSid(void *processHandle);
std::vector<unsigned char> currentUserSid();

} // namespace win32
