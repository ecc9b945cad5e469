/*
 * Tests RunningApps and DesktopEntries against windows built on a private Xvfb server. Each window
 * carries the properties a window manager would read: title, _NET_WM_PID, a transient owner,
 * window type, state and icon. Every window names as its owner one of the idle sleep copies
 * started in initTestCase. Before each test, init creates the same stack of thirteen windows;
 * cleanup destroys them and removes the root's window-manager properties, so every test starts
 * from the same display. Desktop entries go into temporary XDG data folders. Further tests pass
 * exec lines, search text, entries and exclusion rules straight to the parsing and filtering
 * methods.
 */
#include "desktop/desktopentries.h"
#include "desktop/runningapps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A chained description of one window. Each modifier sets one field and returns *this through the
// comma operator, for example WindowSpec("Colours", p).ofType("_NET_WM_WINDOW_TYPE_UTILITY").
struct WindowSpec
{
    WindowSpec(const QByteArray &title, const QString &program)
        : title(title)
        , program(program)
    {
    }
    WindowSpec &withLegacyTitle() { return legacyTitle = true, *this; }
    WindowSpec &unmapped() { return mapped = false, *this; }
    WindowSpec &ownedByFirst() { return owned = true, *this; }
    WindowSpec &ofType(const QByteArray &atom) { return type = atom, *this; }
    WindowSpec &inState(const QByteArray &atom) { return state = atom, *this; }
    WindowSpec &withIcon(const QList<quint32> &data) { return icon = data, *this; }

    // A null array sets no name property at all, while a blank one such as "   " is written as a
    // real title.
    QByteArray title;
    QString program; // whose process id the window names; empty for none
    // When set, the title goes into WM_NAME as STRING instead of _NET_WM_NAME as UTF8_STRING.
    bool legacyTitle = false;
    bool mapped = true;
    // When set, WM_TRANSIENT_FOR names the first window created since the last cleanup, which is
    // the editor window after init.
    bool owned = false;
    QByteArray type; // a _NET_WM_WINDOW_TYPE_* atom name, or empty
    QByteArray state; // a _NET_WM_STATE_* atom name, or empty
    // _NET_WM_ICON data: width, height, then width times height ARGB pixels, and possibly several
    // such images in a row.
    QList<quint32> icon;
};

// One icon image: its size twice, then size squared copies of the colour. A size of 16 gives 2 +
// 256 = 258 values.
QList<quint32> solidIcon(quint32 size, quint32 argb)
{
    QList<quint32> icon { size, size };
    icon.append(QList<quint32>(int(size * size), argb));
    return icon;
}

} // namespace

// Windows are made on a private Xvfb server by the test itself; each names as its owner
// one of a set of idle processes running copies of `sleep` under chosen file names.
class RunningAppsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listsTheFrontMostWindowOfEachApplicationByTitle();
    void followsTheWindowManagersStackingList();
    void announcesOnlyChanges();
    void listsAnApplicationWhoseIconCannotBeSaved();
    void listsNothingWithoutADisplay();
    void listsProcessesByTheirDesktopEntries();
    void readsTheProgramOfAnExecLine_data();
    void readsTheProgramOfAnExecLine();

    void filtersBySearchText_data();
    void filtersBySearchText();
    void readsTheExecutableOfAnEntry();
    void excludesApplicationsWithARule_data();
    void excludesApplicationsWithARule();

