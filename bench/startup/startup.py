#!/usr/bin/env python3
"""Start-up and memory of the program against a bare Qt Quick window, in the same run.

Starts the program and the bare window (bench_startup_bare) alternately against one
development daemon with a tunnel up, each on a private socket, home and runtime folder,
and prints medians of the starts:

  event loop   spawn -> first pass of the event loop
  first frame  spawn -> first frame swapped
  cold         a fresh home: no settings, no QML, shader or font caches
  warm         the home of an earlier start
  RSS / PSS    resident and proportional memory (/proc/PID/status, smaps_rollup) a few
               seconds after start, shown and with --minimized (hidden, beside an XEmbed
               tray under Xvfb; offscreen has no notification area, so a --minimized start
               there shows the window minimized and is not measured)

then, unless --quick or --no-long, runs the program for --long-minutes under Xvfb with
the window shown for the first half and hidden for the second, sampling its memory.

The moments are the lines "startup-mark NAME NS" both programs write on standard error
when TOVIVPN_STARTUP_MARKS is set (the monotonic clock, which this script reads too).
Nothing is built here; nothing leaves the machine.
"""

import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))


def parse_args():
    build = os.path.join(TOP, "build")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(build, "tovivpn"))
    parser.add_argument("--bare", default=os.path.join(build, "bench", "startup", "bench_startup_bare"))
    parser.add_argument("--daemon", default=os.path.join(build, "tovivpn-devdaemon"))
    parser.add_argument("--runs", type=int, default=5, help="starts of each kind (median)")
    parser.add_argument("--platforms", default="offscreen,xvfb")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds after start before memory is read")
    parser.add_argument("--long-minutes", type=float, default=10.0)
    parser.add_argument("--no-long", action="store_true", help="skip the long run")
    parser.add_argument("--quick", action="store_true",
                        help="smoke run: one start of each kind, offscreen, no long run")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    if args.quick:
        args.runs = 1
        args.platforms = "offscreen"
        args.settle = 2.0
        args.no_long = True
    return args


class Failure(Exception):
    pass


def memory_kib(pid):
    rss = pss = None
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


class Display:
    """The platform a start runs on: offscreen, or a private Xvfb server."""

    def __init__(self, name, workdir):
        self.name = name
        self.workdir = workdir
        self.server = None
        self.tray = None
        self.env = {}
        self.start()

    def start(self):
        name = self.name
        if name == "offscreen":
            self.env["QT_QPA_PLATFORM"] = "offscreen"
        elif name == "xvfb":
            read_end, write_end = os.pipe()
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            # The server writes the number and a newline, not necessarily in one piece:
            # a display ":1" read from ":12" would be another worker's server or none.
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [],
                                            max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    break
                number += chunk
            os.close(read_end)
            if not number.strip():
                raise Failure("Xvfb did not start")
            self.env["DISPLAY"] = ":" + number.decode().strip()
            self.env["QT_QPA_PLATFORM"] = "xcb"
            self.start_tray()
        else:
            raise Failure(f"unknown platform {name}")

    def start_tray(self):
        """An XEmbed notification area: without one, --minimized and the hide button only
        minimize the window, and the hidden figures would measure a shown one."""
        env = dict(os.environ, DISPLAY=self.env["DISPLAY"])
        self.tray = subprocess.Popen(
            ["trayer", "--edge", "bottom", "--widthtype", "pixel", "--width", "100"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            found = subprocess.run(["xdotool", "search", "--class", "trayer"], env=env,
                                   capture_output=True)
            if found.returncode == 0:
                return
            time.sleep(0.1)
        raise Failure("trayer did not start")

    def lost(self):
        return self.server is not None and self.server.poll() is not None

    def close(self):
        if self.tray:
            self.tray.terminate()
            self.tray.wait()
        if self.server:
            self.server.terminate()
            self.server.wait()


def attempt(display, start, *args):
    """Runs one start again on a new server if the X server went away under it."""
    for tries_left in (2, 1, 0):
        try:
            return start(*args)
        except Failure:
            if not display.lost() or not tries_left:
                raise
            print(f"  (the X server went away; starting another)", file=sys.stderr)
            display.start()


class Daemon:
    """The development daemon with a tunnel up, on a private socket."""

    def __init__(self, binary, workdir):
        self.socket = os.path.join(workdir, "tovivpn.sock")
        self.program_data = os.path.join(workdir, "programdata")
        self.process = subprocess.Popen(
            [binary, "--socket", self.socket, "--program-data", self.program_data, "--connected"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(self.socket + ".control"):
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        raise Failure("the development daemon did not start")

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Subject:
    """One of the two programs measured, with the home its warm starts share."""

    def __init__(self, name, binary, workdir):
        self.name = name
        self.binary = binary
        self.workdir = workdir
        self.warm_home = self.new_home("warm")
        self.samples = {}

    def new_home(self, label):
        home = tempfile.mkdtemp(prefix=f"{self.name}-{label}-", dir=self.workdir)
        for sub in ("config", "cache", "data", "runtime"):
            os.mkdir(os.path.join(home, sub), 0o700)
        return home

    def add(self, key, value):
        if value is not None:
            self.samples.setdefault(key, []).append(value)

    def median(self, key):
        values = self.samples.get(key)
        return statistics.median(values) if values else None


def environment(home, display, daemon):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("QT_", "QML", "XDG_", "DBUS_", "TOVIVPN_", "WAYLAND"))}
    env.pop("DISPLAY", None)
    env.update(display.env)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        # No session bus: nothing is started on demand, the same for both programs.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "runtime", "no-bus"),
        "TOVIVPN_SOCKET": daemon.socket,
        "PROGRAMDATA": daemon.program_data,
        "TOVIVPN_STARTUP_MARKS": "1",
    })
    return env


