#include "desktop/win32/servicestate.h"
#include "tests/win32/check.h"

#include <windows.h>

#include <optional>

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

// Any installed service that is not running, found through the manager's own list.
std::optional<std::wstring> stoppedService()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager)
        return std::nullopt;
    std::vector<BYTE> buffer(256 * 1024);
    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    std::optional<std::wstring> found;
    if (EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_INACTIVE,
                              buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count,
                              &resume, nullptr) &&
        count > 0) {
        const auto *services =
                reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW *>(buffer.data());
        for (DWORD i = 0; i < count && !found; ++i) {
            if (services[i].ServiceStatusProcess.dwCurrentState == SERVICE_STOPPED)
                found = services[i].lpServiceName;
        }
    }
    CloseServiceHandle(manager);
    return found;
}

} // namespace

// The remote procedure call service runs on every Windows system, wine included.
WIN32_TEST(runningServiceCountsAsRunning)
{
    CHECK(win32::serviceRunningOrStarting(L"RpcSs"));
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