private:
    void startProgram(const QString &folder, const QString &name);
    xcb_atom_t atom(const char *name);
    void setProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, int format,
                     const void *data, int count);
    void setWindows(xcb_window_t window, const char *name, const QList<xcb_window_t> &windows);
    xcb_window_t createWindow(const WindowSpec &spec);
    void sync();
    QVariantMap entry(const QString &title, const QString &program, const QString &icon = {});

    // Holds the copies of sleep under the folder and file names given in initTestCase, so a
    // process's executable path carries the name under test.
    QTemporaryDir m_programs;
    // The desktop entries: none but the tests' own, whatever this machine has installed.
    QTemporaryDir m_data;
    // The Xvfb process; it serves the display that m_connection and DISPLAY point to.
    QProcess m_xserver;
    QList<QProcess *> m_processes;
    // Keyed by "folder/name" exactly as passed to startProgram, for example "one/Viewer".
    QHash<QString, QProcess *> m_byProgram;
    // Stays null when initTestCase skips for want of Xvfb; tests that need windows check it first.
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    // Windows in creation order, so the first is the bottom-most and the last the front-most;
    // cleanup destroys them all.
    QList<xcb_window_t> m_windows;
    // Windows keyed by title; a window without a title is stored under an empty key.
    QHash<QString, xcb_window_t> m_byTitle;
};

// Copies sleep under the chosen name and runs it for 600 seconds, so the process stays alive and
// idle while the tests look it up by its process id.
void RunningAppsTest::startProgram(const QString &folder, const QString &name)
{
    const QString path = m_programs.filePath(folder + u'/' + name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QFile::copy(QStandardPaths::findExecutable(u"sleep"_s), path));
    auto *process = new QProcess(this);
    process->start(path, { u"600"_s });
    QVERIFY(process->waitForStarted());
    m_processes.append(process);
    m_byProgram.insert(folder + u'/' + name, process);
}

// Interns the atom with only_if_exists off, so new names are created. The reply is fetched
// synchronously and freed with free, as xcb requires.
xcb_atom_t RunningAppsTest::atom(const char *name)
{
    auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
            nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// count is in units of format, which is 8 or 32 bits. Replace mode overwrites any earlier value of
// the property.
void RunningAppsTest::setProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, int format,
                                  const void *data, int count)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, name, type, uint8_t(format),
                        uint32_t(count), data);
}

void RunningAppsTest::setWindows(xcb_window_t window, const char *name,
                                 const QList<xcb_window_t> &windows)
{
    setProperty(window, atom(name), XCB_ATOM_WINDOW, 32, windows.constData(), int(windows.size()));
}

// Creates a 50 by 50 child of the root and sets all properties before mapping. It appends the
// window to m_windows, so each new window stacks above the earlier ones.
xcb_window_t RunningAppsTest::createWindow(const WindowSpec &spec)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (!spec.title.isNull()) {
        if (spec.legacyTitle)
            setProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, spec.title.constData(),
                        int(spec.title.size()));
        else
            setProperty(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        spec.title.constData(), int(spec.title.size()));
    }
    if (!spec.program.isEmpty()) {
        // The "gone" owner gets a fixed id instead of the id of a started process. The listing
        // test expects its "Vanished" window to be left out.
        const quint32 pid = spec.program == u"gone"_s
                ? 0x3ffffff0u
                : quint32(m_byProgram.value(spec.program)->processId());
        setProperty(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
    }
    if (spec.owned)
        setWindows(window, "WM_TRANSIENT_FOR", { m_windows.first() });
    if (!spec.type.isEmpty()) {
        const xcb_atom_t type = atom(spec.type.constData());
        setProperty(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, &type, 1);
    }
    if (!spec.state.isEmpty()) {
        const xcb_atom_t state = atom(spec.state.constData());
        setProperty(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, &state, 1);
    }
    if (!spec.icon.isEmpty())
        setProperty(window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, spec.icon.constData(),
                    int(spec.icon.size()));
    if (spec.mapped)
        xcb_map_window(m_connection, window);
    m_windows.append(window);
    m_byTitle.insert(QString::fromUtf8(spec.title), window);
    return window;
}

// A round trip, so that everything sent so far has reached the server.
void RunningAppsTest::sync()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// Builds the map RunningApps is expected to produce for a window. exe is the bare file name, path
// is the full path of the copy, pid is the started process's id, and icon is empty unless given.
QVariantMap RunningAppsTest::entry(const QString &title, const QString &program,
                                   const QString &icon)
{
    return {
        { u"title"_s, title },
        { u"exe"_s, QFileInfo(program).fileName() },
        { u"pid"_s, quint64(m_byProgram.value(program)->processId()) },
        { u"path"_s, m_programs.filePath(program) },
        { u"icon"_s, icon },
    };
}

