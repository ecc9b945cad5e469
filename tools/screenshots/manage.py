#!/usr/bin/python3
"""Takes pictures of the statistics, settings and split tunnelling screens of the real
program against the development daemon, in both themes and both languages.

Run through tools/screenshots/take.sh, which provides the X server and the session bus, or
alone inside dbus-run-session and xvfb-run:

    tools/screenshots/manage.py build/tovivpn build/tovivpn-devdaemon OUT [--scale N]

Screens are reached through the accessibility bus, as a user of a screen reader would;
typing goes through xdotool. A week of history comes from tools/seed-history, running
applications are small Tk windows started under names of their own."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(TOP, "tests", "ui"))
import accessibility_test as driver  # noqa: E402
import pyatspi  # noqa: E402
import capture as pictures  # noqa: E402  (this folder: settings file and capture)

SETTLE = 1.2  # entrances, crossfades and slides come to rest

# A Tk window that stays until it is killed; copies of the interpreter give each its name.
# Tk does not name its process on the window, so xprop does, as other toolkits would. A
# window icon, when given, is an icon of the system's theme, set as toolkits set theirs.
APP_WINDOW = "import os, subprocess, sys, tkinter; root = tkinter.Tk(); root.title(sys.argv[1]); " \
             "root.geometry('160x60+700+%s' % sys.argv[2]); " \
             "len(sys.argv) > 3 and root.iconphoto(True, tkinter.PhotoImage(file=sys.argv[3])); " \
             "root.update(); " \
             "subprocess.run(['xprop', '-name', sys.argv[1], '-f', '_NET_WM_PID', '32c', " \
             "'-set', '_NET_WM_PID', str(os.getpid())]); root.mainloop()"
# Two with icons from Debian's Adwaita theme, one without: the list's own glyph stands in.
ICONS = "/usr/share/icons/Adwaita/48x48"
APPS = [("steam", "Steam", ICONS + "/devices/input-gaming.png"),
        ("firefox", "Mozilla Firefox", ICONS + "/legacy/web-browser.png"),
        ("telegram", "Telegram Desktop", None)]


def string_table():
    """The interface's words by key and language, read from the program's own table."""
    words = {"en": {}, "ru": {}}
    pattern = re.compile(r'^\s*\{"(\w+)", "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\},')
    with open(os.path.join(TOP, "settings", "stringtable.cpp"), encoding="utf-8") as source:
        for line in source:
            match = pattern.match(line)
            if match:
                words["en"][match.group(1)] = match.group(2)
                words["ru"][match.group(1)] = match.group(3)
    return words


WORDS = string_table()


class Session:
    """One run of the program and the development daemon in a private folder."""

    def __init__(self, args, folder, dark, language, daemon_options):
        self.args = args
        self.words = WORDS[language]
        self.suffix = "-%s-%s%s" % ("dark" if dark else "light", language,
                                    "@2x" if args.scale != 1 else "")
        self.socket = os.path.join(folder, "daemon.sock")
        self.env = dict(os.environ, TOVIVPN_SOCKET=self.socket, PROGRAMDATA=folder,
                        XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_DATA_HOME=os.path.join(folder, "data"),
                        XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_RUNTIME_DIR=folder,
                        HOME=os.path.join(folder, "home"),
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        if args.scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(args.scale)
        # The support report lands on this Desktop, never the real one.
        os.makedirs(os.path.join(self.env["HOME"], "Desktop"))
        self.database = os.path.join(self.env["XDG_DATA_HOME"], "Tovi", "ToviVPN", "stats.db")
        pictures.write_settings(self.env["XDG_CONFIG_HOME"], dark, language)
        self.notifications = pictures.quiet_notifications()
        self.daemon = subprocess.Popen([args.daemon, "--socket", self.socket, "--program-data",
                                        folder, "--signed-in", "--username", "anna@example.com",
                                        "--daemon-version", "1.8.2"] + daemon_options,
                                       stdin=subprocess.DEVNULL)
        self.ui = None
        try:
            driver.wait_for("the development daemon",
                            lambda: os.path.exists(self.socket + ".control"))
            self.ui = subprocess.Popen([args.program], env=self.env)
            self.app = driver.wait_for("the program", lambda: driver.application(self.ui.pid), 60)
        except BaseException:
            self.close()
            raise

    def close(self):
        for process in (self.ui, self.daemon, self.notifications):
            if process:
                pictures.end(process)

    def control(self, line):
        subprocess.run([self.args.daemon, "ctl", "--socket", self.socket, line], check=True,
                       stdout=subprocess.DEVNULL)

    def find(self, role, key_or_name):
        name = self.words.get(key_or_name, key_or_name)
        return driver.wait_for("%s %r" % (role, name),
                               lambda: driver.find_showing(self.app, role, name), 60)

    def press(self, role, key_or_name):
        driver.press(self.find(role, key_or_name))

    def press_last(self, role, key):
        """The last of the showing matches: a dialog's control, not the one behind it."""
        name = self.words[key]
        found = pyatspi.findAllDescendants(self.app, lambda node: node.getRole() == role
                                           and node.name == name
                                           and node.getState().contains(pyatspi.STATE_SHOWING))
        driver.press(found[-1])

    def tab(self, key):
        self.press(pyatspi.ROLE_PAGE_TAB, key)
        time.sleep(SETTLE)

    def type_into(self, role, key_or_name, text, submit=False):
        field = self.find(role, key_or_name)
        field.queryComponent().grabFocus()
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)
        if submit:
            subprocess.run(["xdotool", "key", "Return"], check=True)

    def shot(self, name):
        # Frames come slower at twice the density; animations still need their last one.
        time.sleep(SETTLE * self.args.scale)
        path = os.path.join(self.args.out, name + self.suffix + ".png")
        pictures.capture(path, self.args.scale)
        print("wrote", path)

    def focus_on(self, role, key_or_name):
        """Keyboard focus on a control, as if Tab had brought it there: focus through the
        bus, then one step back and one forward, so the ring shows."""
        self.find(role, key_or_name).queryComponent().grabFocus()
        time.sleep(0.3)
        self.keys("shift+Tab", "Tab")

    def keys(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "150"] + list(names), check=True)
        time.sleep(0.4)

    def scroll_down(self, clicks):
        subprocess.run(["xdotool", "mousemove", str(200 * self.args.scale),
                        str(300 * self.args.scale)], check=True)
        for _ in range(clicks):
            subprocess.run(["xdotool", "click", "5"], check=True)
        time.sleep(0.4)

    def hover_above(self, node, rise):
        # The bus gives the window's own pixels; the pointer moves in the screen's.
        x, y, width, _ = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        scale = self.args.scale
        subprocess.run(["xdotool", "mousemove", str((x + width // 2) * scale),
                        str((y - rise) * scale)], check=True)

    def hover_over(self, node):
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        scale = self.args.scale
        subprocess.run(["xdotool", "mousemove", str((x + width // 2) * scale),
                        str((y + height // 2) * scale)], check=True)

    def add_domain_rule(self, domain):
        self.press(pyatspi.ROLE_PUSH_BUTTON, "splitAdd")
        self.press(pyatspi.ROLE_RADIO_BUTTON, "splitDomain")
        self.type_into(pyatspi.ROLE_TEXT, "splitDomainPlaceholder", domain, submit=True)
        time.sleep(0.6)


def statistics(session):
    session.tab("tabStats")
    session.shot("stats-empty")
    subprocess.run([os.path.join(TOP, "tools", "seed-history"), "--db", session.database, "--replace"],
                   check=True, stdout=subprocess.DEVNULL)
    session.tab("tabHome")
    session.tab("tabStats")
    session.shot("stats-week")
    # Today's day label is the last one; its bar stands 7 px above it.
    labels = pyatspi.findAllDescendants(session.app, lambda node: node.getRole() == pyatspi.ROLE_LABEL
                                        and ": " in (node.name or "") and len(node.name) < 24)
    if labels:
        session.hover_above(labels[-1] if len(labels) <= 7 else labels[6], 10)
        session.shot("stats-tip")
    # Sessions older than yesterday are labelled with their weekday.
    subprocess.run([os.path.join(TOP, "tools", "seed-history"), "--db", session.database, "--replace",
                    "--quiet-recent", "2"], check=True, stdout=subprocess.DEVNULL)
    session.tab("tabHome")
    session.tab("tabStats")
    session.scroll_down(8)
    session.shot("stats-weekdays")
    session.control("connect")
    time.sleep(2.5)
    session.tab("tabHome")
    session.tab("tabStats")
    session.scroll_down(8)
    session.shot("stats-live")


def settings(session):
    session.shot("home-update-badge")  # the Settings tab carries the update's badge
    session.tab("tabSettings")
    session.shot("settings-available")
    for mode, name in (("ksOnConnect", "settings-killswitch-onconnect"),
                       ("ksAlways", "settings-killswitch-always")):
        session.press(pyatspi.ROLE_RADIO_BUTTON, mode)
        session.shot(name)
    session.press(pyatspi.ROLE_RADIO_BUTTON, "ksOff")
    session.press(pyatspi.ROLE_RADIO_BUTTON, "transportReality")
    session.shot("settings-transport-reality")
    session.press(pyatspi.ROLE_RADIO_BUTTON, "transportWireguard")
    # Keyboard focus: rings show until the mouse is used again, here on the screen's
    # heading (the title bar would start moving the window).
    subprocess.run(["xdotool", "key", "--delay", "150", "Tab", "Tab", "Tab", "Tab", "Tab"],
                   check=True)
    session.shot("settings-focus")
    subprocess.run(["xdotool", "mousemove", str(60 * session.args.scale),
                    str(88 * session.args.scale), "click", "1"], check=True)
    session.press(pyatspi.ROLE_PUSH_BUTTON, "installUpdate")
    time.sleep(1.5)
    session.shot("settings-downloading")
    driver.wait_for("the update to be ready", lambda: driver.find_showing(
        session.app, pyatspi.ROLE_PUSH_BUTTON, session.words["restartNow"]), 30)
    session.shot("settings-ready")
    # An installer started elsewhere applies it: the card's last phase, while the program
    # itself never asked, so it has nothing to relaunch.
    session.control("apply-update hold")
    session.shot("settings-applying")
    session.scroll_down(12)
    session.shot("settings-bottom")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "logOut")
    session.shot("settings-logout")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "cancel")
    time.sleep(0.5)
    session.press(pyatspi.ROLE_PUSH_BUTTON, session.words["save"] + " " + session.words["diagTitle"])
    time.sleep(1.5)
    session.shot("settings-diag-saved")
    # The daemon takes its time over the logout: the sheet waits with both buttons off.
    session.control("slow-logout 600000")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "logOut")
    time.sleep(SETTLE)
    session.press_last(pyatspi.ROLE_PUSH_BUTTON, "logOut")
    session.shot("settings-logout-pending")


def failed_update(session):
    session.tab("tabSettings")
    session.control("fail-update")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "installUpdate")
    time.sleep(3)
    # The card is back to its offer; the daemon's error text shows on the home screen.
    session.tab("tabHome")
    session.shot("home-update-failed")


def long_account(session):
    session.tab("tabSettings")
    session.scroll_down(12)
    session.shot("settings-long-account")


def split_tunnelling(session):
    session.tab("tabSettings")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "splitTunnel")
    session.shot("split-empty")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "splitAdd")
    session.find(pyatspi.ROLE_HEADING, "splitAddTitle")  # the dialog is up; then it settles
    session.shot("split-dialog-app")
    # The rules header's own add button stays on the bus behind the dialog, so the
    # dialog is submitted from its value field.
    session.press(pyatspi.ROLE_LIST_ITEM, "Steam, steam")
    session.shot("split-dialog-chosen")
    session.type_into(pyatspi.ROLE_TEXT, "splitApplicationPlaceholderLinux", "", submit=True)
    time.sleep(0.6)
    for domain, route in (("youtube.com", None), ("sberbank.ru", "splitDirect")):
        session.press(pyatspi.ROLE_PUSH_BUTTON, "splitAdd")
        session.press(pyatspi.ROLE_RADIO_BUTTON, "splitDomain")
        if domain == "sberbank.ru":
            session.shot("split-dialog-domain")
        if route:
            session.press_last(pyatspi.ROLE_RADIO_BUTTON, route)
        session.type_into(pyatspi.ROLE_TEXT, "splitDomainPlaceholder", domain)
        if domain == "sberbank.ru":
            session.shot("split-dialog-typed")
        subprocess.run(["xdotool", "key", "Return"], check=True)
        time.sleep(0.6)
    session.shot("split-rules")
    session.type_into(pyatspi.ROLE_TEXT, "splitSearch", "zzz")
    session.shot("split-noresults")


def split_no_applications(session):
    """Every running application has a rule: the dialog's list is empty."""
    session.tab("tabSettings")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "splitTunnel")
    time.sleep(SETTLE)
    for name, title, _ in APPS:
        session.press(pyatspi.ROLE_PUSH_BUTTON, "splitAdd")
        session.press(pyatspi.ROLE_LIST_ITEM, "%s, %s" % (title, name))
        session.type_into(pyatspi.ROLE_TEXT, "splitApplicationPlaceholderLinux", "", submit=True)
        time.sleep(0.8)
    session.press(pyatspi.ROLE_PUSH_BUTTON, "splitAdd")
    session.find(pyatspi.ROLE_HEADING, "splitAddTitle")
    session.shot("split-dialog-no-apps")


def keyboard_focus(session):
    """The focus ring on each kind of control, one kind a picture."""
    session.tab("tabSettings")
    for role, key, name in ((pyatspi.ROLE_PAGE_TAB, "tabStats", "focus-tab"),
                            (pyatspi.ROLE_RADIO_BUTTON, "ksOnConnect", "focus-segment"),
                            (pyatspi.ROLE_PUSH_BUTTON, "splitTunnel", "focus-row"),
                            (pyatspi.ROLE_CHECK_BOX, "games", "focus-toggle")):
        session.focus_on(role, key)
        session.shot(name)
    session.press(pyatspi.ROLE_PUSH_BUTTON, "splitTunnel")
    time.sleep(SETTLE)
    session.focus_on(pyatspi.ROLE_PUSH_BUTTON, "splitAdd")
    session.shot("focus-button")
    session.focus_on(pyatspi.ROLE_PUSH_BUTTON, "settings")
    session.shot("focus-icon-button")
    session.press(pyatspi.ROLE_PUSH_BUTTON, "splitAdd")
    session.find(pyatspi.ROLE_HEADING, "splitAddTitle")
    session.focus_on(pyatspi.ROLE_LIST_ITEM, "Mozilla Firefox, firefox")
    session.shot("focus-app-row")
    session.focus_on(pyatspi.ROLE_TEXT, "splitSearchApps")
    session.shot("focus-text-field")


def pointer_states(session):
    """Rows and buttons under the pointer and pressed, and a list of rules that scrolls."""
    session.tab("tabSettings")
    row = session.find(pyatspi.ROLE_PUSH_BUTTON, "splitTunnel")
    session.hover_over(row)
    session.shot("settings-row-hover")
    subprocess.run(["xdotool", "mousedown", "1"], check=True)
    session.shot("settings-row-pressed")
    subprocess.run(["xdotool", "mouseup", "1"], check=True)  # opens split tunnelling
    time.sleep(SETTLE)
    for domain in ("youtube.com", "example.org", "wikipedia.org", "github.com", "mail.example",
                   "news.example", "maps.example", "music.example", "video.example"):
        session.add_domain_rule(domain)
    session.scroll_down(10)
    session.shot("split-long-list")
    remove = session.find(pyatspi.ROLE_PUSH_BUTTON,
                          session.words["splitRules"] + ": video.example ×")
    session.hover_over(remove)
    session.shot("split-remove-hover")


def start_applications(folder):
    # The copies do not find the interpreter's own modules by themselves.
    import tkinter
    import _tkinter
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [os.path.dirname(tkinter.__path__[0]), os.path.dirname(_tkinter.__file__)]))
    windows = []
    for index, (name, title, icon) in enumerate(APPS):
        program = os.path.join(folder, name)
        shutil.copy(sys.executable, program)
        icon = [icon] if icon and os.path.exists(icon) else []
        windows.append(subprocess.Popen([program, "-c", APP_WINDOW, title, str(40 + 90 * index)]
                                        + icon, env=env))
    return windows


