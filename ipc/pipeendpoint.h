#pragma once

#include <QString>

// Where the daemon listens and where it leaves the token that opens the pipe.
namespace PipeEndpoint {

// The daemon's pipe; a local socket path on Unix.
QString daemonPipeName();

// The token file, or an empty string when the platform gives no place for it.
QString tokenFilePath();

// The token read fresh from its file, trimmed; empty when it cannot be read.
QString readToken();

} // namespace PipeEndpoint