// Test mode sends QStandardPaths' writable locations, including the icon cache, to test-only
// folders. Without Xvfb the whole test case is skipped.
void RunningAppsTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");

    // The server picks a free display number and writes it to its standard output.
    m_xserver.start(xvfb,
                    { u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                      u"320x240x24"_s });
    QVERIFY(m_xserver.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xserver.canReadLine(), 20000);
    // A printed line "5" becomes the display name ":5".
    const QByteArray display = ':' + m_xserver.readLine().trimmed();
    // RunningApps in this process reads DISPLAY, so it reaches the same server the test draws on.
    qputenv("DISPLAY", display);
    m_connection = xcb_connect(display.constData(), nullptr);
    QVERIFY(!xcb_connection_has_error(m_connection));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

    QVERIFY(m_programs.isValid());
    QVERIFY(m_data.isValid());
    // The entries written in listsProcessesByTheirDesktopEntries go under "home" and "system" in
    // m_data, so the test sees no entries from elsewhere.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.filePath(u"home"_s)));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_data.filePath(u"system"_s)));
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    // "one/Viewer" and "two/viewer" differ only in folder and case. "three/tst_runningapps" has
    // the same file name as this test's own executable.
    for (const auto &[folder, name] : {
                 std::pair { u"Apps With Spaces"_s, u"editor"_s },
                 std::pair { u"Apps With Spaces"_s, u"alpha"_s },
                 std::pair { u"Apps With Spaces"_s, u"dialogs"_s },
                 std::pair { u"Apps With Spaces"_s, u"toolbox"_s },
                 std::pair { u"Apps With Spaces"_s, u"hidden"_s },
                 std::pair { u"Apps With Spaces"_s, u"untitled"_s },
                 std::pair { u"Apps With Spaces"_s, u"minimized"_s },
                 std::pair { u"one"_s, u"Viewer"_s },
                 std::pair { u"two"_s, u"viewer"_s },
                 std::pair { u"three"_s, u"tst_runningapps"_s },
                 std::pair { u"Apps With Spaces"_s, u"sketch"_s },
                 std::pair { u"four"_s, u"paint"_s },
                 std::pair { u"four"_s, u"helper"_s },
         })
        startProgram(folder, name);
}

void RunningAppsTest::init()
{
    if (!m_connection)
        return;
    // Bottom to top: the window created last is the front-most.
    const QList<quint32> icon = solidIcon(16, 0xffff0000) + solidIcon(48, 0xff0000ff);
    createWindow(WindowSpec("  Notes \xe2\x80\x94 draft  ", u"Apps With Spaces/editor"_s)
                         .withIcon(icon));
    createWindow(WindowSpec("Find and replace", u"Apps With Spaces/dialogs"_s).ownedByFirst());
    createWindow(WindowSpec("Colours", u"Apps With Spaces/toolbox"_s)
                         .ofType("_NET_WM_WINDOW_TYPE_UTILITY"));
    createWindow(WindowSpec("Background job", u"Apps With Spaces/hidden"_s).unmapped());
    createWindow(WindowSpec({}, u"Apps With Spaces/untitled"_s));
    createWindow(WindowSpec("   ", u"Apps With Spaces/untitled"_s));
    createWindow(WindowSpec("Nobody's", {}));
    createWindow(WindowSpec("Vanished", u"gone"_s));
    createWindow(WindowSpec("viewer back", u"two/viewer"_s));
    createWindow(WindowSpec("alpha window", u"Apps With Spaces/alpha"_s).withLegacyTitle());
    createWindow(WindowSpec("Another instance", u"three/tst_runningapps"_s));
    createWindow(WindowSpec("Viewer front", u"one/Viewer"_s));
    createWindow(WindowSpec("Minimized", u"Apps With Spaces/minimized"_s)
                         .inState("_NET_WM_STATE_HIDDEN"));
    sync();
}

