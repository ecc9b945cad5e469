#pragma once

#include <string>

namespace win32 {

// True when the service reports itself running or start-pending. A missing service, no
// access to the service manager or an unreadable status all count as not running.
bool serviceRunningOrStarting(const std::wstring &serviceName);

} // namespace win32
