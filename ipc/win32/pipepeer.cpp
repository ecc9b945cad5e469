/*
 * Checks that the other end of a named pipe runs as this user: it finds the peer's process id,
 * opens that process for limited query, and compares the user SID in its token with this process's
 * own.
 */
#include "pipepeer.h"

#include "pipeowner.h"

#include <windows.h>

#include <vector>

namespace win32 {

bool pipePeerIsThisUser(void *pipeHandle)
{
    // -1 is also the pseudo-handle of this very process: only a real pipe is judged.
    const HANDLE pipe = static_cast<HANDLE>(pipeHandle);
    if (!pipe || pipe == INVALID_HANDLE_VALUE || GetFileType(pipe) != FILE_TYPE_PIPE)
        return false;
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return false;
    ULONG peer = 0;
    const bool known = (flags & PIPE_SERVER_END) ? GetNamedPipeClientProcessId(pipe, &peer)
                                                 : GetNamedPipeServerProcessId(pipe, &peer);
    // A failed lookup or a process id of 0 leaves the peer unknown, which never counts as this
    // user.
    if (!known || peer == 0)
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer);
    if (!process)
        return false;
    // The process handle is closed as soon as its SID bytes are copied out; every failure on the
    // way yields false.
    std::vector<unsigned char> peerUser = processUserSid(process);
    CloseHandle(process);
    std::vector<unsigned char> ourUser = currentUserSid();
    return !peerUser.empty() && !ourUser.empty() && EqualSid(peerUser.data(), ourUser.data());
}

} // namespace win32