// Removes the root properties set by followsTheWindowManagersStackingList, so the next test again
// sees no window manager and falls back to the server's own stacking.
void RunningAppsTest::cleanup()
{
    if (!m_connection)
        return;
    for (const char *name : { "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING" })
        xcb_delete_property(m_connection, m_root, atom(name));
    for (const xcb_window_t window : std::as_const(m_windows))
        xcb_destroy_window(m_connection, window);
    sync();
    m_windows.clear();
    m_byTitle.clear();
}

// Kills the sleep copies and waits for each, then closes the connection before terminating Xvfb.
void RunningAppsTest::cleanupTestCase()
{
    for (QProcess *process : std::as_const(m_processes)) {
        process->kill();
        process->waitForFinished();
    }
    if (m_connection)
        xcb_disconnect(m_connection);
    m_xserver.terminate();
    m_xserver.waitForFinished();
}

// Of the thirteen windows, four are expected, in title order ignoring case. The rest are left out:
// a transient, a utility, an unmapped window, untitled and blank ones, one without or with a stray
// pid, "Another instance", and "viewer back", which loses to the later "Viewer front".
void RunningAppsTest::listsTheFrontMostWindowOfEachApplicationByTitle()
{
    if (!m_connection)
        QSKIP("no X server");
    RunningApps runningApps;
    runningApps.refresh();

    const QVariantList apps = runningApps.apps();
    QCOMPARE(apps.size(), 4);
    // The icon path lies in the test cache and is read from the result. Passing it to entry lets
    // the comparison cover every other field.
    const QString editorIcon = apps.at(2).toMap().value(u"icon"_s).toString();
    const QVariantList expected = {
        entry(u"alpha window"_s, u"Apps With Spaces/alpha"_s),
        entry(u"Minimized"_s, u"Apps With Spaces/minimized"_s),
        entry(u"Notes \u2014 draft"_s, u"Apps With Spaces/editor"_s, editorIcon),
        entry(u"Viewer front"_s, u"one/Viewer"_s),
    };
    QCOMPARE(apps, expected);

    // The 48-pixel icon, not the 16-pixel one, scaled into the cache.
    const QString iconFile = QUrl(editorIcon).toLocalFile();
    QCOMPARE(QFileInfo(iconFile).dir().dirName(), u"running-app-icons"_s);
    // The cached file is named after the owner's process id and sits in a running-app-icons
    // folder.
    QCOMPARE(QFileInfo(iconFile).fileName(),
             u"%1.png"_s.arg(m_byProgram.value(u"Apps With Spaces/editor"_s)->processId()));
    const QImage icon(iconFile);
    QCOMPARE(icon.size(), QSize(32, 32));
    // The image is scaled to 32 pixels, and its centre has the colour of the 48-pixel source.
    QCOMPARE(icon.pixel(16, 16), 0xff0000ffu);
}

// With _NET_SUPPORTING_WM_CHECK on both the root and the check window, the listing follows
// _NET_CLIENT_LIST_STACKING instead of the server's stacking. Windows missing from that list are
// then left out.
void RunningAppsTest::followsTheWindowManagersStackingList()
{
    if (!m_connection)
        QSKIP("no X server");
    const xcb_window_t check = createWindow(WindowSpec("window manager", {}).unmapped());
    setWindows(check, "_NET_SUPPORTING_WM_CHECK", { check });
    setWindows(m_root, "_NET_SUPPORTING_WM_CHECK", { check });
    // Bottom to top, unlike the server's own stacking: here the lower-case viewer is in
    // front, and the minimized window counts as hidden.
    setWindows(m_root, "_NET_CLIENT_LIST_STACKING",
               { m_byTitle.value(u"Viewer front"_s), m_byTitle.value(u"alpha window"_s),
                 m_byTitle.value(u"viewer back"_s), m_byTitle.value(u"Minimized"_s),
                 m_byTitle.value(u"Background job"_s) });
    sync();

    RunningApps runningApps;
    runningApps.refresh();

    // "Background job" now appears although unmapped, because the list includes it. "viewer back"
    // is front-most, and the hidden-state "Minimized" is gone.
    const QVariantList expected = {
        entry(u"alpha window"_s, u"Apps With Spaces/alpha"_s),
        entry(u"Background job"_s, u"Apps With Spaces/hidden"_s),
        entry(u"viewer back"_s, u"two/viewer"_s),
    };
    QCOMPARE(runningApps.apps(), expected);
}

