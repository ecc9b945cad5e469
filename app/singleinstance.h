#pragma once

#include <QString>

// One interface per user session: a later start knocks at the running one's local
// server and leaves.
namespace SingleInstance {

// The local server name; per user wherever the platform's names are machine-wide.
QString serverName();

// Knocks at a running instance; true when one answered and was asked to show itself.
bool askRunningInstanceToShow();

} // namespace SingleInstance
