/*
 * Lists application windows on an X11 display through XCB, then appends processes found through
 * desktop entries. x11Windows opens a Display, takes the window manager's stacking list when an
 * EWMH manager confirms itself, else the root's children, and turns it front to back. Each window
 * then passes visibility, ownership, tool-type, pid, title and executable checks before its icon
 * is read. Display owns the connection, caches atom lookups and frees every reply through
 * ReplyPointer. listsOnlyPart reports a Wayland session, or no display that opens, as a partial
 * list.
 */
#include "desktop/runningapps.h"

#include "desktop/desktopentries.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Large enough for a full set of window icons; a longer property is read only this far.
constexpr uint32_t maximumPropertyWords = 1u << 20;
// The icon edge isBetterIconSize aims for.
constexpr quint32 preferredIconSize = 32;

// XCB replies are malloc'd and belong to the caller; free releases them whenever a ReplyPointer
// goes out of scope, early returns included.
struct ReplyDeleter
{
    void operator()(void *reply) const { std::free(reply); }
};
template<typename Reply> using ReplyPointer = std::unique_ptr<Reply, ReplyDeleter>;

struct ConnectionDeleter
{
    // The connection is closed when the Display goes, including one whose connect failed.
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

// A property's raw bytes with 8, 16 or 32 bits per item. word reads the index-th 32-bit item in
// host order, so callers check format 32 and keep the index below count. Example: 12 bytes at
// format 32 give count 3.
struct Property
{
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 0;
    QByteArray value;

    bool exists() const { return type != XCB_ATOM_NONE; }
    // Format 0 means no property, and returns 0 rather than dividing by zero.
    int count() const { return format ? int(value.size() / (format / 8)) : 0; }
    uint32_t word(int index) const
    {
        uint32_t word = 0;
        std::memcpy(&word, value.constData() + index * 4, 4);
        return word;
    }
};

class Display
{
public:
    Display()
    {
        // Null arguments take the display from DISPLAY and its default screen; the root used is
        // that of the first screen in the setup.
        m_connection.reset(xcb_connect(nullptr, nullptr));
        if (xcb_connection_has_error(m_connection.get()))
            return;
        const xcb_setup_t *setup = xcb_get_setup(m_connection.get());
        m_root = xcb_setup_roots_iterator(setup).data->root;
        m_open = true;
    }

    bool isOpen() const { return m_open; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        // Each name is asked of the server once per Display, failed lookups included, since NONE
        // is cached too. Asking with only_if_exists 0 creates an atom that does not exist yet.
        const auto known = m_atoms.constFind(name);
        if (known != m_atoms.constEnd())
            return *known;
        const auto cookie =
                xcb_intern_atom(m_connection.get(), 0, uint16_t(std::strlen(name)), name);
        ReplyPointer<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(m_connection.get(), cookie, nullptr));
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        m_atoms.insert(name, atom);
        return atom;
    }

    Property property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type = XCB_ATOM_ANY)
    {
        // Reads from offset 0 without deleting, up to maximumPropertyWords 32-bit units. When the
        // stored type differs from the one asked for, the reply has the actual type and no value
        // bytes, so count() is 0.
        const auto cookie = xcb_get_property(m_connection.get(), 0, window, name, type, 0,
                                             maximumPropertyWords);
        ReplyPointer<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(m_connection.get(), cookie, nullptr));
        Property property;
        if (!reply || reply->type == XCB_ATOM_NONE)
            return property;
        property.type = reply->type;
        property.format = reply->format;
        property.value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                    xcb_get_property_value_length(reply.get()));
        return property;
    }

    QList<xcb_window_t> windowList(xcb_window_t window, xcb_atom_t name)
    {
        const Property list = property(window, name, XCB_ATOM_WINDOW);
        QList<xcb_window_t> windows;
        // Anything but a 32-bit window list reads as empty.
        if (list.format != 32)
            return windows;
        for (int i = 0; i < list.count(); ++i)
            windows.append(list.word(i));
        return windows;
    }

    // Top-level windows bottom to top, as the X server stacks the root's children.
    QList<xcb_window_t> rootChildren()
    {
        const auto cookie = xcb_query_tree(m_connection.get(), m_root);
        ReplyPointer<xcb_query_tree_reply_t> reply(
                xcb_query_tree_reply(m_connection.get(), cookie, nullptr));
        QList<xcb_window_t> children;
        if (!reply)
            return children;
        const xcb_window_t *first = xcb_query_tree_children(reply.get());
        for (int i = 0; i < xcb_query_tree_children_length(reply.get()); ++i)
            children.append(first[i]);
        return children;
    }

    // Mapped and not a popup that bypasses window management; false when unreadable.
    bool isShownTopLevel(xcb_window_t window)
    {
        const auto cookie = xcb_get_window_attributes(m_connection.get(), window);
        ReplyPointer<xcb_get_window_attributes_reply_t> reply(
                xcb_get_window_attributes_reply(m_connection.get(), cookie, nullptr));
        // Used only without an EWMH manager: the window must be viewable and not
        // override-redirect.
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE && !reply->override_redirect;
    }