// A refresh with no change emits nothing. Unmapping "alpha window" changes the list, emits once
// more and leaves three entries.
void RunningAppsTest::announcesOnlyChanges()
{
    if (!m_connection)
        QSKIP("no X server");
    RunningApps runningApps;
    QSignalSpy changes(&runningApps, &RunningApps::appsChanged);

    runningApps.refresh();
    QCOMPARE(changes.size(), 1);
    runningApps.refresh();
    QCOMPARE(changes.size(), 1);

    xcb_unmap_window(m_connection, m_byTitle.value(u"alpha window"_s));
    sync();
    runningApps.refresh();
    QCOMPARE(changes.size(), 2);
    QCOMPARE(runningApps.apps().size(), 3);
}

// A plain file where the cache folder should be makes saving the icon fail. The file is removed
// after the refresh, so later tests can create the folder.
void RunningAppsTest::listsAnApplicationWhoseIconCannotBeSaved()
{
    if (!m_connection)
        QSKIP("no X server");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
            u"/running-app-icons"_s;
    QDir(cache).removeRecursively();
    QVERIFY(QDir().mkpath(QFileInfo(cache).path()));
    {
        QFile blocker(cache); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    RunningApps runningApps;
    runningApps.refresh();
    QFile::remove(cache);

    QCOMPARE(runningApps.apps().size(), 4);
    QCOMPARE(runningApps.apps().at(2).toMap().value(u"exe"_s), u"editor"_s);
    // The editor is still listed, at its sorted place, but with an empty icon instead of being
    // dropped.
    QCOMPARE(runningApps.apps().at(2).toMap().value(u"icon"_s), QString());
}

// DISPLAY is restored right after the refresh so later tests reach the server again. With nothing
// found, the list stays empty and no change is announced.
void RunningAppsTest::listsNothingWithoutADisplay()
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    RunningApps runningApps;
    QSignalSpy changes(&runningApps, &RunningApps::appsChanged);
    runningApps.refresh();
    qputenv("DISPLAY", display);

    QCOMPARE(runningApps.apps(), QVariantList());
    QCOMPARE(changes.size(), 0);
}

