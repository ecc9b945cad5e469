#include "app/windowsurface.h"

// The desktop window manager composites every window.
bool WindowSurface::transparencyDrawn()
{
    return true;
}

// Windows lets the foreground process hand over activation its own way.
QString WindowSurface::startActivationToken()
{
    return {};
}

void WindowSurface::useActivationToken(const QString &) { }
