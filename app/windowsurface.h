#pragma once

// Whether the desktop draws a window's transparent pixels as transparent. Without that (X11
// with no compositing manager) a transparent margin and rounded corners show black.
namespace WindowSurface {

bool transparencyDrawn();

} // namespace WindowSurface
