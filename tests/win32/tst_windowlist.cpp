/*
 * Checks win32::applicationWindows, which lists top-level windows with title, process id and image
 * path. It keeps only visible, titled, unowned windows that are not tool windows. TestWindows
 * registers one class and creates five windows in this process that differ in one trait each, then
 * pumps messages before any listing. Its destructor destroys them and unregisters the class.
 * titlesOfThisProcess keeps only this process's entries, so windows of other programs do not
 * disturb the comparisons.
 */
#include "desktop/win32/windowlist.h"
#include "tests/win32/check.h"
#include "tests/win32/support.h"

#include <windows.h>

#include <algorithm>

namespace {

const wchar_t *windowClass = L"ToviVPNWindowListTest";

// Top-level windows of this process, each one of the kinds the list must keep or skip.
class TestWindows
{
public:
    TestWindows()
    {
        // DefWindowProcW suffices: the windows need no behaviour, only styles, owners and titles.
        WNDCLASSW type = {};
        type.lpfnWndProc = DefWindowProcW;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = windowClass;
        // The result is ignored; if registration fails, the creates below return null and
        // allCreated fails the REQUIRE.
        RegisterClassW(&type);

        application = create(L"ToviVPN list test application", 0, WS_VISIBLE, nullptr);
        // Without WS_CHILD, giving an owner makes this an owned top-level window rather than a
        // child.
        owned = create(L"ToviVPN list test owned dialog", 0, WS_VISIBLE, application);
        hidden = create(L"ToviVPN list test hidden", 0, 0, nullptr);
        // WS_EX_TOOLWINDOW is its only difference from application, so that style alone decides
        // its exclusion.
        tool = create(L"ToviVPN list test tool", WS_EX_TOOLWINDOW, WS_VISIBLE, nullptr);
        // Everything but the empty title matches application, so the title alone decides its
        // exclusion.
        untitled = create(L"", 0, WS_VISIBLE, nullptr);
        settle();
    }
    ~TestWindows()
    {
        // The owned window goes before its owner, because destroying an owner also destroys its
        // owned windows, and a later call would get a dead handle.
        for (HWND window : { owned, untitled, tool, hidden, application })
            DestroyWindow(window);
        // UnregisterClassW fails while windows of the class exist, so it comes after the destroys.
        UnregisterClassW(windowClass, GetModuleHandleW(nullptr));
    }
    TestWindows(const TestWindows &) = delete;
    TestWindows &operator=(const TestWindows &) = delete;

    bool allCreated() const { return application && owned && hidden && tool && untitled; }

    HWND application = nullptr;
    HWND owned = nullptr;
    HWND hidden = nullptr;
    HWND tool = nullptr;
    HWND untitled = nullptr;

private:
    static HWND create(const wchar_t *title, DWORD extendedStyle, DWORD visible, HWND owner)
    {
        // WS_VISIBLE is added or left out through `visible`, so the hidden window is never shown
        // until a test calls ShowWindow.
        return CreateWindowExW(extendedStyle, windowClass, title, WS_OVERLAPPEDWINDOW | visible,
                               100, 100, 320, 200, owner, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    }

    // Lets the window system catch up with the new windows.
    static void settle()
    {
        MSG message;
        // Twenty rounds of draining the queue and sleeping 10 ms give the creation and show
        // messages about 200 ms to be handled.
        for (int round = 0; round < 20; ++round) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(10);
        }
    }
};

std::vector<std::wstring> titlesOfThisProcess(const std::vector<win32::ApplicationWindow> &windows)
{
    std::vector<std::wstring> titles;
    for (const win32::ApplicationWindow &window : windows) {
        if (window.pid == GetCurrentProcessId())
            titles.push_back(window.title);
    }
    return titles;
}

bool sameTextIgnoringCase(const std::wstring &left, const std::wstring &right)
{
    // Ordinal, case-insensitive comparison, since Windows may report the same file with other
    // letter case, e.g. c: instead of C:.
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

WIN32_TEST(listsApplicationWindowWithTitleImagePathAndProcess)
{
    const TestWindows windows;
    REQUIRE(windows.allCreated());

    const auto found = win32::applicationWindows();
    const auto application = std::find_if(found.begin(), found.end(), [](const auto &window) {
        return window.title == L"ToviVPN list test application";
    });
    REQUIRE(application != found.end());
    CHECK_EQUAL(application->pid, static_cast<unsigned long long>(GetCurrentProcessId()));
    CHECK(sameTextIgnoringCase(application->imagePath, support::ownExecutablePath()));
}

WIN32_TEST(skipsOwnedHiddenToolAndUntitledWindows)
{
    const TestWindows windows;
    REQUIRE(windows.allCreated());

    // Exactly one title of this process may remain: the owned, hidden, tool and untitled windows
    // must all be skipped.
    CHECK_EQUAL(titlesOfThisProcess(win32::applicationWindows()),
                std::vector<std::wstring> { L"ToviVPN list test application" });
}

WIN32_TEST(hiddenWindowAppearsOnceShown)
{
    const TestWindows windows;
    REQUIRE(windows.allCreated());
    // SW_SHOWNOACTIVATE shows the window without taking focus, and no settle follows, so the
    // listing must see it at once.
    ShowWindow(windows.hidden, SW_SHOWNOACTIVATE);

    auto titles = titlesOfThisProcess(win32::applicationWindows());
    // Sorted because the list's order is not what this test checks.
    std::sort(titles.begin(), titles.end());
    CHECK_EQUAL(titles,
                (std::vector<std::wstring> { L"ToviVPN list test application",
                                             L"ToviVPN list test hidden" }));
}
