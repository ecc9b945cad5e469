#pragma once

#include <QByteArray>

#include <functional>

class QObject;

// Hands each line typed on standard input to onLine, for as long as context lives and
// until the input ends; does nothing where the platform cannot watch standard input.
void readStandardInputLines(QObject *context, std::function<void(const QByteArray &)> onLine);
