#pragma once

#include <string>

namespace win32 {

// Creation flags, spelled out so callers need not include <windows.h>.
constexpr unsigned long createNoWindow = 0x08000000;
constexpr unsigned long detachedProcess = 0x00000008;

// Starts a command line (program and arguments, quoted as the program expects) with the
// caller's environment and working folder, and waits for nothing. False when it failed.
bool startProcess(const std::wstring &commandLine, unsigned long creationFlags);

} // namespace win32
