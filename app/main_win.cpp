#include "app/startup.h"
#include "app/win32/commandline.h"

#include <windows.h>

// A GUI-subsystem program starts here, with no argument vector of its own: build one from
// the wide command line, in the system code page that the application object expects.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    win32::ArgumentVector arguments(GetCommandLineW());
    return runApplication(arguments.count(), arguments.values());
}
