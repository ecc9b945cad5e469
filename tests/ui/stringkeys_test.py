#!/usr/bin/env python3
"""Fails when a document or script looks up a word the string table does not hold.

The documents read their words from the table that start-up publishes (`appSettings.t`,
kept by screens as `words` and handed to scripts as `t` or `words`). A misspelt key reads
as undefined: a blank label and a warning at run time that no test would see. This check
reads every such lookup in the interface's documents and scripts and compares it with
the table's keys (settings/stringtable.cpp, one row per key with both languages).

A lookup by a computed key (`words[entry.key]`) names its keys elsewhere in the same
document, as string literals under `label:` or `key:` in a model; those are checked, and a
document with a computed lookup but no such literal fails, so a new kind of computed
lookup has to be taught here.
"""

import argparse
import os
import re
import sys

ROW = re.compile(r'^\s*\{"(\w+)",\s*"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)"\},', re.M)
# appSettings.t.key, words.key, screen.words.key, and in the scripts t.key.
LOOKUP = re.compile(r'(?:\bappSettings\.t|(?<![\w.])t|\bwords)\.([A-Za-z_]\w*)')
COMPUTED = re.compile(r'(?:\bappSettings\.t|(?<![\w.])t|\bwords)\[')
MODEL_KEY = re.compile(r'\b(?:label|key):\s*"(\w+)"')
COMMENT = re.compile(r'//[^\n]*')


def table_keys(path):
    with open(path, encoding="utf-8") as stream:
        rows = ROW.findall(stream.read())
    return {key for key, english, russian in rows if english and russian}, len(rows)


def lookups(path):
    """(line, key) for every word the document or script asks the table for."""
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().split("\n")
    found = []
    computed = False
    for number, line in enumerate(lines, 1):
        code = COMMENT.sub("", line)
        found += [(number, key) for key in LOOKUP.findall(code)]
        computed = computed or bool(COMPUTED.search(code))
    if computed:
        literals = [(number, key) for number, line in enumerate(lines, 1)
                    for key in MODEL_KEY.findall(COMMENT.sub("", line))]
        if not literals:
            found.append((0, "<a computed key with no label: or key: literal to check>"))
        found += literals
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--documents", required=True, help="the folder of the documents")
    parser.add_argument("--table", required=True, help="settings/stringtable.cpp")
    args = parser.parse_args()

    keys, rows = table_keys(args.table)
    if rows == 0:
        print(f"no rows read from {args.table}", file=sys.stderr)
        return 1
    top = os.path.abspath(args.documents)
    missing = []
    used = 0
    for folder, _, names in sorted(os.walk(top)):
        for name in sorted(names):
            if not name.endswith((".qml", ".js")):
                continue
            path = os.path.join(folder, name)
            for line, key in lookups(path):
                used += 1
                if key not in keys:
                    missing.append(f"{os.path.relpath(path, top)}:{line}: {key}")
    for entry in missing:
        print(f"not in the string table: {entry}")
    print(f"{used} lookups of {len(keys)} keys, {len(missing)} missing")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
