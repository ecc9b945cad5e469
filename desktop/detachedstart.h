#pragma once

#include <QString>
#include <QStringList>

// Starts a program that outlives this one, its standard input, output and error on the
// null device: nothing waits for it, and a caller reading this program's output (a
// `$(tovivpn --connect)`) does not wait for it to end either. False when it cannot start.
bool startDetachedQuietly(const QString &program, const QStringList &arguments);
