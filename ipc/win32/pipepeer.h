#pragma once

namespace win32 {

// Whether the process at the other end of a connected named pipe runs as the user this
// process runs as: on a server's handle the client, on a client's handle the server. Pipe
// names are machine-wide, so any user's process can connect to ours or serve ours first.
bool pipePeerIsThisUser(void *pipeHandle);

} // namespace win32
