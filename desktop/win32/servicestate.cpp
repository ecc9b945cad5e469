/*
 * Asks the service control manager for one service's current state, using only connect and
 * query-status rights. Both handles are closed before the result is examined, and every failure
 * along the way returns false.
 */
#include "servicestate.h"

#include <windows.h>

namespace win32 {

bool serviceRunningOrStarting(const std::wstring &serviceName)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceW(manager, serviceName.c_str(), SERVICE_QUERY_STATUS);
    if (!service) {
        CloseServiceHandle(manager);
        return false;
    }
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    const BOOL queried =
            QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                 sizeof(status), &needed);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (!queried)
        return false;
    // Stop-pending, stopped and paused states all count as not running.
    return status.dwCurrentState == SERVICE_START_PENDING ||
            status.dwCurrentState == SERVICE_RUNNING;
}

} // namespace win32