// Entries are matched to running processes through their Exec or TryExec program. The results come
// back in title order, with each icon cached at 32 pixels.
void RunningAppsTest::listsProcessesByTheirDesktopEntries()
{
    const QString home = m_data.filePath(u"home/applications"_s);
    const QString system = m_data.filePath(u"system/applications/vendor"_s);
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(system));
    const auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const QString iconPath = m_data.filePath(u"sketch.png"_s);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(0xff00ff00);
    QVERIFY(icon.save(iconPath));
    // Matched by the Exec program, quoted with a blank in its folder.
    QVERIFY(write(home + u"/sketch.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Sketch Pad\nExec=\"" +
                          QFile::encodeName(m_programs.filePath(u"Apps With Spaces/sketch"_s)) +
                          "\" %U\nIcon=" + QFile::encodeName(iconPath) +
                          "\n[Desktop Action new]\nName=Not this one\n"));
    // Matched by TryExec, behind an Exec that runs through env.
    QVERIFY(write(system + u"/paint.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Paint\nExec=env LANG=C paint-launcher\n"
                  "TryExec=" +
                          QFile::encodeName(m_programs.filePath(u"four/paint"_s)) + "\n"));
    // Entries that name no application to list, and one that is no file: a FIFO would
    // hold the program in open() for good.
    QVERIFY(write(home + u"/helper.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\nExec=" +
                          QFile::encodeName(m_programs.filePath(u"four/helper"_s)) + "\n"));
    QVERIFY(::mkfifo(QFile::encodeName(home + u"/stuck.desktop"_s).constData(), 0600) == 0);
    // An entry of the same id in a later folder is hidden by the user's own.
    QVERIFY(write(m_data.filePath(u"system/applications/sketch.desktop"_s),
                  "[Desktop Entry]\nType=Application\nName=Old Sketch\nExec=" +
                          QFile::encodeName(m_programs.filePath(u"Apps With Spaces/sketch"_s)) +
                          "\n"));

    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    RunningApps runningApps;
    QSignalSpy partialChanged(&runningApps, &RunningApps::partialChanged);
    runningApps.refresh();
    qputenv("DISPLAY", display);
    // Removes the data folders so no later test sees these entries.
    QDir(m_data.filePath(u"home"_s)).removeRecursively();
    QDir(m_data.filePath(u"system"_s)).removeRecursively();

    // No window list at all: the menu's applications are still found, and the dialog is
    // told the list may lack others.
    QVERIFY(runningApps.partial());
    QCOMPARE(partialChanged.count(), 1);
    const QVariantList apps = runningApps.apps();
    QCOMPARE(apps.size(), 2);
    const QVariantMap paint = apps.at(0).toMap();
    QCOMPARE(paint.value(u"title"_s).toString(), u"Paint"_s);
    QCOMPARE(paint.value(u"exe"_s).toString(), u"paint"_s);
    QCOMPARE(paint.value(u"pid"_s).toULongLong(),
             quint64(m_byProgram.value(u"four/paint"_s)->processId()));
    const QVariantMap sketch = apps.at(1).toMap();
    QCOMPARE(sketch.value(u"title"_s).toString(), u"Sketch Pad"_s);
    QCOMPARE(sketch.value(u"exe"_s).toString(), u"sketch"_s);
    QCOMPARE(sketch.value(u"path"_s).toString(), m_programs.filePath(u"Apps With Spaces/sketch"_s));
    const QImage cached(QUrl(sketch.value(u"icon"_s).toString()).toLocalFile());
    QCOMPARE(cached.size(), QSize(32, 32));
    QCOMPARE(cached.pixel(16, 16), 0xff00ff00u);
}

// The program is the first token, with quotes and backslash escapes removed. A leading env, its
// NAME=VALUE assignments and leading blanks are skipped, and a null line gives a null program.
void RunningAppsTest::readsTheProgramOfAnExecLine_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("program");

    QTest::newRow("plain") << u"firefox-esr %u"_s << u"firefox-esr"_s;
    QTest::newRow("quoted with a blank")
            << uR"("/opt/My Apps/run" --flag)"_s << u"/opt/My Apps/run"_s;
    QTest::newRow("escaped quote") << uR"("/opt/a\"b/run")"_s << uR"(/opt/a"b/run)"_s;
    QTest::newRow("through env") << u"env LANG=C GDK_BACKEND=x11 gimp %U"_s << u"gimp"_s;
    QTest::newRow("env with a path") << u"env /usr/bin/foo"_s << u"/usr/bin/foo"_s;
    QTest::newRow("leading blanks") << u"   tool"_s << u"tool"_s;
    QTest::newRow("empty") << QString() << QString();
}

void RunningAppsTest::readsTheProgramOfAnExecLine()
{
    QFETCH(QString, exec);
    QFETCH(QString, program);

    QCOMPARE(DesktopEntries::execProgram(exec), program);
}

