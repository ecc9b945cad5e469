#pragma once

#include <string>
#include <vector>

namespace win32 {

struct ApplicationWindow
{
    std::wstring title;
    std::wstring imagePath;
    unsigned long long pid = 0;
};

// The top-level windows a user would name, front to back: visible, unowned, not tool
// windows, titled, and owned by a process whose image path can be read. A window whose
// title or process cannot be read is skipped.
std::vector<ApplicationWindow> applicationWindows();

} // namespace win32