class Run:
    """One started process and the marks it reported."""

    def __init__(self, subject, home, display, daemon, extra_args=(), verbose=False):
        self.verbose = verbose
        self.marks = {}
        self.buffer = b""
        env = environment(home, display, daemon)
        self.spawn = time.monotonic_ns()
        self.process = subprocess.Popen([subject.binary, *extra_args], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)

    def read_for(self, seconds, until=()):
        """Reads standard error for up to `seconds`, or until every mark in `until` came."""
        deadline = time.monotonic() + seconds
        stream = self.process.stderr
        while time.monotonic() < deadline:
            if until and all(name in self.marks for name in until):
                return True
            ready, _, _ = select.select([stream], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(stream.fileno(), 65536)
            if not chunk:
                break
            self.buffer += chunk
            *lines, self.buffer = self.buffer.split(b"\n")
            for line in lines:
                text = line.decode(errors="replace")
                parts = text.split()
                if len(parts) == 3 and parts[0] == "startup-mark":
                    self.marks.setdefault(parts[1], int(parts[2]))
                elif self.verbose:
                    print("    | " + text, file=sys.stderr)
        return not until or all(name in self.marks for name in until)

    def since_spawn_ms(self, name):
        value = self.marks.get(name)
        return None if value is None else (value - self.spawn) / 1e6

    def wait_settled(self, seconds):
        """Keeps draining standard error (a full pipe would block the program)."""
        self.read_for(seconds)
        if self.process.poll() is not None:
            raise Failure(f"exited early with status {self.process.returncode}")

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process.stderr.close()


def timed_start(subject, home, display, daemon, key, args):
    run = Run(subject, home, display, daemon, verbose=args.verbose)
    try:
        if not run.read_for(60, ("event-loop", "first-frame")):
            raise Failure(f"{subject.name} on {display.name}: no marks "
                          f"(got {sorted(run.marks)}, status {run.process.poll()})")
        subject.add(f"{display.name} {key} event loop", run.since_spawn_ms("event-loop"))
        subject.add(f"{display.name} {key} first frame", run.since_spawn_ms("first-frame"))
        if key == "warm":
            run.wait_settled(args.settle)
            rss, pss = memory_kib(run.process.pid)
            subject.add(f"{display.name} shown RSS", rss / 1024)
            subject.add(f"{display.name} shown PSS", pss / 1024)
    finally:
        run.stop()


def hidden_start(subject, display, daemon, args):
    run = Run(subject, subject.warm_home, display, daemon, ("--minimized",), args.verbose)
    try:
        if not run.read_for(60, ("event-loop",)):
            raise Failure(f"{subject.name} on {display.name}: no event loop mark")
        run.wait_settled(args.settle)
        if "first-frame" in run.marks:
            raise Failure(f"{subject.name} on {display.name}: --minimized showed a frame")
        rss, pss = memory_kib(run.process.pid)
        subject.add(f"{display.name} hidden RSS", rss / 1024)
        subject.add(f"{display.name} hidden PSS", pss / 1024)
    finally:
        run.stop()


def click_hide_button(display, pid):
    """Presses the window's own hide button, as a user closing it to the tray."""
    env = dict(os.environ, DISPLAY=display.env["DISPLAY"])
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           env=env, capture_output=True, text=True)
    windows = found.stdout.split()
    if not windows:
        raise Failure("the program's window was not found")
    # The hide button: the right-most of the title bar's buttons, 28 px, 16 px from the
    # panel's right edge, the panel itself 10 px inside the 400 x 660 window.
    subprocess.run(["xdotool", "mousemove", "--window", windows[-1], "360", "36",
                    "click", "1"], env=env, check=True)


