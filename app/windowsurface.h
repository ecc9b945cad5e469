#pragma once

#include <QString>

// Whether the desktop draws a window's transparent pixels as transparent. Without that (X11
// with no compositing manager) a transparent margin and rounded corners show black.
namespace WindowSurface {

bool transparencyDrawn();

// The activation token the desktop gave this start (Wayland's xdg-activation), to hand to
// the running instance: a compositor may refuse to raise a window without one. Empty where
// there is none.
QString startActivationToken();

// Lets the next activation of a window use a token handed over by another start; a token
// that is not a short printable string is ignored.
void useActivationToken(const QString &token);

} // namespace WindowSurface
