#include "desktop/win32/servicestate.h"
#include "tests/win32/check.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The error the service manager gives for a name: 0 when the service opens.
unsigned long openError(const wchar_t *name)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return GetLastError();
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    const unsigned long error = service ? 0 : GetLastError();
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return error;
}

// The first installed service in `wanted` (SERVICE_ACTIVE or SERVICE_INACTIVE) whose state
// is `state`, found through the manager's own list.
std::optional<std::wstring> serviceIn(DWORD wanted, DWORD state)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager)
        return std::nullopt;
    std::vector<BYTE> buffer(256 * 1024);
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    std::optional<std::wstring> found;
    if (EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, wanted, buffer.data(),
                              static_cast<DWORD>(buffer.size()), &needed, &count, &resume,
                              nullptr) &&
        count > 0) {
        const auto *services =
                reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW *>(buffer.data());
        for (DWORD i = 0; i < count && !found; ++i) {
            if (services[i].ServiceStatusProcess.dwCurrentState == state)
                found = services[i].lpServiceName;
        }
    }
    CloseServiceHandle(manager);
    return found;
}

std::optional<std::wstring> stoppedService()
{
    return serviceIn(SERVICE_INACTIVE, SERVICE_STOPPED);
}

// A service that runs by the manager's own word. A fresh wine prefix starts its services
// on demand and in the background, so one is asked for and given time to come up.
std::optional<std::wstring> runningService()
{
    if (SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)) {
        if (SC_HANDLE service = OpenServiceW(manager, L"RpcSs", SERVICE_START)) {
            StartServiceW(service, 0, nullptr);
            CloseServiceHandle(service);
        }
        CloseServiceHandle(manager);
    }
    for (int waited = 0; waited < 20000; waited += 100) {
        if (auto running = serviceIn(SERVICE_ACTIVE, SERVICE_RUNNING))
            return running;
        Sleep(100);
    }
    return std::nullopt;
}

} // namespace

WIN32_TEST(runningServiceCountsAsRunning)
{
    const auto running = runningService();
    REQUIRE(running.has_value());
    CHECK(win32::serviceRunningOrStarting(running->c_str()));
}

WIN32_TEST(missingServiceCountsAsNotRunning)
{
    const wchar_t *missing = L"tovivpn-no-such-service";
    CHECK_EQUAL(openError(missing), static_cast<unsigned long>(ERROR_SERVICE_DOES_NOT_EXIST));
    CHECK(!win32::serviceRunningOrStarting(missing));
    CHECK(!win32::serviceRunningOrStarting(L""));
}

WIN32_TEST(stoppedServiceCountsAsNotRunning)
{
    const auto stopped = stoppedService();
    REQUIRE(stopped.has_value());
    CHECK(!win32::serviceRunningOrStarting(*stopped));
}
