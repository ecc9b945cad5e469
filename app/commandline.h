#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// `tovivpn --connect` and its kin: the calling process hands one command to the running
// instance through its single-instance server, prints the answer and leaves.
namespace CommandLine {

enum ExitCode { Done = 0, Failed = 1, UsageError = 2, NoInstance = 3 };

// Whether the arguments ask for a command (or help, or the version) rather than a start of
// the window; a start keeps tolerating arguments it does not know, as after an update.
bool isCommand(const QStringList &arguments);

// Runs the command in a process of its own without any window; returns the exit code.
int run(int argc, char *argv[]);

// The status object of the running instance as lines for a person to read.
QString statusText(const QJsonObject &status);

} // namespace CommandLine
