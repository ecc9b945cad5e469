#include "app/windowsurface.h"

// The desktop window manager composites every window.
bool WindowSurface::transparencyDrawn()
{
    return true;
}
