#!/usr/bin/python3
"""Takes pictures of the real program in named states, both themes and both languages.

Run through tools/screenshots.sh, which provides the X server and the session bus. The
theme and language are chosen through the settings file before each start; tabs are
switched through the accessibility bus, as a user of a screen reader would."""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "ui"))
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


def capture(path, scale):
    width, height = 400 * scale, 660 * scale
    dump = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    subprocess.run(["/usr/bin/convert", "xwd:-", "-crop", "%dx%d+0+0" % (width, height),
                    "+repage", path], input=dump, check=True)


def run(program, out, scale, dark, language, state, signed_out, pictures):
    theme = "dark" if dark else "light"
    with tempfile.TemporaryDirectory() as folder:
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
            app = driver.wait_for("the program", lambda: driver.application(ui.pid))
            for picture in pictures:
                tab = {"stats": "stats", "settings": "settings"}.get(picture, "main")
                if not signed_out:
                    button = driver.wait_for("a tab", lambda: driver.find_showing(
                        app, pyatspi.ROLE_PAGE_TAB, TABS[language][tab]))
                    driver.press(button)
                time.sleep(1.2)  # the crossfade and the pill's slide settle
                suffix = "@2x" if scale != 1 else ""
                name = "%s-%s-%s%s.png" % (picture, theme, language, suffix)
                capture(os.path.join(out, name), scale)
                print("wrote", os.path.join(out, name))
        finally:
            ui.terminate()
            ui.wait(10)
            daemon.terminate()
            daemon.wait(5)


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
