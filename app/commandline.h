#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// `tovivpn --connect` and its kin: the calling process hands one command to the running
// instance through its single-instance server, prints the answer and leaves.
namespace CommandLine {

enum ExitCode { Done = 0, Failed = 1, UsageError = 2, NoInstance = 3, DaemonUnreachable = 4 };

// Whether the arguments ask for a command (or help, or the version) rather than a start of
// the window; a start keeps tolerating arguments it does not know, as after an update.
bool isCommand(const QStringList &arguments);

// Runs the command in a process of its own without any window; returns the exit code.
int run(int argc, char *argv[]);

// The status object of the running instance as lines for a person to read, one field a
// line, every value printable.
QString statusText(const QJsonObject &status);

// The transport by the name the settings screen gives it.
QString transportName(const QString &transport);

// The text with each lone surrogate replaced, so that it can be written as UTF-8.
QString validUnicode(QStringView text);

// The text safe to show on a terminal: control characters and the characters that reorder
// or break lines are written as visible escapes (a backslash, "x" and the code), never passed on.
QString printable(QStringView text);

// The object as one line of JSON that strict readers accept (valid UTF-8 throughout).
QString jsonText(const QJsonObject &object);

} // namespace CommandLine