SCENARIOS = {
    "statistics": (statistics, []),
    "settings": (settings, ["--update-available", "0.6.0", "--update-step", "400"]),
    "split-tunnelling": (split_tunnelling, []),
    "pointer-states": (pointer_states, []),
    "split-no-applications": (split_no_applications, []),
    "keyboard-focus": (keyboard_focus, []),
    "failed-update": (failed_update, ["--update-available", "0.6.0", "--update-step", "400"]),
    "long-account": (long_account, ["--username",
                                    "a.very.long.account.name.for.reviews@example-company.com"]),
}


def run_one(args):
    """One scenario in one theme and language: a fresh program, daemon and folder."""
    theme, language, name = args.only
    scenario, options = SCENARIOS[name]
    with tempfile.TemporaryDirectory() as folder:
        session = Session(args, folder, theme == "dark", language, options)
        try:
            scenario(session)
        finally:
            session.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("daemon")
    parser.add_argument("out")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--only", nargs=3, metavar=("THEME", "LANGUAGE", "SCENARIO"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.only:
        run_one(args)
        return
    # Each run has a session bus of its own: the accessibility registry does not always
    # take in a program that starts after another has gone.
    with tempfile.TemporaryDirectory() as apps_folder:
        windows = start_applications(apps_folder)
        try:
            for theme in ("dark", "light"):
                for language in ("en", "ru"):
                    for name in SCENARIOS:
                        subprocess.run(["dbus-run-session", "--", "/usr/bin/python3",
                                        os.path.abspath(__file__), args.program, args.daemon,
                                        args.out, "--scale", str(args.scale),
                                        "--only", theme, language, name], check=True)
        finally:
            for window in windows:
                window.terminate()
                window.wait(5)


if __name__ == "__main__":
    main()
