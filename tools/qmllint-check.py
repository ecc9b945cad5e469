#!/usr/bin/env python3
"""Runs qmllint over the interface's documents and scripts and fails on any finding that
its settings file (.qmllint.ini beside the documents) does not account for.

The backend objects reach the documents as context properties, which qmllint cannot see:
an unqualified use of a name that start-up publishes (the list in app/documents.cpp, given
with --published) is expected. The findings left
to mend later are listed, one "file: message" line each, under [Accepted] findings; they
are counted, so a second copy of a listed finding fails as well.
"""

import argparse
import collections
import configparser
import json
import os
import re
import subprocess
import sys
import tempfile


def published_names(path):
    """The names of the publication table: its rows read { "name"_L1, &PublishedObjects::... }."""
    with open(path) as stream:
        return set(re.findall(r'\{\s*"(\w+)"_L1,\s*&PublishedObjects::', stream.read()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qmllint", required=True)
    parser.add_argument("--import-path", action="append", default=[])
    parser.add_argument("--documents", required=True, help="the folder of the documents")
    parser.add_argument("--published", required=True,
                        help="the C++ file that lists the names published to the documents")
    args = parser.parse_args()

    top = os.path.abspath(args.documents)
    settings = configparser.ConfigParser(interpolation=None)
    settings.optionxform = str
    settings.read(os.path.join(top, ".qmllint.ini"))
    context_names = published_names(args.published)
    if not context_names:
        print(f"no published names found in {args.published}", file=sys.stderr)
        return 1
    accepted = collections.Counter(
        line.strip() for line in settings.get("Accepted", "findings", fallback="").splitlines()
        if line.strip())

    files = sorted(os.path.relpath(os.path.join(folder, name), top)
                   for folder, _, names in os.walk(top)
                   for name in names if name.endswith((".qml", ".js")))
    with tempfile.TemporaryDirectory() as scratch:
        report = os.path.join(scratch, "qmllint.json")
        command = [args.qmllint, "--bare", "--json", report]
        for path in args.import_path:
            command += ["-I", path]
        # From the documents' folder, so that qmllint reads the settings file beside them.
        subprocess.run(command + files, cwd=top, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if not os.path.exists(report):
            print("qmllint wrote no report", file=sys.stderr)
            return 1
        with open(report) as stream:
            results = json.load(stream)

    found = collections.Counter()
    for result in results["files"]:
        name = os.path.relpath(result["filename"], top)
        with open(os.path.join(top, name)) as stream:
            lines = stream.read().split("\n")
        for warning in result.get("warnings", []):
            if warning["type"] not in ("warning", "critical"):
                continue
            message = warning["message"]
            if message == "Unqualified access" and "line" in warning:
                line = lines[warning["line"] - 1]
                start = warning["column"] - 1
                identifier = line[start:start + warning["length"]]
                if identifier in context_names:
                    continue
                message += " " + identifier
            found[f"{name}: {message}"] += 1
        if not result.get("success", True) and not result.get("warnings"):
            found[f"{name}: qmllint failed"] += 1

    unexpected = found - accepted
    gone = accepted - found
    for finding, count in sorted(unexpected.items()):
        print(f"new finding ({count}x): {finding}")
    for finding, count in sorted(gone.items()):
        print(f"no longer found ({count}x), remove it from the accepted list: {finding}")
    checked = sum(found.values())
    print(f"{len(files)} files, {checked} accepted findings, {sum(unexpected.values())} new")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
