#!/usr/bin/env python3
"""A minimal stand-in for the daemon, for driving the real program in tests, pictures and
measurements when the development daemon is not built: it answers the handshake with
"ready", answers every status query with a fixed report, and follows connect and
disconnect. It listens on a Unix socket in a folder of the caller's choosing."""

import argparse
import json
import os
import selectors
import socket
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("socket")
    parser.add_argument("--state", default="connected",
                        help="connected, disconnected, connecting, reconnecting or failed")
    parser.add_argument("--signed-out", action="store_true")
    args = parser.parse_args()

    state = {"status": args.state, "started": time.time()}
    if os.path.exists(args.socket):
        os.unlink(args.socket)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(args.socket)
    server.listen(4)
    selector = selectors.DefaultSelector()
    selector.register(server, selectors.EVENT_READ)
    buffers = {}

    def report():
        live = state["status"] == "connected"
        since = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(state["started"]))
        elapsed = time.time() - state["started"]
        return {
            "type": "status", "status": state["status"],
            "authenticated": not args.signed_out, "username": "user@example.com",
            "ip": "10.8.0.2" if live else "", "transport": "tls",
            "endpoint": "127.0.0.1:9" if live else "",
            "connected_since": since if live else "",
            "up": int(elapsed * 52000) if live else 0,
            "down": int(elapsed * 365000) if live else 0,
            "kill_switch_mode": "never",
            "error": "All transports failed" if state["status"] == "failed" else "",
        }

    def answer(connection, line):
        try:
            message = json.loads(line)
        except ValueError:
            return
        replies = []
        command = message.get("cmd")
        if "magic" in message:
            replies.append({"type": "ready", "version": "0.0.0-standin"})
        elif command == "status":
            replies.append(report())
        elif command == "connect":
            state.update(status="connected", started=time.time())
            replies.append(report())
        elif command == "disconnect":
            state["status"] = "disconnected"
            replies.append(report())
        elif command == "ping":
            replies.append({"type": "pong", "version": "0.0.0-standin"})
        for reply in replies:
            connection.sendall((json.dumps(reply, separators=(",", ":")) + "\n").encode())

    while True:
        for key, _ in selector.select():
            if key.fileobj is server:
                connection, _ = server.accept()
                buffers[connection] = b""
                selector.register(connection, selectors.EVENT_READ)
                continue
            connection = key.fileobj
            try:
                data = connection.recv(65536)
            except OSError:
                data = b""
            if not data:
                selector.unregister(connection)
                buffers.pop(connection, None)
                connection.close()
                continue
            buffers[connection] += data
            while b"\n" in buffers[connection]:
                line, buffers[connection] = buffers[connection].split(b"\n", 1)
                try:
                    answer(connection, line.decode("utf-8", "replace"))
                except OSError:
                    break


if __name__ == "__main__":
    main()
