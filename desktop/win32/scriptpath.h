#pragma once

#include <string>

namespace win32 {

// A path as the command interpreter must read it from a script file. cmd reads scripts
// in the console's OEM code page, not UTF-8, so a path beyond ASCII (a profile folder
// named in Cyrillic, say) is given in its short 8.3 form where the volume keeps one,
// and otherwise in the OEM code page. A plain ASCII path comes back unchanged.
std::string pathForCommandScript(const std::wstring &path);

} // namespace win32
