#pragma once

#include <QString>

// Where the daemon listens, where it leaves the token that opens the pipe, and who may
// serve the pipe.
namespace PipeEndpoint {

// The daemon's pipe; a local socket path on Unix.
QString daemonPipeName();

// The token file, or an empty string when the platform gives no place for it.
QString tokenFilePath();

// The token read fresh from its file, trimmed; empty when it cannot be read.
QString readToken();

// Who serves a connected pipe, and whether the token may go to them.
struct Peer
{
    bool trusted = false;
    QString identity; // "uid 1000" or the owner's SID, for the log; empty when unknown
};

// Looks at the peer of a connected socket (its descriptor, or its handle on Windows):
// trusted only when it is the system (root; LocalSystem or Administrators) or the user
// this program runs as.
Peer servingPeer(qintptr descriptor);

} // namespace PipeEndpoint