// A query matches, ignoring case, anywhere in the title or the exe, after trimming. An empty or
// blank query keeps every app in listing order, and "i" matches all four.
void RunningAppsTest::filtersBySearchText_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("exes");

    const QStringList all = { u"alpha"_s, u"minimized"_s, u"editor"_s, u"Viewer"_s };
    QTest::newRow("empty") << QString() << all;
    QTest::newRow("blanks") << u"   "_s << all;
    QTest::newRow("exe in capitals") << u"EDITOR"_s << QStringList { u"editor"_s };
    QTest::newRow("title in small letters") << u"notes"_s << QStringList { u"editor"_s };
    QTest::newRow("trimmed") << u"  view "_s << QStringList { u"Viewer"_s };
    QTest::newRow("title or exe") << u"i"_s << all;
    QTest::newRow("in no entry") << u"zz"_s << QStringList();
}

void RunningAppsTest::filtersBySearchText()
{
    if (!m_connection)
        QSKIP("no X server");
    QFETCH(QString, query);
    QFETCH(QStringList, exes);
    RunningApps runningApps;
    runningApps.refresh();

    QStringList found;
    for (const QVariant &app : runningApps.filtered(query))
        found << app.toMap().value(u"exe"_s).toString();
    QCOMPARE(found, exes);
}

// The exe is returned trimmed; an entry without an exe key gives a null string.
void RunningAppsTest::readsTheExecutableOfAnEntry()
{
    RunningApps runningApps;
    QCOMPARE(runningApps.executableFor({ { u"exe"_s, u"  Viewer "_s } }), u"Viewer"_s);
    QCOMPARE(runningApps.executableFor({ { u"title"_s, u"Viewer"_s } }), QString());
}

// Only a rule whose type is exactly "app", with a non-blank value, removes apps. Its value is
// trimmed and compared to the exe ignoring case, whatever the route. Domain rules, other-case
// types, blank values and entries that are not maps remove nothing.
void RunningAppsTest::excludesApplicationsWithARule_data()
{
    QTest::addColumn<QVariantList>("rules");
    QTest::addColumn<QStringList>("titles");

    const auto rule = [](const QString &type, const QString &value, const QString &route) {
        return QVariantMap {
            { u"id"_s, u"r"_s }, { u"type"_s, type }, { u"value"_s, value }, { u"route"_s, route }
        };
    };
    const QStringList all = { u"Notes"_s, u"Viewer"_s, u"No executable"_s };
    QTest::newRow("no rules") << QVariantList() << all;
    QTest::newRow("app rule in other case, padded")
            << QVariantList { rule(u"app"_s, u"  EDITOR "_s, u"vpn"_s) }
            << QStringList { u"Viewer"_s, u"No executable"_s };
    QTest::newRow("routed direct") << QVariantList { rule(u"app"_s, u"viewer"_s, u"direct"_s) }
                                   << QStringList { u"Notes"_s, u"No executable"_s };
    QTest::newRow("domain rule") << QVariantList { rule(u"domain"_s, u"editor"_s, u"vpn"_s) }
                                 << all;
    QTest::newRow("type in other case")
            << QVariantList { rule(u"App"_s, u"editor"_s, u"vpn"_s) } << all;
    QTest::newRow("blank value") << QVariantList { rule(u"app"_s, u"  "_s, u"vpn"_s) } << all;
    QTest::newRow("not a map") << QVariantList { u"editor"_s } << all;
}

void RunningAppsTest::excludesApplicationsWithARule()
{
    QFETCH(QVariantList, rules);
    QFETCH(QStringList, titles);
    const QVariantList apps = {
        QVariantMap { { u"title"_s, u"Notes"_s }, { u"exe"_s, u"editor"_s } },
        QVariantMap { { u"title"_s, u"Viewer"_s }, { u"exe"_s, u"Viewer"_s } },
        QVariantMap { { u"title"_s, u"No executable"_s } },
    };

    RunningApps runningApps;
    QStringList kept;
    // The entry without an exe is kept in every row, since no app rule can match it.
    for (const QVariant &app : runningApps.excludeConfigured(apps, rules))
        kept << app.toMap().value(u"title"_s).toString();
    QCOMPARE(kept, titles);
}

// QTEST_MAIN starts a full application object, as the image work in these tests may need.
QTEST_MAIN(RunningAppsTest)
#include "tst_runningapps.moc"
