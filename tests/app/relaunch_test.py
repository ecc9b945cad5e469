#!/usr/bin/python3
"""An update applied through the real program: the program starts its relaunch script and
quits, and the instance the script starts must run, even while the old one has not gone
yet. The old one is frozen the moment the script runs, as a slow exit would leave it.

Run inside dbus-run-session and xvfb-run; the program's path is the only argument."""

import os
import signal
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ui"))
from accessibility_test import application, find_showing, press, wait_for  # noqa: E402

import pyatspi  # noqa: E402

# Stands in for systemctl: no tovivpn unit, no service running. The relaunch script asks
# for the unit first: that is the moment to freeze the instance that started it.
SYSTEMCTL = """#!/bin/sh
here=$(dirname -- "$0")
case "$1" in
show)
    if [ -f "$here/freeze.pid" ]; then
        pid=$(cat "$here/freeze.pid")
        # The signal takes effect when the process next runs; one already on its way out
        # cannot be held, and then the attempt proves nothing.
        result=missed
        if kill -STOP "$pid" 2>/dev/null; then
            tries=0
            while [ "$tries" -lt 100 ]; do
                state=$(cut -d ' ' -f 3 "/proc/$pid/stat" 2>/dev/null)
                case "$state" in
                T) result=frozen; break ;;
                Z|X|"") break ;;
                esac
                tries=$((tries + 1))
                sleep 0.05
            done
        fi
        touch "$here/$result"
    fi
    echo not-found
    ;;
*)
    echo inactive
    exit 3
    ;;
esac
"""


def instances_of(program, socket_path):
    """Process ids running the program's executable against this test's daemon: other
    tests may run the same program at the same time."""
    marker = ("TOVIVPN_SOCKET=" + socket_path).encode()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) != program:
                    continue
                with open("/proc/%s/environ" % entry, "rb") as environ:
                    if marker in environ.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                continue
    return found


def check_log(log_folder):
    """The script's log outlives it, private to the user, for a look after a failed
    update."""
    log = os.path.join(log_folder, "tovivpn-relaunch.log")
    assert stat.S_IMODE(os.lstat(log_folder).st_mode) == 0o700, "the log's folder is not private"
    info = os.lstat(log)
    assert stat.S_ISREG(info.st_mode) and stat.S_IMODE(info.st_mode) == 0o600, \
        "the log is not a private file"
    with open(log) as text:
        lines = text.read()
    for message in ("watchdog started", "launching UI", "start exit code 0"):
        assert message in lines, "the log lacks " + repr(message) + ":\n" + lines


def attempt(program, folder):
    """One update and relaunch; False when the old instance was gone before it could be
    held, so the race was not tried."""
    daemon_program = os.path.join(os.path.dirname(program), "tovivpn-devdaemon")
    standins = os.path.join(folder, "stand-ins")
    runtime = os.path.join(folder, "run")
    os.mkdir(standins)
    os.mkdir(runtime, 0o700)
    with open(os.path.join(standins, "systemctl"), "w") as script:
        script.write(SYSTEMCTL)
    os.chmod(os.path.join(standins, "systemctl"), stat.S_IRWXU)

    socket_path = os.path.join(folder, "daemon.sock")
    daemon = subprocess.Popen(
        [daemon_program, "--socket", socket_path, "--program-data", folder, "--signed-in",
         "--update-available", "9.9.9", "--update-step", "20", "--restart-delay", "500"],
        stdin=subprocess.DEVNULL)
    wait_for("the development daemon", lambda: os.path.exists(socket_path + ".control"), 10)
    env = dict(os.environ)
    env.update({
        "PATH": standins + ":" + env.get("PATH", "/usr/bin:/bin"),
        "TOVIVPN_SOCKET": socket_path,
        "XDG_CONFIG_HOME": os.path.join(folder, "config"),
        "XDG_DATA_HOME": os.path.join(folder, "data"),
        "XDG_RUNTIME_DIR": runtime,
        "XDG_STATE_HOME": os.path.join(folder, "state"),
        "PROGRAMDATA": folder,
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    old = subprocess.Popen([program], env=env)
    new_pid = None
    try:
        with open(os.path.join(standins, "freeze.pid"), "w") as pid_file:
            pid_file.write(str(old.pid))
        app = wait_for("the program on the accessibility bus", lambda: application(old.pid))
        press(wait_for("the Settings tab",
                       lambda: find_showing(app, pyatspi.ROLE_PAGE_TAB, "Settings")))
        press(wait_for("the Update button",
                       lambda: find_showing(app, pyatspi.ROLE_PUSH_BUTTON, "Update")))
        press(wait_for("the Restart button",
                       lambda: find_showing(app, pyatspi.ROLE_PUSH_BUTTON, "Restart")))

        held = wait_for("the script to try to hold the old instance",
                        lambda: next((name for name in ("frozen", "missed")
                                      if os.path.exists(os.path.join(standins, name))), None))
        new_pid = wait_for("the instance the script starts",
                           lambda: next((pid for pid in instances_of(program, socket_path)
                                         if pid != old.pid), None))
        # An instance that found the old one would hand over and exit before it ever
        # shows up on the accessibility bus.
        wait_for("the new instance to run on its own", lambda: application(new_pid), 30)
        if held == "missed":
            return False
        assert old.poll() is None, "the old instance ended while held"

        os.kill(old.pid, signal.SIGCONT)
        assert old.wait(20) == 0, "the old instance did not quit normally"
        wait_for("the relaunch folder to be removed",
                 lambda: not any(name.startswith("tovivpn-relaunch-")
                                 for name in os.listdir(runtime)))
        check_log(os.path.join(folder, "state", "tovivpn"))
        return True
    finally:
        if old.poll() is None:
            os.kill(old.pid, signal.SIGCONT)
            old.kill()
            old.wait(10)
        if new_pid is not None:
            try:
                os.kill(new_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        daemon.terminate()
        daemon.wait(10)


def main():
    program = os.path.realpath(sys.argv[1])
    for _ in range(3):
        with tempfile.TemporaryDirectory() as folder:
            if attempt(program, folder):
                print("PASS: the relaunched instance runs while the old one is still there")
                return
    raise AssertionError("the old instance was gone before the script could hold it, 3 times")


if __name__ == "__main__":
    main()