private:
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_open = false;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

// A window manager that follows EWMH names a check window that names itself.
bool hasEwmhWindowManager(Display &display)
{
    // The root names a check window, and that window must name itself. A property left by a
    // manager that has exited points at a window that cannot be read, which gives false.
    const xcb_atom_t check = display.atom("_NET_SUPPORTING_WM_CHECK");
    const QList<xcb_window_t> named = display.windowList(display.root(), check);
    if (named.isEmpty())
        return false;
    const QList<xcb_window_t> confirmed = display.windowList(named.first(), check);
    return !confirmed.isEmpty() && confirmed.first() == named.first();
}

bool isToolWindow(Display &display, xcb_window_t window)
{
    static const char *const toolTypes[] = {
        "_NET_WM_WINDOW_TYPE_UTILITY",      "_NET_WM_WINDOW_TYPE_TOOLBAR",
        "_NET_WM_WINDOW_TYPE_MENU",         "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
        "_NET_WM_WINDOW_TYPE_POPUP_MENU",   "_NET_WM_WINDOW_TYPE_DOCK",
        "_NET_WM_WINDOW_TYPE_DESKTOP",      "_NET_WM_WINDOW_TYPE_TOOLTIP",
        "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    };
    const Property types =
            display.property(window, display.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    if (types.format != 32)
        return false;
    // A window is a tool window if any of its types is one of these; a normal window or one
    // without the property passes.
    for (int i = 0; i < types.count(); ++i) {
        for (const char *toolType : toolTypes) {
            if (types.word(i) == display.atom(toolType))
                return true;
        }
    }
    return false;
}

bool hasHiddenState(Display &display, xcb_window_t window)
{
    const Property states = display.property(window, display.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    const xcb_atom_t hidden = display.atom("_NET_WM_STATE_HIDDEN");
    // Used only with an EWMH manager, where a hidden window has no map state to test.
    for (int i = 0; states.format == 32 && i < states.count(); ++i) {
        if (states.word(i) == hidden)
            return true;
    }
    return false;
}

bool hasOwner(Display &display, xcb_window_t window)
{
    const Property owner = display.property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    // A transient-for window, such as a dialog owned by another window, is not listed on its own.
    return owner.format == 32 && owner.count() > 0 && owner.word(0) != XCB_WINDOW_NONE;
}

QString titleOf(Display &display, xcb_window_t window)
{
    const xcb_atom_t utf8 = display.atom("UTF8_STRING");
    const Property name = display.property(window, display.atom("_NET_WM_NAME"), utf8);
    // The UTF-8 name is preferred. WM_NAME of any type follows, decoded as UTF-8 only when typed
    // UTF8_STRING and otherwise as Latin-1.
    if (name.format == 8 && !name.value.isEmpty())
        return QString::fromUtf8(name.value);
    const Property legacy = display.property(window, XCB_ATOM_WM_NAME);
    if (legacy.format != 8)
        return {};
    return legacy.type == utf8 ? QString::fromUtf8(legacy.value)
                               : QString::fromLatin1(legacy.value);
}

quint64 pidOf(Display &display, xcb_window_t window)
{
    const Property pid = display.property(window, display.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // 0 when the client sets no _NET_WM_PID, which drops the window.
    return pid.format == 32 && pid.count() > 0 ? pid.word(0) : 0;
}

// The running image of the process; an executable replaced on disk keeps its old name.
QString imagePathOf(quint64 pid)
{
    QString path = QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid));
    const QString deleted = u" (deleted)"_s;
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

// Prefers the smallest size that fills 32 pixels, else the largest one below.
bool isBetterIconSize(quint32 width, quint32 chosenWidth)
{
    const bool fills = width >= preferredIconSize;
    // Example: sizes 16, 48 and 64 in turn choose 48, because 48 fills while 16 does not, and 64
    // is no smaller; sizes 16 and 24 choose 24. Only widths are compared.
    if (fills != (chosenWidth >= preferredIconSize))
        return fills;
    return fills ? width < chosenWidth : width > chosenWidth;
}

// _NET_WM_ICON holds width, height and ARGB pixels, repeated for each size offered; the
// sizes that overrun the property are ignored.
QImage iconOf(Display &display, xcb_window_t window)
{
    const Property icons =
            display.property(window, display.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL);
    if (icons.format != 32)
        return {};
    const int count = icons.count();
    int chosen = -1;
    quint32 chosenWidth = 0, chosenHeight = 0;
    for (int at = 0; at + 2 <= count;) {
        const quint32 width = icons.word(at), height = icons.word(at + 1);
        const quint64 pixels = quint64(width) * height;
        // Pixel count is computed in 64 bits, so a huge width times height cannot wrap into range.
        // Example: 10 words with a 2 x 2 block at 0 move on to 6, where a 3 x 3 block needs 9 of
        // the remaining 2 words and ends the scan.
        if (width == 0 || height == 0 || pixels > quint64(count - at - 2))
            break;
        const bool better = chosen < 0 || isBetterIconSize(width, chosenWidth);
        if (better) {
            chosen = at;
            chosenWidth = width;
            chosenHeight = height;
        }
        at += 2 + int(pixels);
    }
    if (chosen < 0)
        return {};
    // Each word is already one ARGB pixel, copied unchanged; a null image means the allocation
    // failed.
    QImage image(int(chosenWidth), int(chosenHeight), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (quint32 y = 0; y < chosenHeight; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(int(y)));
        for (quint32 x = 0; x < chosenWidth; ++x)
            line[x] = icons.word(chosen + 2 + int(y * chosenWidth + x));
    }
    return image;
}

bool readApplicationWindow(Display &display, xcb_window_t id, RunningApps::Window &window)
{
    // Checks stop at the first failure, so the icon is read only for windows that pass every other
    // test.
    if (hasOwner(display, id) || isToolWindow(display, id))
        return false;
    window.pid = pidOf(display, id);
    if (window.pid == 0)
        return false;
    window.title = titleOf(display, id);
    if (window.title.isEmpty())
        return false;
    // Empty when the link cannot be read, as for another user's process.
    window.path = imagePathOf(window.pid);
    if (window.path.isEmpty())
        return false;
    window.icon = iconOf(display, id);
    return true;
}

} // namespace

namespace {

QList<RunningApps::Window> x11Windows()
{
    QList<RunningApps::Window> windows;
    Display display;
    if (!display.isOpen())
        return windows;

    const bool managed = hasEwmhWindowManager(display);
    // With an EWMH manager its stacking list holds client windows; otherwise the root's children
    // are taken as they are.
    QList<xcb_window_t> stack = managed
            ? display.windowList(display.root(), display.atom("_NET_CLIENT_LIST_STACKING"))
            : display.rootChildren();
    std::reverse(stack.begin(), stack.end()); // both lists run bottom to top

    for (const xcb_window_t id : std::as_const(stack)) {
        const bool visible = managed ? !hasHiddenState(display, id) : display.isShownTopLevel(id);
        RunningApps::Window window;
        if (visible && readApplicationWindow(display, id, window))
            windows.append(window);
    }
    return windows;
}

bool waylandSession()
{
    // Either variable marks a Wayland session, even when an X11 display is also reachable.
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
            qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland"_L1;
}

} // namespace

// The X11 windows front to back, then the processes the application menu knows, which
// is all a Wayland session or a desktop without X11 lets a client see. Where both name
// one executable, its window comes first and so gives the entry.
QList<RunningApps::Window> RunningApps::applicationWindows()
{
    // Windows go first, so RunningApps' first-per-executable rule keeps the window's title and
    // icon over an entry's.
    QList<Window> windows = x11Windows();
    windows.append(DesktopEntries::runningProcesses(DesktopEntries::installedEntries()));
    return windows;
}

// Without an X11 display, or with native Wayland clients beside XWayland ones, windows
// cannot be listed; processes without a desktop entry are then missing.
bool RunningApps::listsOnlyPart()
{
    if (waylandSession())
        return true;
    // A fresh connection opened only for this test and closed at once.
    return !Display().isOpen();
}
