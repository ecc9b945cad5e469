#pragma once

#include <string>

namespace win32 {

// True when the folder lies on another machine: a UNC path, or a drive letter that
// Windows maps to a network share.
bool isRemoteFolder(const std::wstring &folder);

} // namespace win32
