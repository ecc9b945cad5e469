#!/usr/bin/python3
"""Drives the real program through the accessibility bus, as a screen reader would: finds
controls by role and name, presses them and reads texts back.

Run inside dbus-run-session and xvfb-run; the program's path is the only argument. A
development daemon on a private socket signs the program in so that the tab bar shows."""

import configparser
import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))


def wait_for(what, probe, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def find_showing(root, role, name):
    def matches(node):
        try:
            return (node.getRole() == role and node.name == name
                    and node.getState().contains(pyatspi.STATE_SHOWING))
        except Exception:
            return False
    return pyatspi.findDescendant(root, matches)


def press(node):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == "Press":
            action.doAction(index)
            return
    raise AssertionError("no Press action on " + node.name)


def stored_settings(config_home):
    parser = configparser.ConfigParser()
    parser.read(os.path.join(config_home, "Tovi", "ToviVPN.conf"))
    return parser["ui"] if parser.has_section("ui") else {}


def start_daemon(program, folder, state="connected", signed_out=False):
    """Starts the development daemon built beside the program on a socket in `folder`,
    with its token in `folder`, in the tunnel state asked for; returns the process and
    the socket path once the daemon listens."""
    socket_path = os.path.join(folder, "daemon.sock")
    daemon_program = os.path.join(os.path.dirname(os.path.abspath(program)), "tovivpn-devdaemon")
    options = [] if signed_out else ["--signed-in"]
    if state in ("connected", "failed"):
        options = ["--connected"]
    daemon = subprocess.Popen([daemon_program, "--socket", socket_path, "--program-data", folder]
                              + options, stdin=subprocess.DEVNULL)
    wait_for("the development daemon", lambda: os.path.exists(socket_path + ".control"), 10)
    if state == "failed":
        subprocess.run([daemon_program, "ctl", "--socket", socket_path, "fail"], check=True,
                       stdout=subprocess.DEVNULL)
    return daemon, socket_path


def stop(ui, daemon):
    """Ends the program the way log-out does, then its daemon."""
    ui.send_signal(signal.SIGTERM)
    try:
        ui.wait(10)
    except subprocess.TimeoutExpired:
        ui.kill()
    daemon.terminate()
    daemon.wait(5)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        daemon, socket_path = start_daemon(program, folder)
        env = dict(os.environ)
        env.update({
            "TOVIVPN_SOCKET": socket_path,
            "XDG_CONFIG_HOME": os.path.join(folder, "config"),
            "XDG_DATA_HOME": os.path.join(folder, "data"),
            "XDG_RUNTIME_DIR": folder,
            "PROGRAMDATA": folder,
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        ui = subprocess.Popen([program], env=env)
        try:
            app = wait_for("the program on the accessibility bus", lambda: application(ui.pid))

            stats_tab = wait_for("the Statistics tab",
                                 lambda: find_showing(app, pyatspi.ROLE_PAGE_TAB, "Statistics"))
            press(stats_tab)
            wait_for("the statistics screen",
                     lambda: find_showing(app, pyatspi.ROLE_HEADING, "Statistics"))

            press(find_showing(app, pyatspi.ROLE_PAGE_TAB, "Settings"))
            wait_for("the settings screen",
                     lambda: find_showing(app, pyatspi.ROLE_HEADING, "Settings"))

            theme = find_showing(app, pyatspi.ROLE_PUSH_BUTTON, "Dark theme")
            assert theme is not None, "no theme button"
            press(theme)
            wait_for("the light theme to be stored",
                     lambda: stored_settings(env["XDG_CONFIG_HOME"]).get("darkTheme") == "false")

            press(find_showing(app, pyatspi.ROLE_PAGE_TAB, "Home"))
            # The connected dial is named by what a press does.
            wait_for("the home screen's dial",
                     lambda: find_showing(app, pyatspi.ROLE_PUSH_BUTTON, "Disconnect"))
            print("accessibility: tabs, theme button and texts reached by name")
        finally:
            stop(ui, daemon)


if __name__ == "__main__":
    main()
