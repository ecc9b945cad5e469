#!/usr/bin/python3
"""Walks the real program through signing in and connecting against the development
daemon, pressing controls through the accessibility bus as a screen reader would: sign in
through the daemon's page, connect with the dial, reveal the node's address, get the error
screen when the daemon gives up, try again, and disconnect.

Run inside dbus-run-session and xvfb-run with the program and the development daemon as
arguments. The desktop's URL handler is a stand-in that records the address it is given,
so no browser opens; the page is confirmed with a request on loopback."""

import json
import os
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

import pyatspi

import accessibility_test as driver


def opened_addresses(folder):
    try:
        with open(os.path.join(folder, "opened")) as log:
            return [line.strip() for line in log if line.strip()]
    except FileNotFoundError:
        return []


def main():
    program, daemon_program = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        socket_path = os.path.join(folder, "daemon.sock")
        handlers = os.path.join(folder, "bin")
        os.makedirs(handlers)
        with open(os.path.join(handlers, "xdg-open"), "w") as handler:
            handler.write('#!/bin/sh\necho "$1" >> "%s/opened"\n' % folder)
        os.chmod(os.path.join(handlers, "xdg-open"), 0o755)
        config = os.path.join(folder, "config")
        os.makedirs(os.path.join(config, "Tovi"))
        with open(os.path.join(config, "Tovi", "ToviVPN.conf"), "w") as store:
            store.write("[ui]\nlanguage=en\n")
        program_data = os.path.join(folder, "programdata")
        env = dict(os.environ, TOVIVPN_SOCKET=socket_path, PROGRAMDATA=program_data,
                   XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_RUNTIME_DIR=folder, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   PATH=handlers + os.pathsep + os.environ.get("PATH", ""))

        def control(line):
            answer = subprocess.run([daemon_program, "ctl", "--socket", socket_path, line],
                                    check=True, capture_output=True, text=True).stdout
            return answer.strip()

        def commands():
            return json.loads(control("state")).get("commands", {})

        daemon = subprocess.Popen([daemon_program, "--socket", socket_path, "--program-data",
                                   program_data, "--connect-delay", "300"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        driver.wait_for("the development daemon",
                        lambda: os.path.exists(socket_path + ".control"), 10)
        ui = subprocess.Popen([program], env=env)
        try:
            app = driver.wait_for("the program on the accessibility bus",
                                  lambda: driver.application(ui.pid))

            def showing(role, name, what=None):
                return driver.wait_for(what or name, lambda: driver.find_showing(app, role, name))

            driver.press(showing(pyatspi.ROLE_PUSH_BUTTON, "Sign in via browser"))
            showing(pyatspi.ROLE_LABEL, "Waiting for browser confirmation…")
            page = driver.wait_for("the page to open", lambda: opened_addresses(folder))[0]
            assert urllib.parse.urlsplit(page).hostname == "127.0.0.1", page
            driver.press(showing(pyatspi.ROLE_LINK, "Open the page again"))
            driver.wait_for("the page to open again", lambda: len(opened_addresses(folder)) == 2)
            assert opened_addresses(folder) == [page, page]

            confirmation = urllib.parse.urlencode({"confirm": "1"}).encode()
            with urllib.request.urlopen(page, data=confirmation, timeout=10) as answer:
                assert answer.status == 200

            driver.press(showing(pyatspi.ROLE_PUSH_BUTTON, "Connect", "the idle dial"))
            showing(pyatspi.ROLE_PUSH_BUTTON, "Disconnect", "the connected dial")
            assert commands().get("connect") == 1

            driver.press(showing(pyatspi.ROLE_PUSH_BUTTON, "IP address"))
            showing(pyatspi.ROLE_LABEL, "127.0.0.1", "the revealed address")

            control("fail gave up")
            showing(pyatspi.ROLE_LABEL, "Connection failed")
            driver.press(showing(pyatspi.ROLE_PUSH_BUTTON, "Try again"))
            showing(pyatspi.ROLE_PUSH_BUTTON, "Disconnect", "the dial after trying again")
            assert commands().get("connect") == 2
            assert driver.find_showing(app, pyatspi.ROLE_LABEL, "127.0.0.1") is None, \
                "the address is masked again in the new session"

            driver.press(showing(pyatspi.ROLE_PUSH_BUTTON, "Disconnect"))
            showing(pyatspi.ROLE_PUSH_BUTTON, "Connect", "the dial after disconnecting")
            print("connecting: signed in, connected, revealed, failed, retried, disconnected")
        finally:
            driver.stop(ui, daemon)


if __name__ == "__main__":
    main()