def long_run(program, display, daemon, args):
    run = Run(program, program.warm_home, display, daemon, verbose=args.verbose)
    samples = []
    try:
        if not run.read_for(60, ("first-frame",)):
            raise Failure("long run: the window showed no frame")
        start = time.monotonic()
        half = args.long_minutes * 30
        hidden = False
        for minute in range(1, int(args.long_minutes) + 1):
            if not hidden and 60 * minute > half:
                run.wait_settled(half - (time.monotonic() - start))
                click_hide_button(display, run.process.pid)
                hidden = True
            run.wait_settled(60 * minute - (time.monotonic() - start))
            rss, pss = memory_kib(run.process.pid)
            samples.append((minute, "hidden" if hidden else "shown", rss / 1024, pss / 1024))
            print(f"  minute {minute:>3} {samples[-1][1]:>6}  RSS {rss / 1024:7.1f} MiB"
                  f"  PSS {pss / 1024:7.1f} MiB", flush=True)
    finally:
        run.stop()
    return samples


def row(label, bare, program, unit):
    if bare is None or program is None:
        return f"  {label:<34} {'-':>10} {'-':>10}"
    return (f"  {label:<34} {bare:>8.1f}{unit:<2} {program:>8.1f}{unit:<2}"
            f" {program / bare:>6.2f} x")


def main():
    args = parse_args()
    for path in (args.program, args.bare, args.daemon):
        if not os.access(path, os.X_OK):
            print(f"missing {path}: build first", file=sys.stderr)
            return 2
    workdir = tempfile.mkdtemp(prefix="tovivpn-bench-startup-")
    status = 0
    try:
        daemon = Daemon(args.daemon, workdir)
        bare = Subject("bare", args.bare, workdir)
        program = Subject("program", args.program, workdir)
        subjects = (bare, program)
        try:
            for name in args.platforms.split(","):
                display = Display(name, workdir)
                try:
                    # One unmeasured start fills each warm home's caches.
                    for subject in subjects:
                        attempt(display, timed_start, subject, subject.warm_home, display,
                                daemon, "prime", args)
                    for _ in range(args.runs):
                        for subject in subjects:
                            cold = subject.new_home("cold")
                            attempt(display, timed_start, subject, cold, display, daemon, "cold",
                                    args)
                            shutil.rmtree(cold, ignore_errors=True)
                            attempt(display, timed_start, subject, subject.warm_home, display,
                                    daemon, "warm", args)
                            if name != "offscreen":
                                attempt(display, hidden_start, subject, display, daemon, args)
                    print(f"{name}: medians of {args.runs} alternating starts"
                          f"{' (quick)' if args.quick else ''}")
                    print(f"  {'':<34} {'bare':>10} {'program':>10}  ratio")
                    for key in ("warm event loop", "warm first frame",
                                "cold event loop", "cold first frame"):
                        full = f"{name} {key}"
                        print(row(key, bare.median(full), program.median(full), "ms"))
                    for key in ("shown RSS", "shown PSS", "hidden RSS", "hidden PSS"):
                        full = f"{name} {key}"
                        print(row(key + " (MiB)", bare.median(full), program.median(full), ""))
                    shown_rss = bare.median(f"{name} shown RSS")
                    hidden_rss = program.median(f"{name} hidden RSS")
                    if shown_rss and hidden_rss:
                        print(f"  {'program hidden RSS / bare shown RSS':<34}"
                              f" {hidden_rss / shown_rss:>27.2f} x")
                    sys.stdout.flush()
                    if name == "xvfb" and not args.no_long:
                        print(f"xvfb: the program for {args.long_minutes:g} minutes, connected,"
                              " shown then hidden", flush=True)
                        samples = long_run(program, display, daemon, args)
                        if len(samples) >= 2:
                            first, last = samples[0], samples[-1]
                            print(f"  RSS minute {last[0]:.0f} / minute {first[0]:.0f}:"
                                  f" {last[2] / first[2]:.3f}")
                            same = [s for s in samples if s[1] == last[1]]
                            print(f"  RSS minute {last[0]:.0f} / minute {same[0][0]:.0f}"
                                  f" (both {last[1]}): {last[2] / same[0][2]:.3f}")
                        hidden = [s for s in samples if s[1] == "hidden"]
                        if hidden and shown_rss:
                            print(f"  {'hidden after shown RSS / bare shown RSS':<34}"
                                  f" {hidden[-1][2] / shown_rss:>27.2f} x")
                finally:
                    display.close()
        finally:
            daemon.close()
    except Failure as failure:
        print(f"failed: {failure}", file=sys.stderr)
        status = 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
