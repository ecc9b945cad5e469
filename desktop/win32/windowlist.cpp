/*
 * Walks the top-level windows with EnumWindows and filters each through a visibility, owner and
 * tool-window test. It keeps only those whose title and process image path can both be read. The
 * result vector reaches the callback through the LPARAM, and the callback always returns TRUE, so
 * enumeration never stops early.
 */
#include "windowlist.h"

#include <windows.h>

namespace win32 {

namespace {

constexpr DWORD imagePathCapacity = 32768;

bool looksLikeApplication(HWND window)
{
    if (!IsWindowVisible(window))
        return false;
    if (GetWindow(window, GW_OWNER) != nullptr)
        return false;
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0;
}

bool readTitle(HWND window, std::wstring &title)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return false;
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    // The count passed includes the terminator, hence length + 1. The title can change between the
    // two calls, so the buffer is cut to what was actually read.
    const int read = GetWindowTextW(window, &buffer[0], length + 1);
    if (read <= 0)
        return false;
    buffer.resize(static_cast<size_t>(read));
    title = buffer;
    return true;
}

bool readImagePath(DWORD pid, std::wstring &path)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return false;
    std::wstring buffer(imagePathCapacity, L'\0');
    DWORD size = imagePathCapacity;
    // On success, size is rewritten to the number of characters copied, without the terminator,
    // and that is what the resize below uses.
    const BOOL queried = QueryFullProcessImageNameW(process, 0, &buffer[0], &size);
    CloseHandle(process);
    if (!queried || size == 0)
        return false;
    buffer.resize(size);
    path = buffer;
    return true;
}

BOOL CALLBACK collectWindow(HWND window, LPARAM context)
{
    auto *windows = reinterpret_cast<std::vector<ApplicationWindow> *>(context);
    if (!looksLikeApplication(window))
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == 0)
        return TRUE;
    ApplicationWindow found;
    if (!readTitle(window, found.title) || !readImagePath(pid, found.imagePath))
        return TRUE;
    found.pid = pid;
    windows->push_back(found);
    return TRUE;
}

} // namespace

std::vector<ApplicationWindow> applicationWindows()
{
    std::vector<ApplicationWindow> windows;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace win32
