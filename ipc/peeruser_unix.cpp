/*
 * Asks the kernel for the connected peer's credentials through getsockopt with SO_PEERCRED, and
 * returns only their user id.
 */
#include "ipc/peeruser.h"

#include <sys/socket.h>

std::optional<uint> socketPeerUser(qintptr descriptor)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    // A negative descriptor, a failed call, or a reply of any other size gives no user.
    if (descriptor < 0 ||
        ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return uint(credentials.uid);
}
