#include "ipc/win32/pipepeer.h"
#include "tests/win32/check.h"

#include <windows.h>

#include <string>

namespace {

// A pipe server of this process and, once connected, a client handle to it.
class OwnPipe
{
public:
    explicit OwnPipe(bool connectClient)
    {
        const std::wstring name = L"\\\\.\\pipe\\tovivpn-peer-test-" +
                std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_serial);
        m_server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                    0, nullptr);
        if (m_server == INVALID_HANDLE_VALUE || !connectClient)
            return;
        m_client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    }
    ~OwnPipe()
    {
        if (m_client != INVALID_HANDLE_VALUE)
            CloseHandle(m_client);
        if (m_server != INVALID_HANDLE_VALUE)
            CloseHandle(m_server);
    }
    OwnPipe(const OwnPipe &) = delete;
    OwnPipe &operator=(const OwnPipe &) = delete;

    HANDLE server() const { return m_server; }
    HANDLE client() const { return m_client; }

private:
    static inline int s_serial = 0;
    HANDLE m_server = INVALID_HANDLE_VALUE;
    HANDLE m_client = INVALID_HANDLE_VALUE;
};

} // namespace

WIN32_TEST(bothEndsOfAPipeOfOurOwnUserAreTrusted)
{
    OwnPipe pipe(true);
    REQUIRE(pipe.client() != INVALID_HANDLE_VALUE);
    CHECK(win32::pipePeerIsThisUser(pipe.server()));
    CHECK(win32::pipePeerIsThisUser(pipe.client()));
}

// Without a client there is no one to judge; a handle that is no pipe is never judged (the
// invalid handle value is also the pseudo-handle of this process, run by us).
WIN32_TEST(aPipeWithoutPeerAndOtherHandlesAreRefused)
{
    OwnPipe waiting(false);
    REQUIRE(waiting.server() != INVALID_HANDLE_VALUE);
    CHECK(!win32::pipePeerIsThisUser(waiting.server()));
    for (HANDLE handle :
         { INVALID_HANDLE_VALUE, HANDLE(nullptr), GetCurrentProcess(), GetCurrentThread() })
        CHECK(!win32::pipePeerIsThisUser(handle));
}
