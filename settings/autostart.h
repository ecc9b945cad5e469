#pragma once

#include <QString>

// Start at sign-in: the current user's entry that launches the program minimised.
namespace Autostart {

// Whether the entry exists; what it launches is not examined.
bool isRegistered();

// Creates or replaces the entry so that it starts `programPath` with "--minimized".
void registerProgram(const QString &programPath);

void unregister();

} // namespace Autostart
