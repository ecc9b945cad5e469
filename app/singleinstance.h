#pragma once

#include <QString>

class QLocalSocket;

// One interface per user session: a later start, or a command from a terminal, talks to
// the running one through its local server.
namespace SingleInstance {

// The local server's name, private to the user; empty when no private place for it exists.
QString serverName();

// Asks a running instance of this user to show its window; true when one exists.
bool askRunningInstanceToShow();

// Whether the process at the other end of a connected socket runs as this user; nothing is
// sent to, and nothing taken from, a peer of another user.
bool peerIsThisUser(const QLocalSocket &socket);

// A folder only this user can enter: created with mode 0700 when missing, and refused
// unless it is a real directory (not a link) owned by the user with no access for others.
bool ensurePrivateFolder(const QString &path);

} // namespace SingleInstance
