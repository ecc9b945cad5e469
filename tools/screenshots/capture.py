#!/usr/bin/python3
"""Takes pictures of the real program in named states, both themes and both languages.

Run through tools/screenshots/take.sh, which provides the X server and the session bus. The
theme and language are chosen through the settings file before each start; tabs are
switched through the accessibility bus, as a user of a screen reader would."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "ui"))
import accessibility_test as driver  # noqa: E402
import pyatspi  # noqa: E402

TABS = {"en": {"stats": "Statistics", "settings": "Settings", "main": "Home"},
        "ru": {"stats": "Статистика", "settings": "Настройки", "main": "Главная"}}
# Each run: the daemon's state, whether it has a signed-in account, and the tabs to show.
RUNS = [
    ("connected", False, ["home-connected", "stats", "settings"]),
    ("failed", False, ["home-failed"]),
    ("disconnected", True, ["signin"]),
]


def write_settings(config_home, dark, language):
    folder = os.path.join(config_home, "Tovi")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ToviVPN.conf"), "w") as store:
        store.write("[ui]\ndarkTheme=%s\nlanguage=%s\n" % ("true" if dark else "false", language))


def one_colour(path):
    """Whether the picture holds a single colour: a window not painted yet, or none."""
    colours = subprocess.run(["/usr/bin/identify", "-format", "%k", path], check=True,
                             capture_output=True, text=True).stdout
    return colours.strip() == "1"


def capture(path, scale, x=0, y=0, width=400, height=660, wait=30):
    """The window's area of the screen, once it shows more than one colour: the first
    frame of a window at twice the density can take seconds under a software renderer."""
    deadline = time.monotonic() + wait
    waited = False
    while True:
        dump = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
        subprocess.run(["/usr/bin/convert", "xwd:-", "-crop",
                        "%dx%d+%d+%d" % (width * scale, height * scale, x * scale, y * scale),
                        "+repage", path], input=dump, check=True)
        if not one_colour(path) or time.monotonic() > deadline:
            break
        waited = True
        time.sleep(0.5)
    if waited:
        # The first frame shows the entrances only beginning: let them settle.
        time.sleep(1.5)
        capture(path, scale, x, y, width, height, wait=0)


def end(process):
    """Asks a process to end, and makes it if it will not."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def quiet_notifications():
    """A notification service that shows nothing, on this session's bus: without it the
    bus starts a real one, whose bubble would cover the window in the pictures."""
    service = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "quiet-notifications.py")],
                               stdout=subprocess.PIPE, text=True)
    if service.stdout.readline().strip() != "ready":
        raise RuntimeError("the quiet notification service did not start")
    return service


def run(program, out, scale, dark, language, state, signed_out, pictures):
    theme = "dark" if dark else "light"
    with tempfile.TemporaryDirectory() as folder:
        notifications = quiet_notifications()
        daemon, socket_path = driver.start_daemon(program, folder, state, signed_out)
        env = dict(os.environ, TOVIVPN_SOCKET=socket_path, PROGRAMDATA=folder,
                   XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), XDG_RUNTIME_DIR=folder,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        if scale != 1:
            env["QT_SCALE_FACTOR"] = str(scale)
        write_settings(env["XDG_CONFIG_HOME"], dark, language)
        ui = subprocess.Popen([program], env=env)
        try:
            app = driver.wait_for("the program", lambda: driver.application(ui.pid), 60)
            for picture in pictures:
                tab = {"stats": "stats", "settings": "settings"}.get(picture, "main")
                if not signed_out:
                    button = driver.wait_for("a tab", lambda: driver.find_showing(
                        app, pyatspi.ROLE_PAGE_TAB, TABS[language][tab]), 60)
                    driver.press(button)
                time.sleep(1.2)  # the crossfade and the pill's slide settle
                if picture == "home-connected":
                    # Two status reports in, the speeds and counters have moved.
                    time.sleep(3.5)
                suffix = "@2x" if scale != 1 else ""
                name = "%s-%s-%s%s.png" % (picture, theme, language, suffix)
                capture(os.path.join(out, name), scale)
                print("wrote", os.path.join(out, name))
        finally:
            for process in (ui, daemon, notifications):
                end(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("out")
    parser.add_argument("--scale", type=int, default=1)
    parser.add_argument("--run", nargs=3, metavar=("THEME", "LANGUAGE", "INDEX"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.run:
        theme, language, index = args.run
        state, signed_out, pictures = RUNS[int(index)]
        run(args.program, args.out, args.scale, theme == "dark", language, state, signed_out,
            pictures)
        return
    # Each start gets a session bus of its own: the accessibility registry does not always
    # notice a program that starts right after another one left.
    for theme in ("dark", "light"):
        for language in ("en", "ru"):
            for index in range(len(RUNS)):
                subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                                args.program, args.out, "--scale", str(args.scale),
                                "--run", theme, language, str(index)], check=True)


if __name__ == "__main__":
    main()
