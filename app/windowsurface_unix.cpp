#include "app/windowsurface.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

using namespace Qt::StringLiterals;

// Wayland compositors always composite. On X11 a compositing manager owns the selection
// _NET_WM_CM_S<screen> while it runs.
bool WindowSurface::transparencyDrawn()
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        return true;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    int screen = 0;
    if (const char *display = std::getenv("DISPLAY")) {
        const std::string name(display);
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > name.rfind(':'))
            screen = std::atoi(name.c_str() + dot + 1);
    }
    const std::string atomName = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(atomName.size()), atomName.c_str()),
            nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool composited = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return composited;
}

namespace {

constexpr qsizetype maximumTokenLength = 512;

bool isPrintableToken(const QString &token)
{
    if (token.isEmpty() || token.size() > maximumTokenLength)
        return false;
    for (const QChar c : token) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

} // namespace

QString WindowSurface::startActivationToken()
{
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return isPrintableToken(token) ? token : QString();
}

// Qt's Wayland platform reads the variable at the next activation request and then
// clears it, so the token is used once, by the raise that follows.
void WindowSurface::useActivationToken(const QString &token)
{
    if (isPrintableToken(token) && QGuiApplication::platformName().startsWith("wayland"_L1))
        qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
}
