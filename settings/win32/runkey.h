#pragma once

#include <optional>
#include <string>

// The current user's "Run" key, whose values Windows starts at sign-in.
namespace win32::runkey {

// Whether the key holds a value of that name, whatever its type and text.
bool contains(const std::wstring &valueName);

// The value's text when it is a string value.
std::optional<std::wstring> read(const std::wstring &valueName);

// Creates the key when missing and stores the command as a string value.
bool write(const std::wstring &valueName, const std::wstring &command);

// True when the value is gone afterwards, also when it never existed.
bool remove(const std::wstring &valueName);

// The command that starts the program at sign-in without showing its window.
std::wstring minimizedStartCommand(const std::wstring &programPath);

} // namespace win32::runkey
