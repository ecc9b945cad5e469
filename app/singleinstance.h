#pragma once

#include <QString>

class QLocalSocket;

// One interface per user session: a later start, or a command from a terminal, talks to
// the running one through its local server.
namespace SingleInstance {

// The local server's name, private to the user; empty when no private place for it exists.
QString serverName();

// How a start that finds an instance running leaves: a plain start brings its window
// forward, a start that shows nothing (at login, or one a command made) leaves it as it is.
enum class Knock { Show, Quiet };

// Knocks on a running instance of this user; true when one was there to hear it. Waits at
// most 200 ms to connect and 200 ms to be heard.
bool knockOnRunningInstance(Knock knock);

// Whether the process at the other end of a connected socket runs as this user; nothing is
// sent to, and nothing taken from, a peer of another user.
bool peerIsThisUser(const QLocalSocket &socket);

} // namespace SingleInstance
