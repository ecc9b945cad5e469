#pragma once

#include <QJsonObject>

// A command from a terminal while no instance runs: a connection of the command's own to
// the daemon, through the same client as the program (pipe, peer check, token, handshake),
// and the same rules as the running instance applies to the command.
namespace DaemonCommand {

// How long the daemon may take to say "ready" before the command gives up on it.
constexpr int reachMs = 5000;

// Runs one request ("status", "connect", "disconnect") and gives the answer the running
// instance would have given. Needs a core application object.
QJsonObject run(const QJsonObject &request);

} // namespace DaemonCommand
